// The processes of this machine, as far as the system needs to know of them: its own number,
// and whether the process that left a file behind is still at work.
//
//     if (!platform::ProcessRunning(ownerId)) platform::DeleteFile(leftOver);
#pragma once

namespace platform {

// This process's identifier.
int CurrentProcessId();

// True while a process with this identifier exists (one that this process may not signal
// counts as existing).
bool ProcessRunning(int processId);

}  // namespace platform
