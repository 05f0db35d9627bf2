/*
 * Runs delayed calls with one QTimer each, kept in a map under the handle that after() returns. An
 * entry leaves the map when its timer fires or is cancelled, so cancel() ignores handles it no
 * longer finds.
 */
#include "MarrowbyFeatures/AppModel/Scheduler.h"

#include <QTimer>

namespace marrowby {

TimerScheduler::TimerScheduler(QObject* parent) : QObject(parent) {}

Scheduler::Handle TimerScheduler::after(std::chrono::milliseconds delay,
                                        std::function<void()> action) {
    const Handle handle = m_next++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handle, action = std::move(action)] {
        // Forget the timer before the call: the action may schedule or cancel others.
        if (auto it = m_timers.find(handle); it != m_timers.end()) {
            // The timer is still emitting its signal here, so its deletion must wait for the event
            // loop.
            it->second->deleteLater();
            m_timers.erase(it);
        }
        action();
    });
    m_timers.emplace(handle, timer);
    timer->start(delay);
    return handle;
}

void TimerScheduler::cancel(Handle handle) {
    auto it = m_timers.find(handle);
    if (it == m_timers.end()) return;
    // Stopped at once, since the timer lives on until the event loop deletes it and could still
    // fire.
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
}

}  // namespace marrowby
