/*
 * A thread started in the constructor waits on FChanged up to `limit` for the destructor to set
 * FDone, and aborts the whole process if the wait times out first.
 */
#include "tests/support/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

TWatchdog::TWatchdog(std::chrono::seconds limit)
    : FThread([this, limit] {
          std::unique_lock lock(FMutex);
          if (!FChanged.wait_for(lock, limit, [this] { return FDone; })) {
              std::fprintf(stderr, "watchdog: the test hangs\n");
              std::abort();
          }
      }) {}

TWatchdog::~TWatchdog() {
    {
        std::lock_guard lock(FMutex);
        FDone = true;
    }
    FChanged.notify_all();
    FThread.join();
}

}  // namespace testsupport
