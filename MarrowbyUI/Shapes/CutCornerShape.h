// A rectangle with its top-left and bottom-right corners cut at 45 degrees.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace marrowby {

struct CutCornerShape {
    // Length of each cut along the edges; never more than a third of either side.
    qreal cut = 0;

    [[nodiscard]] qreal effectiveCut(const QRectF& rect) const;
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};

}  // namespace marrowby
