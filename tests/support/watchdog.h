// Ends the test program when something that must return promptly hangs, so that a hang fails
// the test run instead of stalling it.
//
//     { testsupport::TWatchdog guard; thread.reset(); }   // aborts after 60 s
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds limit = std::chrono::seconds(60));
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FDone = false;
    std::thread FThread;
};

}  // namespace testsupport
