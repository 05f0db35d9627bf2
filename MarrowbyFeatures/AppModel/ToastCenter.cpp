/*
 * Keeps a short list of messages, oldest first, with side tables by id for Undo actions, dismissal
 * timers and hover state. Every way out of the list passes through remove(), which clears all the
 * tables together, while the public methods emit itemsChanged() afterwards. Timers are restarted
 * rather than paused: a new text or the pointer leaving gives a toast its full lifetime again.
 */
#include "MarrowbyFeatures/AppModel/ToastCenter.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace marrowby {

bool ToastCenter::Toast::operator==(const Toast& other) const {
    return id == other.id && text == other.text && shownAt == other.shownAt;
}

ToastCenter::ToastCenter(std::shared_ptr<const Clock> clock, Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : Clock::system()),
      m_scheduler(scheduler ? scheduler : new TimerScheduler(this)) {}

QUuid ToastCenter::show(const QString& text, bool warn, std::optional<QString> key,
                        std::function<void()> undo) {
    const bool hasUndo = static_cast<bool>(undo);
    if (key) {
        // A toast posted without a key holds nullopt and so never matches here.
        auto it = std::find_if(m_items.begin(), m_items.end(),
                               [&](const Toast& toast) { return toast.key == *key; });
        if (it != m_items.end()) {
            // Id, key and place stay; the rest is the new call's.
            it->text = text;
            it->warn = warn;
            it->hasUndo = hasUndo;
            it->shownAt = m_clock->wallNow();
            if (hasUndo) {
                m_undos.insert(it->id, std::move(undo));
            } else {
                // Without this an earlier call's action would stay behind a toast that no longer
                // offers it, and dismissUndoable() would still dismiss that toast.
                m_undos.remove(it->id);
            }
            scheduleDismiss(*it);
            emit itemsChanged();
            emit announced(text);
            return it->id;
        }
    }

    Toast toast{QUuid::createUuid(), text, warn, std::move(key), hasUndo, m_clock->wallNow()};
    // The list gets a copy; the local toast stays valid for the lines below while trimming shifts
    // the vector. With two listed, the third makes the size 3 and the front one goes.
    m_items.push_back(toast);
    if (hasUndo) m_undos.insert(toast.id, std::move(undo));
    // The oldest goes whatever its state, held or with an Undo that is then never run.
    while (m_items.size() > maxListed) remove(m_items.front().id);
    scheduleDismiss(toast);
    emit itemsChanged();
    emit announced(text);
    return toast.id;
}

void ToastCenter::dismiss(const QUuid& id) {
    if (remove(id)) emit itemsChanged();
}

void ToastCenter::dismissUndoable() {
    bool removed = false;
    // keys() returns a separate list, so remove() may edit m_undos during the loop. remove()
    // stands left of the || so that it runs for every id, even once removed is true.
    for (const QUuid& id : m_undos.keys()) removed = remove(id) || removed;
    if (removed) emit itemsChanged();
}

void ToastCenter::undo(const QUuid& id) {
    // Taken out before dismiss(), which would otherwise destroy the action with the toast. An
    // unknown id, or a second call for the same one, yields an empty function and runs nothing.
    std::function<void()> action = m_undos.take(id);
    dismiss(id);
    if (action) action();
}

void ToastCenter::hold(const QUuid& id, bool pointerOver) {
    if (pointerOver) {
        m_held.insert(id);
        // The stale handle stays until replaced or dismissed; cancelling it again is harmless.
        if (auto it = m_timers.constFind(id); it != m_timers.constEnd()) m_scheduler->cancel(*it);
        return;
    }
    m_held.remove(id);
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [&](const Toast& toast) { return toast.id == id; });
    // Leaving a toast starts the whole delay anew: one hovered after 4 of its 5 seconds stays 5
    // more.
    if (it != m_items.end()) scheduleDismiss(*it);
}

bool ToastCenter::remove(QUuid id) {
    const auto removed = std::erase_if(m_items, [&](const Toast& toast) { return toast.id == id; });
    m_undos.remove(id);
    if (auto it = m_timers.constFind(id); it != m_timers.constEnd()) {
        m_scheduler->cancel(*it);
        m_timers.erase(it);
    }
    m_held.remove(id);
    return removed > 0;
}

void ToastCenter::scheduleDismiss(const Toast& toast) {
    if (auto it = m_timers.constFind(toast.id); it != m_timers.constEnd()) {
        m_scheduler->cancel(*it);
    }
    const std::chrono::milliseconds delay = toast.hasUndo ? undoLifetime : lifetime;
    m_timers.insert(toast.id, m_scheduler->after(delay, [self = QPointer(this), id = toast.id] {
        // A keyed show() can start a timer while the pointer rests on the toast. Its firing is
        // ignored here, and hold(id, false) later starts another.
        if (!self || self->m_held.contains(id)) return;
        self->dismiss(id);
    }));
}

}  // namespace marrowby
