/*
 * Implements the backend-independent part of the GUI layer: the button and result tables, the
 * backend switch, the hand-off between threads, and timers. A worker calling Synchronize puts a
 * pointer to a request on its own stack into a shared queue, wakes the backend and blocks on a
 * condition variable. The GUI thread's CheckSynchronize pops each request, runs it outside the
 * lock and marks it done or dropped, which releases the worker. TGuiBackend::MessageDlg and
 * InputQuery go through Synchronize when called off the GUI thread, then fill in the default
 * caption and buttons before calling the backend's Do methods. TTimer keeps one backend timer id
 * and restarts it whenever its interval or enabled state changes.
 */
#include "platform/gui.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/console_gui.h"

namespace platform {

namespace {

// One queued Synchronize call, living on the waiting worker's stack. State and Error are changed
// only under the sync mutex, and the worker returns only once the request is out of the queue and
// no longer running.
struct TSyncRequest {
    enum TState { rsQueued, rsRunning, rsDone, rsDropped };

    // A reference to the caller's function; it stays valid because the caller stays blocked until
    // the request is finished.
    const std::function<void()>& Fn;
    // The worker's stop token, checked by the GUI thread before it starts the step.
    std::stop_token Stop;
    TState State = rsQueued;
    std::exception_ptr Error;
};

// The queue of steps that worker threads hand to the GUI thread. Lock order: this mutex before
// any backend's own lock (WakeUp() is called while it is held).
struct TSyncState {
    std::mutex Mutex;
    std::condition_variable_any Changed;  // a step was queued or has run
    std::deque<TSyncRequest*> Queue;
};

TSyncState& SyncState() {
    static TSyncState state;
    return state;
}

std::atomic<TGuiBackend*> gCurrentGui{nullptr};
// The default id means none was set, so IsMainThread falls back to comparing kernel ids.
std::atomic<std::thread::id> gMainThread{};

// Created on the first Gui() call that finds no backend installed, and kept until exit.
TGuiBackend& DefaultGui() {
    static TConsoleGui console;
    return console;
}

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
        case TMsgDlgBtn::mbYes:
            return TModalResult::mrYes;
        case TMsgDlgBtn::mbNo:
            return TModalResult::mrNo;
        case TMsgDlgBtn::mbOK:
            return TModalResult::mrOk;
        case TMsgDlgBtn::mbCancel:
            return TModalResult::mrCancel;
        case TMsgDlgBtn::mbAbort:
            return TModalResult::mrAbort;
        case TMsgDlgBtn::mbRetry:
            return TModalResult::mrRetry;
        case TMsgDlgBtn::mbIgnore:
            return TModalResult::mrIgnore;
        case TMsgDlgBtn::mbAll:
            return TModalResult::mrAll;
        case TMsgDlgBtn::mbNoToAll:
            return TModalResult::mrNoToAll;
        case TMsgDlgBtn::mbYesToAll:
            return TModalResult::mrYesToAll;
    }
    // Reached only for a value that is none of the enumerators.
    return TModalResult::mrNone;
}

std::string ButtonCaption(TMsgDlgBtn button) {
    switch (button) {
        case TMsgDlgBtn::mbYes:
            return "Yes";
        case TMsgDlgBtn::mbNo:
            return "No";
        case TMsgDlgBtn::mbOK:
            return "OK";
        case TMsgDlgBtn::mbCancel:
            return "Cancel";
        case TMsgDlgBtn::mbAbort:
            return "Abort";
        case TMsgDlgBtn::mbRetry:
            return "Retry";
        case TMsgDlgBtn::mbIgnore:
            return "Ignore";
        case TMsgDlgBtn::mbAll:
            return "All";
        case TMsgDlgBtn::mbNoToAll:
            return "No to All";
        case TMsgDlgBtn::mbYesToAll:
            return "Yes to All";
    }
    return {};
}

std::string ModalResultName(TModalResult result) {
    for (auto button : {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel,
                        TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore,
                        TMsgDlgBtn::mbAll, TMsgDlgBtn::mbNoToAll, TMsgDlgBtn::mbYesToAll}) {
        // Looks up the button whose result matches, so the name always agrees with ButtonCaption;
        // mrNone has no button and falls through to "none".
        if (ModalResultOf(button) == result) return ButtonCaption(button);
    }
    return "none";
}

TModalResult TGuiBackend::MessageDlg(const std::string& caption, const std::string& text,
                                     TMsgDlgType type, const TMsgDlgButtons& buttons) {
    // Off the GUI thread the call runs itself again inside Synchronize, where the nested call
    // takes the path below. The GUI thread writes result, which is read here only after
    // Synchronize has returned.
    if (!IsMainThread()) {
        auto result = TModalResult::mrNone;
        platform::Synchronize([&] { result = MessageDlg(caption, text, type, buttons); });
        return result;
    }
    return DoMessageDlg(caption.empty() ? Title() : caption, text, type,
                        buttons.empty() ? TMsgDlgButtons{TMsgDlgBtn::mbOK} : buttons);
}

bool TGuiBackend::InputQuery(const std::string& caption, const std::string& prompt,
                             std::string& value) {
    if (!IsMainThread()) {
        bool ok = false;
        platform::Synchronize([&] { ok = InputQuery(caption, prompt, value); });
        return ok;
    }
    return DoInputQuery(caption.empty() ? Title() : caption, prompt, value);
}

TGuiBackend& Gui() {
    TGuiBackend* gui = gCurrentGui.load();
    return gui != nullptr ? *gui : DefaultGui();
}

void SetGui(TGuiBackend* gui) {
    auto& sync = SyncState();
    // Synchronize pushes its request and calls WakeUp under this same mutex. A request queued
    // before the store is therefore woken here on the new backend, and one queued after it wakes
    // the new backend itself.
    std::lock_guard lock(sync.Mutex);
    gCurrentGui.store(gui);
    // Steps queued while the old backend was in use must not wait for a wake-up that went there.
    if (!sync.Queue.empty()) Gui().WakeUp();
}

// Saves the raw pointer rather than Gui(), so when nothing was installed the destructor restores
// nullptr and Gui() falls back to the console again.
TScopedGui::TScopedGui(TGuiBackend& gui) : FPrevious(gCurrentGui.load()) {
    SetGui(&gui);
}

TScopedGui::~TScopedGui() {
    SetGui(FPrevious);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons) {
    return Gui().MessageDlg("", text, type, buttons);
}

TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                        const TMsgDlgButtons& buttons) {
    return Gui().MessageDlg(caption, text, type, buttons);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    return Gui().InputQuery(caption, prompt, value);
}

void ShowMessage(const std::string& text) {
    Gui().MessageDlg("", text, TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK});
}

bool IsMainThread() {
    std::thread::id main = gMainThread.load();
    // Once SetMainThread has run, only its thread is the GUI thread.
    if (main != std::thread::id{}) return main == std::this_thread::get_id();
    // Decided by the kernel rather than by whoever asks first, so that a worker that
    // synchronizes before the GUI thread touched anything is still a worker.
    return gettid() == getpid();
}

void SetMainThread() {
    gMainThread.store(std::this_thread::get_id());
}

void Synchronize(const std::function<void()>& fn) {
    Synchronize(fn, std::stop_token{});
}

bool Synchronize(const std::function<void()>& fn, std::stop_token stop) {
    if (IsMainThread()) {
        // On the GUI thread fn runs directly and its exceptions propagate as they are; a stop
        // already requested still keeps it from running.
        if (stop.stop_requested()) return false;
        fn();
        return true;
    }
    if (stop.stop_requested()) return false;
    auto& sync = SyncState();
    // The request lives in this frame; every return below first makes sure that the GUI thread
    // holds no pointer to it.
    TSyncRequest request{fn, stop, TSyncRequest::rsQueued, nullptr};
    std::unique_lock lock(sync.Mutex);
    sync.Queue.push_back(&request);
    sync.Changed.notify_all();
    // notify_all wakes a ServeSynchronize loop; WakeUp reaches the backend's own message loop.
    Gui().WakeUp();
    // The stop-token overload returns early when stop is requested, possibly with the predicate
    // still false, so State decides the outcome below.
    sync.Changed.wait(lock, stop, [&] {
        return request.State == TSyncRequest::rsDone || request.State == TSyncRequest::rsDropped;
    });
    // Still queued after a stop means the GUI thread never took it, so it is removed here and fn
    // never runs.
    if (request.State == TSyncRequest::rsQueued) {
        std::erase(sync.Queue, &request);
        return false;
    }
    // The GUI thread saw the stop before starting the step.
    if (request.State == TSyncRequest::rsDropped) return false;
    // fn may refer to the caller's frame, so a step that has begun is waited for to the end.
    sync.Changed.wait(lock, [&] { return request.State == TSyncRequest::rsDone; });
    lock.unlock();
    // Rethrown only after unlocking, so the exception does not leave the queue mutex held.
    if (request.Error) std::rethrow_exception(request.Error);
    return true;
}

bool CheckSynchronize() {
    if (!IsMainThread())
        throw EThread("CheckSynchronize called from a thread that is not the GUI thread");
    auto& sync = SyncState();
    std::unique_lock lock(sync.Mutex);
    // Only the steps queued so far: a worker that queues again at once must not keep the GUI
    // thread here forever.
    bool ran = false;
    // A step with no stop requested is never skipped here; steps that arrive later wait for the
    // next call.
    for (size_t count = sync.Queue.size(); count > 0 && !sync.Queue.empty(); --count) {
        TSyncRequest* request = sync.Queue.front();
        sync.Queue.pop_front();
        // Its caller gave up (and may be returning already): never start it.
        if (request->Stop.stop_requested()) {
            request->State = TSyncRequest::rsDropped;
            sync.Changed.notify_all();
            continue;
        }
        // Marked running before unlocking, so a worker woken by its stop token sees a started step
        // and waits for it instead of returning.
        request->State = TSyncRequest::rsRunning;
        // The mutex is released while fn runs, so fn may call SetGui or Synchronize, and other
        // workers can queue in the meantime.
        lock.unlock();
        std::exception_ptr error;
        // Any exception is caught and handed to the waiting worker instead of leaving the GUI
        // thread's loop.
        try {
            request->Fn();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        request->Error = error;
        request->State = TSyncRequest::rsDone;
        sync.Changed.notify_all();
        ran = true;
    }
    return ran;
}

void ServeSynchronize(std::stop_token until) {
    auto& sync = SyncState();
    for (;;) {
        CheckSynchronize();
        std::unique_lock lock(sync.Mutex);
        // The predicate is checked before blocking, so a request queued since CheckSynchronize is
        // not missed; false means stop was requested while the queue was empty.
        if (!sync.Changed.wait(lock, until, [&] { return !sync.Queue.empty(); })) return;
    }
}

TTimer::TTimer(TGuiBackend& gui) : FGui(gui) {}

TTimer::~TTimer() {
    // FTimerId is 0 when the timer never ran, which StopTimer ignores as an unknown id.
    FGui.StopTimer(FTimerId);
}

void TTimer::SetInterval(unsigned intervalMs) {
    // Unchanged values return early, so setting the same interval does not restart a running
    // timer.
    if (intervalMs == FInterval) return;
    FInterval = intervalMs;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    Update();
}

void TTimer::Update() {
    // Every change stops the old backend timer and starts a new one, so the next tick comes a full
    // interval after the change; an interval of 0 keeps the timer stopped even while it is
    // enabled.
    FGui.StopTimer(FTimerId);
    FTimerId = 0;
    if (FEnabled && FInterval > 0) {
        // The callback captures this, and the destructor stops the timer before the object goes
        // away; OnTimer is read at each tick, so it may be assigned after the timer is enabled.
        FTimerId = FGui.StartTimer(FInterval, [this] {
            if (OnTimer) OnTimer();
        });
    }
}

}  // namespace platform
