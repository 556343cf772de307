#include "zipengine/archiver/deflate_pool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace zipengine {

namespace {

// Blocks in flight per worker: one being compressed, one waiting for it, while the caller reads
// the next and writes the last.
constexpr int kBlocksPerWorker = 2;
constexpr int kSpareBlocks = 2;
// Whatever the thread count, at most this many blocks (about half a MiB each) are held.
constexpr int kMaxBlocks = 64;

}  // namespace

int AvailableCores() {
    // Asked once: the answer is wanted for every entry.
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
        return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
    }();
    return cores;
}

TZFDeflatePool::TZFDeflatePool(int threads) : FThreads(std::max(threads, 1)) {
    auto blocksFor = [](int workers) {
        return workers == 0 ? 1 : std::min(workers * kBlocksPerWorker + kSpareBlocks, kMaxBlocks);
    };
    // The blocks first: nothing may fail once a worker runs.
    const int blocks = blocksFor(FThreads == 1 ? 0 : FThreads);
    for (int i = 0; i < blocks; ++i) FBlocks.push_back(std::make_unique<TDeflateBlock>());
    if (FThreads == 1) return;
    FWorkers.reserve(static_cast<size_t>(FThreads));
    // A thread the system will not give is done without: the caller compresses what is left.
    try {
        for (int i = 0; i < FThreads; ++i) FWorkers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
    FBlocks.resize(static_cast<size_t>(blocksFor(static_cast<int>(FWorkers.size()))));
}

TZFDeflatePool::~TZFDeflatePool() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FPosted.notify_all();
    for (std::thread& worker : FWorkers) {
        if (worker.joinable()) worker.join();
    }
    FWorkers.clear();
}

void TZFDeflatePool::Run(TDeflateBlock& block) {
    CompressDeflateBlock(block, FCallerDeflater);
}

void TZFDeflatePool::Post(TDeflateBlock& block) {
    if (FWorkers.empty()) {
        Run(block);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(FLock);
        block.Pending = true;
        FQueue.push_back(&block);
    }
    FPosted.notify_one();
}

void TZFDeflatePool::Wait(const TDeflateBlock& block) {
    std::unique_lock<std::mutex> guard(FLock);
    FFinished.wait(guard, [&] { return !block.Pending; });
}

bool TZFDeflatePool::IsDone(const TDeflateBlock& block) {
    std::lock_guard<std::mutex> guard(FLock);
    return !block.Pending;
}

void TZFDeflatePool::Work() {
    // zlib's state is made once per worker and used for every block it compresses.
    TRawDeflater deflater;
    std::unique_lock<std::mutex> guard(FLock);
    for (;;) {
        // Blocks still queued are finished before the pool ends: a caller may wait for them.
        FPosted.wait(guard, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty()) return;
        TDeflateBlock* block = FQueue.front();
        FQueue.pop_front();
        guard.unlock();
        CompressDeflateBlock(*block, deflater);
        guard.lock();
        block->Pending = false;
        FFinished.notify_all();
    }
}

}  // namespace zipengine
