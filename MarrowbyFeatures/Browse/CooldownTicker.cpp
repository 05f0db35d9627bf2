/*
 * Counts the attached views and runs one shared timer while the count is above zero, so visible
 * countdowns step together. Each attach() needs one matching detach().
 */
#include "MarrowbyFeatures/Browse/CooldownTicker.h"

#include <QCoreApplication>
#include <QTimer>

namespace marrowby {

CooldownTicker& CooldownTicker::shared() {
    // Parented to the application so it goes before the event loop's objects do.
    static CooldownTicker* ticker = new CooldownTicker;
    return *ticker;
}

CooldownTicker::CooldownTicker()
    : QObject(QCoreApplication::instance()), m_timer(new QTimer(this)) {
    m_timer->setInterval(intervalMs);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &CooldownTicker::tick);
}

void CooldownTicker::attach() {
    if (m_attached++ == 0) m_timer->start();
}

void CooldownTicker::detach() {
    // A detach() too many is ignored: a negative count would keep the next attach() from starting
    // the timer.
    if (m_attached == 0) return;
    if (--m_attached == 0) m_timer->stop();
}

bool CooldownTicker::isRunning() const {
    return m_timer->isActive();
}

}  // namespace marrowby
