// The price tag's outline: a rectangle whose left end is a point, with a punched hole.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace marrowby {

struct TagShape {
    qreal notch = 0;       // how far the point reaches into the rectangle from the left edge
    qreal holeX = 0;       // the hole's centre, from the left edge
    qreal holeRadius = 0;  // on the horizontal middle line

    // The outline and the hole as two closed subpaths, with the odd-even fill rule: filled, the
    // hole stays empty and shows what lies behind.
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};

}  // namespace marrowby
