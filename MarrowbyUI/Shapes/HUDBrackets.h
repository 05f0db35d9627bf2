// Two open corner brackets, on the corners that CutCornerShape leaves square.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace marrowby {

struct HUDBrackets {
    // Length of each arm; not clamped, so long arms run past the middle.
    qreal length = 0;

    // Two open polylines, meant to be stroked.
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};

}  // namespace marrowby
