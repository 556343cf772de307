// A clock that stands still until the test moves it on, for the console backend's timers and the
// worker threads' sleeps. The test sees every wait that is made through the clock, with its
// deadline, so it can wait for a thread to be asleep (or parked without a deadline) instead of
// sleeping itself, and then say exactly when the sleep is over:
//
//     testsupport::TManualClock clock;
//     TTicker ticker(clock);                       // Sleep(50) between its steps
//     ticker.Resume();
//     clock.AwaitWait(clock.Now() + 50ms);         // it sleeps, and for 50 ms
//     clock.Advance(49ms);                         // not yet
//     EXPECT_EQ(clock.Waits(clock.Now() + 1ms), 1u);
//     clock.Advance(1ms);                          // now its sleep is over
//
// Waiting in the clock never ends by itself: a test that waits for something that never comes
// hangs, which the test watchdog (tests/support/watchdog.h) or ctest's timeout turns into a
// failure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/clock.h"

namespace testsupport {

class TManualClock : public platform::TClock {
public:
    TManualClock() = default;

    TTimePoint Now() const override;
    bool WaitUntil(std::condition_variable_any& changed, std::unique_lock<std::mutex>& lock,
                   std::stop_token stop, std::optional<TTimePoint> deadline,
                   const std::function<bool()>& ready) override;

    // Moves the time on; the waits whose deadline has come end.
    void Advance(std::chrono::steady_clock::duration step);

    // Blocks until a wait under way has this deadline (nullopt: a wait without one, which only
    // its own wake-up or stop ends).
    void AwaitWait(std::optional<TTimePoint> deadline) const;

    // Blocks until a wait with a deadline is under way, moves the time to the earliest such
    // deadline (ending that wait) and answers it.
    TTimePoint AdvanceToNextDeadline();

    // How many waits under way have this deadline (nullopt: have none).
    size_t Waits(std::optional<TTimePoint> deadline) const;

private:
    struct TWait {
        std::optional<TTimePoint> Deadline;
        std::stop_source Wake;  // ends the wait: its deadline came, or its stop was requested
        bool Ended = false;     // woken by the clock, not gone yet
    };

    size_t CountLocked(std::optional<TTimePoint> deadline) const;
    void WakeDueLocked();

    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;  // a wait began or ended, or the time moved
    // Any fixed start will do: nothing may depend on the steady clock's own epoch.
    TTimePoint FNow = TTimePoint(std::chrono::hours(1));
    std::vector<TWait*> FWaits;
};

}  // namespace testsupport
