#include "MarrowbyUI/Support/AlignedDraw.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>

namespace marrowby {
namespace {

// A translucent picture with hard edges and soft alpha, where any filtering or rounding shows.
QImage picture(qreal dpr) {
    QImage image(37, 23, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int a = (x * 7 + y * 11) % 256;
            image.setPixel(x, y, qRgba(a * (x % 3) / 2, a * (y % 2), a / 3, a));
        }
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

QImage target(qreal dpr) {
    QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 40, 90));
    image.setDevicePixelRatio(dpr);
    return image;
}

// Aligned draws give exactly what the painter draws with the same state, whether the fast
// blend applies (whole pixels, no scale) or not.
TEST(AlignedDrawTest, DrawsExactlyWhatThePainterDraws) {
    struct Case {
        const char* name;
        QPointF at;
        QTransform transform;
        qreal opacity;
        qreal imageDpr;
        qreal targetDpr;
        QPainter::CompositionMode mode;
    };
    const Case cases[] = {
        {"whole pixels", {10, 7}, {}, 1, 1, 1, QPainter::CompositionMode_SourceOver},
        {"translated",
         {10, 7},
         QTransform::fromTranslate(13, 4),
         1,
         1,
         1,
         QPainter::CompositionMode_SourceOver},
        {"translucent", {10, 7}, {}, 0.4, 1, 1, QPainter::CompositionMode_SourceOver},
        {"half pixel", {10.5, 7.25}, {}, 1, 1, 1, QPainter::CompositionMode_SourceOver},
        {"scaled",
         {10, 7},
         QTransform::fromScale(1.5, 1.5),
         1,
         1,
         1,
         QPainter::CompositionMode_SourceOver},
        {"hi-dpi image", {10, 7}, {}, 1, 2, 1, QPainter::CompositionMode_SourceOver},
        {"hi-dpi target", {10, 7}, {}, 1, 2, 2, QPainter::CompositionMode_SourceOver},
        {"source-atop", {10, 7}, {}, 1, 1, 1, QPainter::CompositionMode_SourceAtop},
    };
    for (const Case& c : cases) {
        for (const bool pixmap : {false, true}) {
            const QImage source = picture(c.imageDpr);
            const auto draw = [&](const std::function<void(QPainter&)>& how) {
                QImage out = target(c.targetDpr);
                QPainter painter(&out);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                painter.setTransform(c.transform);
                painter.setOpacity(c.opacity);
                painter.setCompositionMode(c.mode);
                how(painter);
                EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
                return out;
            };
            const QImage expected = draw([&](QPainter& p) {
                if (pixmap) {
                    p.drawPixmap(c.at, QPixmap::fromImage(source));
                } else {
                    p.drawImage(c.at, source);
                }
            });
            const QImage actual = draw([&](QPainter& p) {
                if (pixmap) {
                    drawAligned(p, c.at, QPixmap::fromImage(source));
                } else {
                    drawAligned(p, c.at, source);
                }
            });
            EXPECT_EQ(actual, expected) << c.name << (pixmap ? " (pixmap)" : " (image)");
        }
    }
}

}  // namespace
}  // namespace marrowby
