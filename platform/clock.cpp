#include "platform/clock.h"

namespace platform {

namespace {

class TSteadyClock : public TClock {
public:
    TTimePoint Now() const override { return std::chrono::steady_clock::now(); }

    bool WaitUntil(std::condition_variable_any& changed, std::unique_lock<std::mutex>& lock,
                   std::stop_token stop, std::optional<TTimePoint> deadline,
                   const std::function<bool()>& ready) override {
        if (deadline) return changed.wait_until(lock, stop, *deadline, ready);
        return changed.wait(lock, stop, ready);
    }
};

}  // namespace

TClock& SteadyClock() {
    // Never destroyed: a thread or a backend may still use it while statics are destroyed.
    static TSteadyClock& clock = *new TSteadyClock;
    return clock;
}

}  // namespace platform
