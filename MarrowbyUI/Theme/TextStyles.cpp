#include "MarrowbyUI/Theme/TextStyles.h"

namespace marrowby {

qreal TextStyles::size(TextStyle style) {
    switch (style) {
        case TextStyle::largeTitle:
            return 26;
        case TextStyle::title:
            return 22;
        case TextStyle::title2:
            return 17;
        case TextStyle::title3:
            return 15;
        case TextStyle::headline:
        case TextStyle::body:
            return 13;
        case TextStyle::callout:
            return 12;
        case TextStyle::subheadline:
            return 11;
        case TextStyle::footnote:
        case TextStyle::caption:
        case TextStyle::caption2:
            return 10;
    }
    return 13;
}

QFont TextStyles::font(TextStyle style, FontWeight weight) {
    return Theme::display(size(style), weight);
}

QFont TextStyles::figures(TextStyle style, FontWeight weight) {
    return Theme::mono(size(style), weight);
}

}  // namespace marrowby
