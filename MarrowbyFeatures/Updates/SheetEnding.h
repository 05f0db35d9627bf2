// Ends the sheets (window-modal dialogs) attached to windows, as a relaunch would need.
#pragma once

#include <QList>

class QDialog;
class QWidget;

namespace marrowby {

// The first shown window-modal dialog of `window`; null when it has none.
[[nodiscard]] QDialog* attachedSheet(QWidget* window);

// For each window in order, ends its attached sheets one after another; a sheet that stays
// attached after its end moves the walk on to the next window. The forced-update sheet ends
// through its own end, past its guard. Returns how many sheets ended.
int endAttachedSheets(const QList<QWidget*>& windows);

}  // namespace marrowby
