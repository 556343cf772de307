// The threads that compress an entry's blocks, and the blocks they work on. The archiver keeps
// one pool for as long as its thread count stays the same; TZFBlockPipeline hands it the blocks
// of one entry at a time.
//
//     TZFDeflatePool pool(2);                    // two workers; 1: the caller compresses alone
//     TDeflateBlock& block = pool.Block(0);
//     ... fill block ...
//     pool.Post(block);                          // a worker compresses it
//     pool.Wait(block);                          // until it has
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zipengine/archiver/deflate_block.h"

namespace zipengine {

// The cores this process may run on (at least 1).
int AvailableCores();

class TZFDeflatePool {
public:
    // `threads` compressing threads (at least 1): with 1 the caller compresses every block
    // itself and no thread is started; otherwise that many workers, or as many as the system
    // gives (none: the caller compresses).
    explicit TZFDeflatePool(int threads);
    // Waits for the workers to finish what they hold, then ends them.
    ~TZFDeflatePool();
    TZFDeflatePool(const TZFDeflatePool&) = delete;
    TZFDeflatePool& operator=(const TZFDeflatePool&) = delete;

    // The count the pool was made for.
    int Threads() const { return FThreads; }
    // Whether a TZFBlockPipeline is using the blocks: a second one must use a pool of its own.
    bool InUse() const { return FInUse; }
    void SetInUse(bool value) { FInUse = value; }
    // How many blocks may be in flight at once: enough to keep every worker busy while the
    // caller reads and writes, and never more, whatever the size of an entry.
    int BlockCount() const { return static_cast<int>(FBlocks.size()); }
    TDeflateBlock& Block(int index) { return *FBlocks[static_cast<size_t>(index)]; }

    // Compresses block on the calling thread.
    void Run(TDeflateBlock& block);
    // ChooseDeflateStrategy on the calling thread.
    int ChooseStrategy(const uint8_t* data, size_t length, int level) {
        return ChooseDeflateStrategy(data, length, level, FCallerDeflater);
    }
    // Hands block to a worker (with 1 thread: compresses it now, on the calling thread).
    void Post(TDeflateBlock& block);
    // Waits until a posted block is compressed.
    void Wait(const TDeflateBlock& block);
    // Whether a posted block is compressed.
    bool IsDone(const TDeflateBlock& block);

private:
    void Work();

    int FThreads;
    bool FInUse = false;
    std::vector<std::unique_ptr<TDeflateBlock>> FBlocks;
    TRawDeflater FCallerDeflater;
    std::mutex FLock;
    std::condition_variable FPosted;
    std::condition_variable FFinished;
    std::deque<TDeflateBlock*> FQueue;
    bool FStopping = false;
    std::vector<std::thread> FWorkers;
};

}  // namespace zipengine
