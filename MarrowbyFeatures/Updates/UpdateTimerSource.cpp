/*
 * Feeds a kernel timer into the Qt event loop: arm() sets one expiry, the socket notifier reports
 * it, and expired() arms the next and calls back.
 */
#include "MarrowbyFeatures/Updates/UpdateTimerSource.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace marrowby {

BootTimeTimerSource::BootTimeTimerSource(QObject* parent)
    : QObject(parent), m_fd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (m_fd < 0) return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &BootTimeTimerSource::expired);
}

BootTimeTimerSource::~BootTimeTimerSource() {
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    if (m_fd >= 0) ::close(m_fd);
}

void BootTimeTimerSource::start(std::chrono::nanoseconds interval, std::function<void()> fire) {
    m_interval = interval;
    m_fire = std::move(fire);
    arm();
}

void BootTimeTimerSource::arm() {
    if (m_fd < 0) return;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(m_interval);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(secs.count());
    spec.it_value.tv_nsec = static_cast<long>((m_interval - secs).count());
    // An all-zero value would disarm a timerfd, so a zero interval becomes one nanosecond.
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    timerfd_settime(m_fd, 0, &spec, nullptr);
    m_notifier->setEnabled(true);
}

void BootTimeTimerSource::expired() {
    std::uint64_t count = 0;
    // The read also clears the descriptor's readiness; without it the notifier would keep firing.
    // A failed read on this non-blocking descriptor means there is no expiry to report.
    if (::read(m_fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return;
    // Re-armed before the call, so the next check comes one interval after this wake.
    arm();
    if (m_fire) m_fire();
}

}  // namespace marrowby
