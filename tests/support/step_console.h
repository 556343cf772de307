// A console backend that lets a test wait for the worker threads' steps instead of sleeping: a
// worker that hands a step to the GUI thread with Synchronize() wakes the backend (WakeUp()),
// which this backend counts.
//
//     testsupport::TStepConsole console(input, output, false);
//     platform::TScopedGui scoped(console);
//     worker.Resume();
//     console.WaitForStep();                   // a step waits for the GUI thread now
//     console.ServeUntil([&] { return worker.Steps == 3; });
//
// A step that never comes hangs the test, which the test watchdog (tests/support/watchdog.h)
// turns into a failure.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/console_gui.h"

namespace testsupport {

class TStepConsole : public platform::TConsoleGui {
public:
    using TConsoleGui::TConsoleGui;

    void WakeUp() override;

    // Blocks until a worker has handed over a step since the last call returned (or since the
    // backend was made).
    void WaitForStep();

    // On the GUI thread: runs the workers' steps as they come, through ProcessMessages(), until
    // done() holds.
    template <typename Done>
    void ServeUntil(Done done) {
        while (!done()) {
            WaitForStep();
            ProcessMessages();
        }
    }

private:
    std::mutex FStepMutex;  // taken last: WakeUp() is called with the step queue's lock held
    std::condition_variable FStepQueued;
    bool FStepPending = false;
};

}  // namespace testsupport
