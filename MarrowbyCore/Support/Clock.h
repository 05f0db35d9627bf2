// Time as the core reads it: wall time for stamps and expiries, steady time for deadlines and
// waits. Tests swap in a manual clock.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace marrowby {

class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual std::chrono::system_clock::time_point wallNow() const = 0;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point steadyNow() const = 0;

    // Waits until `deadline` (steady time) or until a stop is requested, whichever comes first.
    // Returns false when the stop ended the wait.
    virtual bool sleepUntil(std::chrono::steady_clock::time_point deadline,
                            std::stop_token stop) const = 0;

    // The process's real clock; shared, thread-safe.
    static std::shared_ptr<const Clock> system();
};

}  // namespace marrowby
