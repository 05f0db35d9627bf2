// The named text styles of the pages (caption, footnote, title 2 …) and their sizes, in one table
// that every page reads.
#pragma once

#include "MarrowbyUI/Theme/Theme.h"

namespace marrowby {

enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

class TextStyles final {
public:
    TextStyles() = delete;

    // The style's size in logical pixels, before the theme's floor.
    [[nodiscard]] static qreal size(TextStyle style);
    // The application face in the style (never below Theme::textFloor).
    [[nodiscard]] static QFont font(TextStyle style, FontWeight weight = FontWeight::regular);
    // The system monospace in the style, for figures that change in place.
    [[nodiscard]] static QFont figures(TextStyle style, FontWeight weight = FontWeight::regular);
};

}  // namespace marrowby
