// SIGINT, SIGTERM and SIGHUP while the tool writes an archive. The first one asks the engine to
// cancel: the next progress event answers Cancel, the update pass drops what it wrote, and the
// tool ends with 128 + the signal's number (130, 143, 129). A second one ends the tool at once;
// the archive is safe all the same, since nothing incomplete ever carries its name, and the next
// run on it clears what was left beside it.
//
//     TInterruptGuard interrupt;
//     interrupt.Attach(zip);          // after the other progress handlers are set
//     zip.AddFiles();
//     if (interrupt.Signal() != 0) return 128 + interrupt.Signal();
#pragma once

#include "zipengine/archiver/base_archiver.h"

namespace zipengine::cli {

class TInterruptGuard {
public:
    // Takes SIGINT, SIGTERM and SIGHUP; only one guard may live at a time.
    TInterruptGuard();
    // Gives the signals back to the handling in force before.
    ~TInterruptGuard();
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

    // Makes every progress event of archiver answer Cancel once a signal has come, after the
    // handler set before (if any) has had its say.
    void Attach(TZFBaseArchiver& archiver);

    // The signal that asked the tool to stop; 0 while none has come.
    int Signal() const;
    // The last update pass ended with its archive complete (its end event came).
    bool Completed() const { return FCompleted; }

private:
    bool FCompleted = false;
};

}  // namespace zipengine::cli
