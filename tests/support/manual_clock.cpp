#include "tests/support/manual_clock.h"

#include <algorithm>

namespace testsupport {

// Lock order: the waiter's own mutex (held when WaitUntil is called), then FMutex, then the
// condition variable's inner lock (which request_stop() takes to notify it). Nothing here takes
// the waiter's mutex, so Advance() can wake a waiter without racing its check of ready(): the
// waiter checks its wake-up token under the condition variable's inner lock.

platform::TClock::TTimePoint TManualClock::Now() const {
    std::lock_guard lock(FMutex);
    return FNow;
}

bool TManualClock::WaitUntil(std::condition_variable_any& changed,
                             std::unique_lock<std::mutex>& lock, std::stop_token stop,
                             std::optional<TTimePoint> deadline,
                             const std::function<bool()>& ready) {
    if (ready()) return true;
    TWait wait{deadline, {}};
    // Terminating the waiter ends the wait too. Runs at once when stop is already requested.
    std::stop_callback forward(stop, [&wait] { wait.Wake.request_stop(); });
    {
        std::lock_guard guard(FMutex);
        if (deadline && FNow >= *deadline) return false;
        FWaits.push_back(&wait);
    }
    FChanged.notify_all();
    bool result = changed.wait(lock, wait.Wake.get_token(), ready);
    {
        std::lock_guard guard(FMutex);
        std::erase(FWaits, &wait);
    }
    FChanged.notify_all();
    return result;
}

void TManualClock::Advance(std::chrono::steady_clock::duration step) {
    {
        std::lock_guard lock(FMutex);
        FNow += step;
        WakeDueLocked();
    }
    FChanged.notify_all();
}

void TManualClock::AwaitWait(std::optional<TTimePoint> deadline) const {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return CountLocked(deadline) > 0; });
}

platform::TClock::TTimePoint TManualClock::AdvanceToNextDeadline() {
    TTimePoint next;
    {
        std::unique_lock lock(FMutex);
        auto timed = [](const TWait* wait) { return !wait->Ended && wait->Deadline.has_value(); };
        FChanged.wait(lock, [&] { return std::any_of(FWaits.begin(), FWaits.end(), timed); });
        next = TTimePoint::max();
        for (const TWait* wait : FWaits) {
            if (timed(wait)) next = std::min(next, *wait->Deadline);
        }
        FNow = std::max(FNow, next);
        WakeDueLocked();
    }
    FChanged.notify_all();
    return next;
}

size_t TManualClock::Waits(std::optional<TTimePoint> deadline) const {
    std::lock_guard lock(FMutex);
    return CountLocked(deadline);
}

size_t TManualClock::CountLocked(std::optional<TTimePoint> deadline) const {
    return static_cast<size_t>(std::count_if(FWaits.begin(), FWaits.end(), [&](const TWait* wait) {
        return !wait->Ended && !wait->Wake.stop_requested() && wait->Deadline == deadline;
    }));
}

void TManualClock::WakeDueLocked() {
    for (TWait* wait : FWaits) {
        if (!wait->Ended && wait->Deadline && *wait->Deadline <= FNow) {
            wait->Ended = true;
            wait->Wake.request_stop();
        }
    }
}

}  // namespace testsupport
