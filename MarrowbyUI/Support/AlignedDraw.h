// Images drawn onto whole device pixels without a scale.
#pragma once

class QImage;
class QPainter;
class QPixmap;
class QPointF;

namespace marrowby {

// Draws like QPainter::drawImage / drawPixmap. Where the image lands on whole device pixels
// unscaled, smooth filtering changes nothing, so it is left off: the raster engine then blends
// the rows directly instead of through its generic texture fill, which is several times slower.
void drawAligned(QPainter& painter, const QPointF& topLeft, const QImage& image);
void drawAligned(QPainter& painter, const QPointF& topLeft, const QPixmap& pixmap);

}  // namespace marrowby
