/*
 * Sets up a NeonLabel with the caption's fixed font and colours, so that callers pass only the
 * text.
 */
#include "MarrowbyFeatures/Components/FieldLabel.h"

#include "MarrowbyUI/Theme/Theme.h"

namespace marrowby {

namespace {

QFont captionFont() {
    QFont font = Theme::mono(12, FontWeight::semibold);
    // AbsoluteSpacing makes the 1 a pixel added between letters; PercentageSpacing would read it
    // as one per cent.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

}  // namespace

FieldLabel::FieldLabel(const QString& text, QWidget* parent)
    : NeonLabel(text, captionFont(), Theme::tertiary(), QColor(Qt::transparent), 0, parent) {
    setUppercase(true);
    setHeading(true);
}

}  // namespace marrowby
