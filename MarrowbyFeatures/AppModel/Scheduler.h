// Delayed calls on the GUI thread, behind a seam so tests can run toast lifetimes and other
// timers on a manual clock.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <unordered_map>

class QTimer;

namespace marrowby {

class Scheduler {
public:
    // 0 never names a scheduled call.
    using Handle = std::uint64_t;

    virtual ~Scheduler() = default;

    // Runs `action` once on the GUI thread after `delay`.
    virtual Handle after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    // Drops a pending call; a handle that already ran, was cancelled or is 0 changes nothing.
    virtual void cancel(Handle handle) = 0;
};

// Single-shot QTimers owned by this object: pending calls die with it.
class TimerScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit TimerScheduler(QObject* parent = nullptr);

    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override;
    void cancel(Handle handle) override;

private:
    Handle m_next = 1;
    std::unordered_map<Handle, QTimer*> m_timers;
};

}  // namespace marrowby
