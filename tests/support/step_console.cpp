/*
 * WakeUp forwards the wake-up to the console backend, then raises a flag that WaitForStep waits
 * for and clears. Several wake-ups before one wait count as one.
 */
#include "tests/support/step_console.h"

namespace testsupport {

void TStepConsole::WakeUp() {
    TConsoleGui::WakeUp();
    {
        std::lock_guard lock(FStepMutex);
        FStepPending = true;
    }
    FStepQueued.notify_all();
}

void TStepConsole::WaitForStep() {
    std::unique_lock lock(FStepMutex);
    FStepQueued.wait(lock, [this] { return FStepPending; });
    FStepPending = false;
}

}  // namespace testsupport
