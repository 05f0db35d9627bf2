// A clock that only moves when a test moves it.
#pragma once

#include "MarrowbyCore/Support/Clock.h"

#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

namespace marrowby::testsupport {

class ManualClock final : public Clock {
public:
    // Starts at 2026-12-15T09:00:00Z wall time and an arbitrary, non-zero steady time.
    ManualClock();

    std::chrono::system_clock::time_point wallNow() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;

    // Never blocks: records the wait, jumps both times to the deadline (never backwards) and
    // returns true. With a stop already requested it records nothing, leaves time alone and
    // returns false.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline,
                    std::stop_token stop) const override;

    // Moves wall and steady time forward together; a negative step throws std::invalid_argument.
    void advance(std::chrono::steady_clock::duration step);

    // Moves wall time alone, either way, as when the user changes the system time.
    void setWall(std::chrono::system_clock::time_point wall);

    // Every completed sleepUntil, as the distance from the steady time at the call to the
    // deadline (zero or negative for a deadline already passed).
    std::vector<std::chrono::nanoseconds> sleeps() const;

private:
    mutable std::mutex m_mutex;
    mutable std::chrono::system_clock::time_point m_wall;
    mutable std::chrono::steady_clock::time_point m_steady;
    mutable std::vector<std::chrono::nanoseconds> m_sleeps;
};

}  // namespace marrowby::testsupport
