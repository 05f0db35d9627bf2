#include "MarrowbyUI/Components/TagButtonStyle.h"

#include "MarrowbyUI/Theme/Theme.h"

namespace marrowby {

TagButtonStyle::TagButtonStyle(const QString& text, QWidget* parent)
    : ChromeButton(text, padding, glowRadius, &TagButtonStyle::lookFor, parent) {}

ChromeButton::Look TagButtonStyle::lookFor(bool enabled, bool hover) {
    if (!enabled) return {Theme::tertiary(), Theme::raised(), QColor(), QColor(Qt::transparent)};
    static const QColor hovered = Theme::rgb(0xFFF07A);
    return {Theme::tagInk(), hover ? hovered : Theme::tag(), QColor(), Theme::tag()};
}

}  // namespace marrowby
