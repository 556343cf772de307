// The time that the console backend's timers and a worker thread's Sleep() go by, and the waits
// that end when that time comes. The program runs on SteadyClock(), the machine's steady clock;
// a test hands the same classes a clock that only it moves on (tests/support/manual_clock.h), so
// that what happens "after 50 ms" happens when the test says so, however slow the machine is.
//
//     std::unique_lock lock(mutex);                     // guards `woken`
//     auto deadline = clock.Now() + std::chrono::milliseconds(50);
//     clock.WaitUntil(changed, lock, stop, deadline, [&] { return woken; });
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace platform {

class TClock {
public:
    using TTimePoint = std::chrono::steady_clock::time_point;

    TClock() = default;
    TClock(const TClock&) = delete;
    TClock& operator=(const TClock&) = delete;
    virtual ~TClock() = default;

    // The time now, on this clock.
    virtual TTimePoint Now() const = 0;

    // Called with `lock` held, as condition_variable_any::wait_until: waits on `changed` until
    // ready() holds, `stop` is requested or this clock reaches `deadline` (never with nullopt);
    // answers ready(). Whoever makes ready() true does so under the lock's mutex and notifies
    // `changed`.
    virtual bool WaitUntil(std::condition_variable_any& changed, std::unique_lock<std::mutex>& lock,
                           std::stop_token stop, std::optional<TTimePoint> deadline,
                           const std::function<bool()>& ready) = 0;
};

// The machine's steady clock: the default clock of everything that takes one.
TClock& SteadyClock();

}  // namespace platform
