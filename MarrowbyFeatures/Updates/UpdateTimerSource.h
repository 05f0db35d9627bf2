// The source of the periodic re-check. The real one counts on the boot-time clock, which keeps
// running while the computer sleeps; tests fire a manual one.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace marrowby {

class UpdateTimerSource {
public:
    virtual ~UpdateTimerSource() = default;
    // Calls `fire` `interval` after the start, then `interval` after each previous call.
    virtual void start(std::chrono::nanoseconds interval, std::function<void()> fire) = 0;
};

// A one-shot CLOCK_BOOTTIME timerfd, re-armed after each expiry.
class BootTimeTimerSource final : public QObject, public UpdateTimerSource {
    Q_OBJECT
public:
    explicit BootTimeTimerSource(QObject* parent = nullptr);
    ~BootTimeTimerSource() override;

    // False when the kernel refused the timer.
    bool isValid() const { return m_fd >= 0; }
    void start(std::chrono::nanoseconds interval, std::function<void()> fire) override;

private:
    void arm();
    void expired();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::chrono::nanoseconds m_interval{0};
    std::function<void()> m_fire;
};

}  // namespace marrowby
