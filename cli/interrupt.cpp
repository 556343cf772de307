/*
 * Catches SIGINT, SIGTERM and SIGHUP for as long as a TInterruptGuard lives, keeping the first
 * signal in a global flag; a second signal ends the process at once with 128 + its number. The
 * constructor saves the previous actions and the destructor puts them back. A global flag keeps
 * more than one guard from being installed at a time, since all the state is global. Attach wraps
 * the archiver's three progress callbacks so that each one forces cancel once the flag is set, and
 * it records whether the last overall pass reached its end phase.
 */
#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace zipengine::cli {

namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// The handler writes this and ordinary code reads it, so it is volatile sig_atomic_t.
volatile sig_atomic_t gSignal = 0;
bool gInstalled = false;
// The saved previous actions, in the same order as kSignals, so the destructor can restore each
// one.
std::array<struct sigaction, kSignals.size()> gPrevious{};

// The first signal is only recorded; the cancel itself happens at the next progress event. _exit
// skips destructors and atexit handlers.
void OnSignal(int signal) {
    // The user insists: no rollback, and the archive's name holds a whole archive all the same.
    if (gSignal != 0) _exit(128 + signal);
    gSignal = signal;
}

}  // namespace

TInterruptGuard::TInterruptGuard() {
    // A second guard would overwrite gPrevious with this guard's own handler, and the original
    // actions could not be restored.
    if (gInstalled) throw std::logic_error("only one TInterruptGuard at a time");
    gInstalled = true;
    // Cleared so that a signal from an earlier guard's lifetime does not cancel this run.
    gSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A question being answered on the terminal goes on; the cancel waits for the next event.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

TInterruptGuard::~TInterruptGuard() {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled = false;
}

int TInterruptGuard::Signal() const {
    return gSignal;
}

void TInterruptGuard::Attach(TZFBaseArchiver& archiver) {
    // The handler already set is captured by value, so Attach must come after the other handlers
    // are set. It runs first, then cancel is forced, so it cannot undo the cancel once a signal
    // has come.
    archiver.OnFileProgress = [this, before = archiver.OnFileProgress](
                                  platform::TComponent* sender, const std::string& fileName,
                                  double progress, TZFProcessOperation operation,
                                  TZFProgressPhase phase, bool& cancel) {
        if (before) before(sender, fileName, progress, operation, phase, cancel);
        if (Signal() != 0) cancel = true;
    };
    archiver.OnOverallProgress = [this, before = archiver.OnOverallProgress](
                                     platform::TComponent* sender, double progress,
                                     TZFProcessOperation operation, TZFProgressPhase phase,
                                     bool& cancel) {
        // Reset at each pass's start and set at its end. AddToArchive uses this to tell a pass
        // that was cancelled from one that finished even though a signal arrived.
        if (phase == ppStart) FCompleted = false;
        if (phase == ppEnd) FCompleted = true;
        if (before) before(sender, progress, operation, phase, cancel);
        if (Signal() != 0) cancel = true;
    };
    archiver.OnCopyTempFileProgress = [this, before = archiver.OnCopyTempFileProgress](
                                          platform::TComponent* sender, double progress,
                                          TZFProgressPhase phase, bool& cancel) {
        if (before) before(sender, progress, phase, cancel);
        if (Signal() != 0) cancel = true;
    };
}

}  // namespace zipengine::cli
