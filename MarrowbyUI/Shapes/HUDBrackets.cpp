#include "MarrowbyUI/Shapes/HUDBrackets.h"

namespace marrowby {

QPainterPath HUDBrackets::path(const QRectF& rect) const {
    QPainterPath path;
    path.moveTo(rect.right() - length, rect.top());
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.top() + length);
    path.moveTo(rect.left(), rect.bottom() - length);
    path.lineTo(rect.left(), rect.bottom());
    path.lineTo(rect.left() + length, rect.bottom());
    return path;
}

}  // namespace marrowby
