// Ctrl+C as the close request of the utility's window. While the object lives, SIGINT no longer
// ends the process: each one runs onInterrupt on the GUI thread, as soon as the GUI thread
// processes messages (in its message loop or in a progress event of the job). Interrupts that
// arrive while onInterrupt runs (for example while the close question waits for an answer) are
// dropped, so one question is asked per request.
//
//     tallyport::TConsoleInterrupt interrupt([&] { form.Window().Close(); });
//     platform::Gui().Run();
#pragma once

#include <functional>
#include <thread>

namespace tallyport {

class TConsoleInterrupt {
public:
    // Installs the SIGINT handler; only one object may live at a time (EInvalidOperation
    // otherwise).
    explicit TConsoleInterrupt(std::function<void()> onInterrupt);
    // Restores the SIGINT handling that was in force before; a request not yet run is dropped.
    ~TConsoleInterrupt();
    TConsoleInterrupt(const TConsoleInterrupt&) = delete;
    TConsoleInterrupt& operator=(const TConsoleInterrupt&) = delete;

private:
    void Watch(std::stop_token stop);

    std::function<void()> FOnInterrupt;
    int FReadEnd = -1;
    int FWriteEnd = -1;
    std::jthread FWatcher;
};

}  // namespace tallyport
