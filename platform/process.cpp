/*
 * Uses getpid for this process's number, and probes with a signal-0 kill whether another process
 * exists.
 */
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int CurrentProcessId() {
    return static_cast<int>(getpid());
}

bool ProcessRunning(int processId) {
    if (processId <= 0) return false;
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

}  // namespace platform
