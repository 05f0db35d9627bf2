/*
 * Turns the toast center's announcements into accessibility events. Each announcement is matched
 * to a listed toast by its text, the ids seen so far tell a new toast from an updated one, and the
 * event is sent from the strip of one overlay only. The overlays need to have made their strips by
 * then, since a toast without a visible strip is passed over.
 */
#include "MarrowbyFeatures/Toasts/ToastAnnouncer.h"

#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"
#include "MarrowbyFeatures/Toasts/ToastStrip.h"

#include <QAccessible>

namespace marrowby {

namespace {

ToastAnnouncer::Sink& sink() {
    static ToastAnnouncer::Sink current = &QAccessible::updateAccessibility;
    return current;
}

}  // namespace

ToastAnnouncer* ToastAnnouncer::install(ToastCenter* center) {
    if (auto* existing =
            center->findChild<ToastAnnouncer*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new ToastAnnouncer(center);
}

void ToastAnnouncer::setSink(Sink sink_) {
    sink() = sink_ ? sink_ : &QAccessible::updateAccessibility;
}

ToastAnnouncer::ToastAnnouncer(ToastCenter* center) : QObject(center), m_center(center) {
    // Toasts listed before the announcer existed count as seen, so a later announcement of one is
    // treated as an update.
    for (const auto& toast : center->items()) m_seen.insert(toast.id);
    connect(center, &ToastCenter::announced, this, &ToastAnnouncer::announce);
}

void ToastAnnouncer::announce(const QString& text) {
    // The signal carries the text only: a new toast is the listed one not announced before;
    // else the text belongs to the toast just updated in place (the newest with that text).
    const ToastCenter::Toast* found = nullptr;
    bool isNew = false;
    for (const auto& toast : m_center->items()) {
        if (toast.text != text) continue;
        if (!m_seen.contains(toast.id)) {
            found = &toast;
            // Once an unseen toast is found, seen ones with the same text can no longer replace
            // it, however recently they were shown.
            isNew = true;
        } else if (!isNew && (!found || toast.shownAt >= found->shownAt)) {
            found = &toast;
        }
    }
    QSet<QUuid> listed;
    for (const auto& toast : m_center->items()) listed.insert(toast.id);
    // The set is replaced, not added to, so ids of toasts no longer listed drop out. This comes
    // before the early returns, so a toast that no window shows still counts as seen.
    m_seen = std::move(listed);
    if (!found) return;

    ToastStrip* from = nullptr;
    for (ToastOverlay* overlay : ToastOverlay::overlays(m_center)) {
        ToastStrip* strip = overlay->strip(found->id);
        if (!strip || !overlay->isVisible()) continue;
        if (overlay->window()->isActiveWindow()) {
            from = strip;
            break;
        }
        if (!from) from = strip;
    }
    if (!from) return;

    if (!isNew) {
        QAccessibleEvent renamed(from, QAccessible::NameChanged);
        sink()(&renamed);
    }
    QAccessibleEvent shown(from, QAccessible::ObjectShow);
    sink()(&shown);
}

}  // namespace marrowby
