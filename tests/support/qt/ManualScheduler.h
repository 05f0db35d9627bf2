// A scheduler that runs its calls only when a test advances its time.
#pragma once

#include "MarrowbyFeatures/AppModel/Scheduler.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace marrowby::test {

class ManualScheduler final : public Scheduler {
public:
    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override;
    void cancel(Handle handle) override;

    // Moves time forward by `step`, running every call that falls due, in due order (calls
    // scheduled by those calls included, when they fall due within the step).
    void advance(std::chrono::milliseconds step);

    [[nodiscard]] std::chrono::milliseconds now() const { return m_now; }
    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> action;
    };

    Handle m_next = 1;
    std::chrono::milliseconds m_now{0};
    // By handle: handles grow, so equal due times run in the order they were scheduled.
    std::map<Handle, Entry> m_pending;
};

}  // namespace marrowby::test
