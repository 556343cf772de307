#include "platform/thread.h"

#include "platform/exception.h"
#include "platform/gui.h"

namespace platform {

namespace {

// A base constructor runs before the derived one, so a thread started from it could call
// Execute() on a half-built object; running threads start from Create() instead.
thread_local bool tInCreate = false;

}  // namespace

TThread::TCreateScope::TCreateScope() {
    tInCreate = true;
}

TThread::TCreateScope::~TCreateScope() {
    tInCreate = false;
}

TThread::TThread(bool createSuspended, TClock& clock) : FClock(clock), FSuspended(createSuspended) {
    bool inCreate = tInCreate;
    tInCreate = false;  // a thread that the derived constructor makes is not ours
    if (!createSuspended && !inCreate) {
        throw EThread("A thread that is not created suspended must be made with TThread::Create");
    }
}

TThread::~TThread() {
    Shutdown();
}

void TThread::AfterConstruction() {
    std::lock_guard lock(FMutex);
    if (!FSuspended) Launch();
}

void TThread::Launch() {
    FThread = std::thread(&TThread::ThreadProc, this);
    FThreadId = FThread.get_id();
    FStarted = true;
}

void TThread::Terminate() {
    FTerminate.request_stop();
    // The wait points also wait on the stop token; this covers a waiter between its checks.
    std::lock_guard lock(FMutex);
    FChanged.notify_all();
}

bool TThread::Suspended() const {
    std::lock_guard lock(FMutex);
    return FSuspended;
}

void TThread::SetSuspended(bool suspended) {
    std::lock_guard lock(FMutex);
    FSuspended = suspended;
    if (!suspended && !FStarted) Launch();
    FChanged.notify_all();
}

bool TThread::Finished() const {
    std::lock_guard lock(FMutex);
    return FFinished;
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lock(FMutex);
    return FFatalException;
}

bool TThread::OnOwnThread() const {
    return FThreadId == std::this_thread::get_id();
}

void TThread::WaitFor() {
    {
        std::lock_guard lock(FMutex);
        if (!FStarted) throw EThread("Cannot wait for a thread that was never started");
        if (OnOwnThread()) throw EThread("A thread cannot wait for itself");
    }
    if (IsMainThread()) {
        ServeSynchronize(FFinishedSignal.get_token());
    }
    std::lock_guard join(FJoinMutex);
    if (FThread.joinable()) FThread.join();
}

void TThread::Shutdown() noexcept {
    Terminate();
    {
        std::lock_guard lock(FMutex);
        FSuspended = false;
        FChanged.notify_all();
        if (!FStarted) return;
    }
    // Not from the thread itself: joining it would deadlock, and std::thread says so by ending
    // the program, which is the honest outcome for an object destroyed by its own thread.
    if (IsMainThread()) ServeSynchronize(FFinishedSignal.get_token());
    std::lock_guard join(FJoinMutex);
    if (FThread.joinable()) FThread.join();
}

void TThread::WaitWhileSuspended(std::unique_lock<std::mutex>& lock) {
    FClock.WaitUntil(FChanged, lock, FTerminate.get_token(), std::nullopt,
                     [this] { return !FSuspended; });
}

void TThread::Sleep(unsigned ms) {
    auto deadline = FClock.Now() + std::chrono::milliseconds(ms);
    auto stop = FTerminate.get_token();
    std::unique_lock lock(FMutex);
    for (;;) {
        if (stop.stop_requested()) return;
        if (FSuspended) {
            WaitWhileSuspended(lock);
            continue;
        }
        if (FClock.Now() >= deadline) return;
        FClock.WaitUntil(FChanged, lock, stop, deadline, [this] { return FSuspended; });
    }
}

bool TThread::Synchronize(const std::function<void()>& fn) {
    {
        std::unique_lock lock(FMutex);
        WaitWhileSuspended(lock);
    }
    if (Terminated()) return false;
    return platform::Synchronize(fn, FTerminate.get_token());
}

void TThread::ThreadProc() {
    std::exception_ptr fatal;
    try {
        Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    {
        std::lock_guard lock(FMutex);
        FFatalException = fatal;
        FFinished = true;
        FChanged.notify_all();
    }
    FFinishedSignal.request_stop();
}

}  // namespace platform
