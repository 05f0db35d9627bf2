#include "MarrowbyUI/Prices/TagShape.h"

namespace marrowby {

QPainterPath TagShape::path(const QRectF& rect) const {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const qreal midY = rect.center().y();
    path.moveTo(rect.left() + notch, rect.top());
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.bottom());
    path.lineTo(rect.left() + notch, rect.bottom());
    path.lineTo(rect.left(), midY);
    path.closeSubpath();
    path.addEllipse(QPointF(rect.left() + holeX, midY), holeRadius, holeRadius);
    return path;
}

}  // namespace marrowby
