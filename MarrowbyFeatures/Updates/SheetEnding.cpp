/*
 * Finds the visible window-modal dialogs directly under each window and ends them until none is
 * left or one refuses.
 */
#include "MarrowbyFeatures/Updates/SheetEnding.h"

#include "MarrowbyFeatures/Updates/ForcedUpdateSheet.h"

#include <QDialog>
#include <QWidget>

namespace marrowby {

QDialog* attachedSheet(QWidget* window) {
    if (window == nullptr) return nullptr;
    for (auto* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        // An ended sheet can remain a child until its deferred deletion, so visibility tells it
        // from a live one.
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return dialog;
    }
    return nullptr;
}

int endAttachedSheets(const QList<QWidget*>& windows) {
    int ended = 0;
    for (QWidget* window : windows) {
        while (QDialog* sheet = attachedSheet(window)) {
            // Its reject() does nothing, so the general way would leave it up.
            if (auto* forced = qobject_cast<ForcedUpdateSheet*>(sheet))
                forced->end();
            else
                sheet->reject();
            // A sheet that refuses to end keeps this window; go on with the next.
            if (attachedSheet(window) == sheet) break;
            ++ended;
        }
    }
    return ended;
}

}  // namespace marrowby
