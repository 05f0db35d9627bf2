#include "MarrowbyUI/Components/GlassButtonStyle.h"

#include "MarrowbyUI/Theme/Theme.h"

namespace marrowby {

GlassButtonStyle::GlassButtonStyle(const QString& text, QWidget* parent)
    : ChromeButton(text, padding, glowRadius, &GlassButtonStyle::lookFor, parent) {}

ChromeButton::Look GlassButtonStyle::lookFor(bool enabled, bool hover) {
    const QColor clear(Qt::transparent);
    if (!enabled) {
        QColor outline = Theme::tertiary();
        outline.setAlphaF(0.6f);
        return {Theme::tertiary(), clear, outline, clear};
    }
    QColor fill = clear;
    if (hover) {
        fill = Theme::accent();
        fill.setAlphaF(0.12f);
    }
    return {Theme::accent(), fill, Theme::accent(), Theme::accent()};
}

}  // namespace marrowby
