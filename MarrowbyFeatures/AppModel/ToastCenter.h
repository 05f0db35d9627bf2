// The transient messages of the application: at most two listed, each gone after a few seconds
// unless the pointer rests on it, optionally with an Undo action.
#pragma once

#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/AppModel/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marrowby {

// GUI thread only. Timer calls hold the center weakly: a call that outlives it does nothing.
class ToastCenter final : public QObject {
    Q_OBJECT
public:
    struct Toast {
        QUuid id;
        QString text;
        bool warn = false;
        // A later show() with an equal key rewrites this toast instead of adding one.
        std::optional<QString> key;
        bool hasUndo = false;
        std::chrono::system_clock::time_point shownAt;

        // An update in place always takes a new shownAt, so it always counts as a change.
        bool operator==(const Toast& other) const;
    };

    static constexpr std::size_t maxListed = 2;
    static constexpr std::chrono::seconds lifetime{5}, undoLifetime{10};

    // clock: wall time for shownAt (default the system clock); scheduler: lifetimes (default a
    // TimerScheduler child of the center, so pending timers die with it). An injected scheduler
    // is not owned and must outlive the center.
    explicit ToastCenter(std::shared_ptr<const Clock> clock = nullptr,
                         Scheduler* scheduler = nullptr, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<Toast>& items() const { return m_items; }
    // Whether the pointer is over the toast, as last told through hold().
    [[nodiscard]] bool isHeld(const QUuid& id) const { return m_held.contains(id); }

    // The id of the toast posted or updated, so its poster can withdraw it.
    QUuid show(const QString& text, bool warn = false, std::optional<QString> key = std::nullopt,
               std::function<void()> undo = {});
    void dismiss(const QUuid& id);
    // Dismisses every toast that offers Undo.
    void dismissUndoable();
    // Dismisses first, so a toast that the action posts is a fresh one.
    void undo(const QUuid& id);
    void hold(const QUuid& id, bool pointerOver);

signals:
    void itemsChanged();
    void announced(const QString& text);

private:
    // Removes the toast and its bookkeeping; true when it was listed. The id is a copy: callers
    // pass ids of listed toasts, which the removal overwrites.
    bool remove(QUuid id);
    void scheduleDismiss(const Toast& toast);

    std::shared_ptr<const Clock> m_clock;
    Scheduler* m_scheduler;
    std::vector<Toast> m_items;
    QHash<QUuid, std::function<void()>> m_undos;
    QHash<QUuid, Scheduler::Handle> m_timers;
    QSet<QUuid> m_held;
};

}  // namespace marrowby
