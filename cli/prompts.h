// The tool's answers to the engine's questions, worded with host paths.
//
// - A volume of a split archive that is not there is named (its number and host path) and the
//   request is cancelled, so that the engine fails instead of asking for a disk.
// - A volume on disks (spanning) is asked for through the console, with the host path it must
//   have.
// - A file that cannot be stored is shown with the engine's message and the choice of Abort,
//   Retry or Ignore, as the engine itself would ask, but naming the host file.
#pragma once

#include "cli/reporter.h"
#include "zipengine/archiver/base_archiver.h"

namespace zipengine::cli {

// Sets the archiver's volume-request and failure events. The reporter must outlive the
// archiver's use.
void AttachPrompts(TZFBaseArchiver& archiver, TReporter& reporter);

}  // namespace zipengine::cli
