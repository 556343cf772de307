// A worker thread in the framework's manner: a class derives from TThread and overrides
// Execute(), which runs on its own thread and hands steps to the GUI thread with Synchronize().
//
//     class TTicker : public platform::TThread {
//     public:
//         TTicker() : TThread(true) {}              // created suspended
//         ~TTicker() override { Shutdown(); }       // before the members Execute uses go
//     protected:
//         void Execute() override {
//             while (!Terminated()) {
//                 Sleep(50);
//                 Synchronize([this] { ++FSteps; });  // on the GUI thread
//             }
//         }
//     private:
//         int FSteps = 0;
//     };
//
//     auto ticker = std::make_unique<TTicker>();
//     ticker->Resume();    // starts it
//     ticker->Suspend();   // stops at its next Sleep or Synchronize
//     ticker.reset();      // terminates, wakes and waits for it, whatever state it is in
//
// Suspension is cooperative: Suspend() takes effect when the thread next reaches a wait point
// (Sleep, Synchronize), where it then stays until it is resumed or terminated. Terminate() wakes
// every wait point at once: a sleeping thread returns from Sleep, a suspended one is released,
// and one that waits for the GUI thread in Synchronize gives the step up.
//
// Sleep() goes by the clock given at construction, the machine's steady clock by default; the
// waits of Sleep() and of a suspended thread are made through that clock, so that a test with a
// clock of its own sees them and decides when a sleep is over.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/clock.h"

namespace platform {

class TThread {
public:
    // createSuspended true: the thread waits for Resume(). false: the thread runs as soon as the
    // object is complete, which only Create() can tell, so such a thread must be made with
    // Create(); constructing it otherwise raises EThread. Sleep() goes by `clock`, which must
    // outlive the thread.
    explicit TThread(bool createSuspended, TClock& clock = SteadyClock());
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // Does what Shutdown() does. Must not run on the thread itself.
    virtual ~TThread();

    // Makes a T (derived from TThread) and starts it unless it was created suspended.
    template <typename T, typename... Args>
    static std::unique_ptr<T> Create(Args&&... args) {
        TCreateScope scope;
        auto thread = std::make_unique<T>(std::forward<Args>(args)...);
        thread->AfterConstruction();
        return thread;
    }

    // Asks the thread to end: Terminated() becomes true and every wait point returns.
    void Terminate();
    bool Terminated() const { return FTerminate.stop_requested(); }

    // Whether the thread is (asked to be) suspended. Setting false starts a thread that never
    // ran; a suspended thread parks at its next wait point.
    bool Suspended() const;
    void SetSuspended(bool suspended);
    void Suspend() { SetSuspended(true); }
    void Resume() { SetSuspended(false); }

    // Waits until Execute() has ended. On the GUI thread it keeps running Synchronize steps
    // meanwhile, so a thread waiting in Synchronize can finish. Raises EThread when called on
    // the thread itself or when the thread was never started.
    void WaitFor();

    // Terminates, releases a suspended thread and waits for it (serving Synchronize on the GUI
    // thread); a thread that never started stays unstarted. A class whose Execute() uses its own
    // members calls this first in its destructor.
    void Shutdown() noexcept;

    // Execute() has ended.
    bool Finished() const;

    // The exception that ended Execute(), or null.
    std::exception_ptr FatalException() const;

protected:
    // The thread's work; it should return soon after Terminated() becomes true.
    virtual void Execute() = 0;

    // A wait point: waits ms milliseconds, longer while suspended, and returns at once on
    // Terminate(). Sleep(0) only honours suspension and termination.
    void Sleep(unsigned ms);

    // A wait point: runs fn on the GUI thread and waits until it has run; answers whether it
    // ran. Once Terminate() is called it returns false without running fn. An exception thrown
    // by fn is raised here.
    bool Synchronize(const std::function<void()>& fn);

private:
    // Marks the constructions that Create() makes on this thread.
    class TCreateScope {
    public:
        TCreateScope();
        ~TCreateScope();
        TCreateScope(const TCreateScope&) = delete;
        TCreateScope& operator=(const TCreateScope&) = delete;
    };

    void AfterConstruction();
    void Launch();  // FMutex held
    void WaitWhileSuspended(std::unique_lock<std::mutex>& lock);
    void ThreadProc();
    bool OnOwnThread() const;

    TClock& FClock;
    mutable std::mutex FMutex;
    std::condition_variable_any FChanged;
    std::stop_source FTerminate;
    std::stop_source FFinishedSignal;  // requested when Execute() has ended
    bool FSuspended;
    bool FStarted = false;
    bool FFinished = false;
    std::exception_ptr FFatalException;
    std::thread::id FThreadId;
    std::mutex FJoinMutex;
    std::thread FThread;
};

}  // namespace platform
