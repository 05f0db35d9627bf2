#include "MarrowbyUI/Shapes/CutCornerShape.h"

#include <algorithm>

namespace marrowby {

qreal CutCornerShape::effectiveCut(const QRectF& rect) const {
    return std::min({cut, rect.width() / 3, rect.height() / 3});
}

QPainterPath CutCornerShape::path(const QRectF& rect) const {
    const qreal c = effectiveCut(rect);
    QPainterPath path;
    path.moveTo(rect.left() + c, rect.top());
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.bottom() - c);
    path.lineTo(rect.right() - c, rect.bottom());
    path.lineTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + c);
    path.closeSubpath();
    return path;
}

}  // namespace marrowby
