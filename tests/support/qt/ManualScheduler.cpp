/*
 * Pending calls wait in a map until advance() runs them on the caller's thread, setting the time
 * to each one's due time first, so a call sees its own moment as now.
 */
#include "qt/ManualScheduler.h"

#include <algorithm>

namespace marrowby::test {

Scheduler::Handle ManualScheduler::after(std::chrono::milliseconds delay,
                                         std::function<void()> action) {
    const Handle handle = m_next++;
    m_pending.emplace(
        handle, Entry{m_now + std::max(delay, std::chrono::milliseconds{0}), std::move(action)});
    return handle;
}

void ManualScheduler::cancel(Handle handle) {
    m_pending.erase(handle);
}

void ManualScheduler::advance(std::chrono::milliseconds step) {
    const auto end = m_now + step;
    for (;;) {
        auto next = std::min_element(
            m_pending.begin(), m_pending.end(),
            [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        if (next == m_pending.end() || next->second.due > end) break;
        m_now = next->second.due;
        // Taken out of the map before it runs, so the call can cancel its own handle without
        // destroying the function being executed.
        auto action = std::move(next->second.action);
        m_pending.erase(next);
        action();
    }
    m_now = end;
}

}  // namespace marrowby::test
