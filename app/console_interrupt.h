// Ctrl+C as the close request of the utility's window, and SIGTERM and SIGHUP as a request to
// abandon the job without a question. While the object lives these signals no longer end the
// process: each SIGINT runs onInterrupt, each SIGTERM or SIGHUP onTerminate with the signal's
// number, on the GUI thread, as soon as the GUI thread processes messages (in its message loop or
// in a progress event of the job). Interrupts that arrive while onInterrupt runs (for example
// while the close question waits for an answer) are dropped, so one question is asked per
// request; a SIGTERM or SIGHUP is never dropped.
//
//     tallyport::TConsoleInterrupt interrupt([&] { form.Window().Close(); }, {},
//                                            [&](int signal) { form.Abandon(); });
//     platform::Gui().Run();
#pragma once

#include <functional>
#include <thread>

namespace tallyport {

class TConsoleInterrupt {
public:
    // Installs the SIGINT handler; only one object may live at a time (EInvalidOperation
    // otherwise). onHandled, when given, is called on the watcher thread each time a request has
    // been dealt with, with the number of interrupts that belonged to it and were dropped: a test
    // learns from it that nothing of the request is left, without waiting to see. Without
    // onTerminate, SIGTERM and SIGHUP keep the handling in force.
    explicit TConsoleInterrupt(std::function<void()> onInterrupt,
                               std::function<void(unsigned dropped)> onHandled = {},
                               std::function<void(int signal)> onTerminate = {});
    // Restores the handling that was in force before; a request not yet run is dropped.
    ~TConsoleInterrupt();
    TConsoleInterrupt(const TConsoleInterrupt&) = delete;
    TConsoleInterrupt& operator=(const TConsoleInterrupt&) = delete;

private:
    void Watch(std::stop_token stop);
    // Runs onTerminate for the request `code` on the GUI thread.
    void Terminate(char code, std::stop_token stop);

    std::function<void()> FOnInterrupt;
    std::function<void(unsigned)> FOnHandled;
    std::function<void(int)> FOnTerminate;
    int FReadEnd = -1;
    int FWriteEnd = -1;
    std::jthread FWatcher;
};

}  // namespace tallyport
