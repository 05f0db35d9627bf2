// Tells assistive technology of each toast once, whatever the number of windows showing it.
#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>

class QAccessibleEvent;

namespace marrowby {

class ToastCenter;

// One per toast center (in practice one per process), made by the first overlay or by the
// application. On each show it sends the event from the toast's strip in the active hosting
// window, else in any visible one: ObjectShow for a new toast; NameChanged, then ObjectShow for
// one updated in place. Nothing is sent while no window shows the toast.
class ToastAnnouncer final : public QObject {
    Q_OBJECT

public:
    // The center's announcer, made on first use as the center's child.
    static ToastAnnouncer* install(ToastCenter* center);

    // Where events go; QAccessible::updateAccessibility unless a test records them (Qt hands
    // events to its update handler only while a screen reader is active).
    using Sink = void (*)(QAccessibleEvent* event);
    static void setSink(Sink sink);

private:
    explicit ToastAnnouncer(ToastCenter* center);
    void announce(const QString& text);

    ToastCenter* m_center;
    QSet<QUuid> m_seen;
};

}  // namespace marrowby
