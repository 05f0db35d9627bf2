/*
 * An event filter, owned by the dialog it watches, reacts to the dialog's Hide event. It raises
 * and activates the parent's window at once, then checks again from a zero timer.
 */
#include "MarrowbyFeatures/Support/SheetFocus.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace marrowby {

namespace {

void activate(QWidget* window) {
    if (!window || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

class FocusReturn final : public QObject {
public:
    explicit FocusReturn(QDialog* sheet) : QObject(sheet) { sheet->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The answer is false on each path, so the dialog still gets its own Hide event. A dialog
        // without a parent has no window to go back to.
        if (event->type() != QEvent::Hide) return false;
        const auto* sheet = static_cast<QWidget*>(watched);
        QWidget* parent = sheet->parentWidget();
        if (!parent) return false;
        QPointer<QWidget> window = parent->window();
        activate(window);
        // The window system settles the sheet's end in a later turn and may move activation
        // then: ask again once it has.
        QTimer::singleShot(0, window.data(), [window] {
            // A modal dialog or popup opened meanwhile keeps the activation. The QPointer reads
            // null if the window was destroyed before the timer fired.
            if (window && QApplication::activeWindow() != window &&
                QApplication::activeModalWidget() == nullptr && !QApplication::activePopupWidget())
                activate(window);
        });
        return false;
    }
};

}  // namespace

void returnFocusWhenHidden(QDialog* sheet) {
    new FocusReturn(sheet);
}

}  // namespace marrowby
