// Labels and tooltips of plain text.
#pragma once

#include <QString>

class QColor;
class QFont;
class QLabel;
class QWidget;

namespace marrowby {

// Plain text always: a name from the service or a file is never read as markup.
[[nodiscard]] QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour,
                                QWidget* parent = nullptr);
// The same for a label of a subclass: `label`, made to show `text` so.
QLabel* textLabel(QLabel* label, const QString& text, const QFont& font, const QColor& colour);

// `text` for a place that reads Qt's automatic format (a tooltip, a message box's informative
// text), shown there as it is: a text Qt would take for markup comes back escaped in a
// paragraph, any other unchanged.
[[nodiscard]] QString literalText(const QString& text);

}  // namespace marrowby
