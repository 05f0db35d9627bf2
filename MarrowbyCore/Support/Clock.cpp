#include "MarrowbyCore/Support/Clock.h"

#include <condition_variable>
#include <mutex>

namespace marrowby {

namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::now();
    }

    std::chrono::steady_clock::time_point steadyNow() const override {
        return std::chrono::steady_clock::now();
    }

    bool sleepUntil(std::chrono::steady_clock::time_point deadline,
                    std::stop_token stop) const override {
        // Nothing else ever notifies this condition, so a wait of its own needs no shared state
        // and concurrent sleepers never wake each other.
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_until(lock, stop, deadline, [] { return false; });
        return !stop.stop_requested();
    }
};

}  // namespace

std::shared_ptr<const Clock> Clock::system() {
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

}  // namespace marrowby
