#include "MarrowbyUI/Support/AlignedDraw.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace marrowby {

namespace {

bool whole(qreal value) {
    return std::abs(value - std::round(value)) < 1e-6;
}

// True when the image's pixels map one to one onto whole device pixels.
bool aligned(const QPainter& painter, const QPointF& topLeft, qreal imageDpr) {
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxTranslate) return false;
    if (imageDpr != 1) return false;
    const QPointF at = device.map(topLeft);
    return whole(at.x()) && whole(at.y());
}

template <typename Draw>
void drawUnfiltered(QPainter& painter, bool unfiltered, Draw draw) {
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (!unfiltered || !smooth) {
        draw();
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    draw();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

}  // namespace

void drawAligned(QPainter& painter, const QPointF& topLeft, const QImage& image) {
    drawUnfiltered(painter, aligned(painter, topLeft, image.devicePixelRatio()),
                   [&] { painter.drawImage(topLeft, image); });
}

void drawAligned(QPainter& painter, const QPointF& topLeft, const QPixmap& pixmap) {
    drawUnfiltered(painter, aligned(painter, topLeft, pixmap.devicePixelRatio()),
                   [&] { painter.drawPixmap(topLeft, pixmap); });
}

}  // namespace marrowby
