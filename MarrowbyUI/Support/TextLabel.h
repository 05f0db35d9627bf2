// Labels of plain text in one font and colour.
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

}  // namespace marrowby
