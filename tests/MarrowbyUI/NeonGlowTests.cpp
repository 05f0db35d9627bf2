#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace marrowby {
namespace {

using uitest::AppearanceGuard;

TEST(NeonGlowBlurTest, SpreadsSymmetricallyAndKeepsTheMass) {
    constexpr int side = 61;
    std::vector<quint8> plane(side * side, 0);
    for (int y = 25; y < 36; ++y) {
        for (int x = 25; x < 36; ++x) plane[y * side + x] = 255;
    }
    const long before = std::accumulate(plane.begin(), plane.end(), 0L);
    NeonGlow::blur(plane.data(), side, side, 4);
    const long after = std::accumulate(plane.begin(), plane.end(), 0L);
    EXPECT_NEAR(after, before, before * 0.02);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            EXPECT_EQ(plane[y * side + x], plane[(side - 1 - y) * side + (side - 1 - x)]);
            EXPECT_NEAR(plane[y * side + x], plane[x * side + y], 1);
        }
    }
    // Falls off from the centre and reaches past the block, but not to the border.
    EXPECT_GT(plane[30 * side + 30], plane[30 * side + 20]);
    EXPECT_GT(plane[30 * side + 20], 0);
    EXPECT_EQ(plane[30 * side + 2], 0);
}

// A 20 px white square at (40, 40) in a clear 100 px image, with its glow.
QImage glowingSquare(const QString& key, const QColor& colour, qreal radius) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    NeonGlow::draw(painter, QPointF(40, 40),
                   {key, QSizeF(20, 20), colour, NeonGlow::layers(radius), 1},
                   [](QPainter& p) { p.fillRect(QRectF(0, 0, 20, 20), Qt::white); });
    return image;
}

TEST(NeonGlowTest, GlowsInItsColourUnlessClearOrIncreasedContrast) {
    AppearanceGuard guard;
    const QImage glowing = glowingSquare(QStringLiteral("probe-square"), Theme::magenta(), 8);
    const QColor beside = glowing.pixelColor(38, 50);
    EXPECT_GT(beside.alpha(), 30);
    EXPECT_GT(beside.red(), beside.green());
    EXPECT_EQ(glowing.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_EQ(glowing.pixelColor(2, 2).alpha(), 0);

    const QImage clear = glowingSquare(QStringLiteral("probe-square"), QColor(Qt::transparent), 8);
    EXPECT_EQ(clear.pixelColor(38, 50).alpha(), 0);
    EXPECT_EQ(clear.pixelColor(50, 50), QColor(Qt::white));

    Appearance::shared().setIncreasedContrast(true);
    const QImage contrast = glowingSquare(QStringLiteral("probe-square"), Theme::magenta(), 8);
    EXPECT_EQ(contrast.pixelColor(38, 50).alpha(), 0);
    EXPECT_EQ(contrast.pixelColor(50, 50), QColor(Qt::white));
}

TEST(NeonGlowTest, BlursOncePerKeySizeScaleColourAndRadius) {
    const QString key = QStringLiteral("probe-cache");
    const auto blurs = [&](const QColor& colour, qreal radius, qreal dpr) {
        const quint64 before = NeonGlow::misses();
        QImage image(QSize(100, 100) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        QPainter painter(&image);
        const NeonGlow::Request request{key, QSizeF(20, 20), colour, NeonGlow::layers(radius),
                                        painter.device()->devicePixelRatioF()};
        NeonGlow::draw(painter, QPointF(40, 40), request,
                       [](QPainter& p) { p.fillRect(QRectF(0, 0, 20, 20), Qt::white); });
        return NeonGlow::misses() - before;
    };
    EXPECT_EQ(blurs(Theme::accent(), 6, 1), 1u);
    EXPECT_EQ(blurs(Theme::accent(), 6, 1), 0u);
    EXPECT_EQ(blurs(Theme::accent(), 6, 2), 1u);
    EXPECT_EQ(blurs(Theme::accent(), 6, 2), 0u);
    EXPECT_EQ(blurs(Theme::magenta(), 6, 1), 1u);
    EXPECT_EQ(blurs(Theme::accent(), 10, 1), 1u);
    EXPECT_EQ(blurs(Theme::accent(), 6, 1), 0u);
}

TEST(NeonGlowTest, TheCompositeIsMadeAtTheDeviceScale) {
    const NeonGlow::Request request{QStringLiteral("probe-scale"), QSizeF(30, 10), Theme::accent(),
                                    NeonGlow::layers(6), 2};
    const QPixmap pixmap = NeonGlow::composite(
        request, [](QPainter& p) { p.fillRect(QRectF(0, 0, 30, 10), Qt::white); });
    const int pad = NeonGlow::padding(request.layers, 2);
    EXPECT_GE(pad, 6);
    EXPECT_EQ(pixmap.devicePixelRatio(), 2);
    EXPECT_EQ(pixmap.size(), QSize(30 + 2 * pad, 10 + 2 * pad) * 2);
}

TEST(NeonGlowTest, AGlowingLabelKeepsItsGlowInsideItsGeometry) {
    NeonLabel label(QStringLiteral("GLOW"), Theme::display(30, FontWeight::bold), Theme::text(),
                    Theme::magenta(), 14);
    const QImage image = uitest::render(label);
    ASSERT_EQ(image.size(), label.sizeHint());
    EXPECT_EQ(label.contentRect(), label.rect().marginsRemoved(QMargins(14, 14, 14, 14)));
    // The glow shows between the text and the edge...
    const QRect text = label.textRect();
    const QColor beside = image.pixelColor(text.left() - 3, text.center().y());
    EXPECT_FALSE(uitest::near(beside, Theme::canvas(), 8)) << beside.name().toStdString();
    // ...and has faded out before the edge, so nothing is cut off.
    for (int x = 0; x < image.width(); ++x) {
        for (const int y : {0, image.height() - 1}) {
            EXPECT_TRUE(uitest::near(image.pixelColor(x, y), Theme::canvas(), 4)) << x << "," << y;
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        for (const int x : {0, image.width() - 1}) {
            EXPECT_TRUE(uitest::near(image.pixelColor(x, y), Theme::canvas(), 4)) << x << "," << y;
        }
    }
}

TEST(NeonGlowTest, RepaintingAnUnchangedLabelDoesNoBlur) {
    NeonLabel label(QStringLiteral("Steady"), Theme::display(20, FontWeight::bold), Theme::text(),
                    Theme::accent(), 10);
    (void)uitest::render(label);
    const quint64 before = NeonGlow::misses();
    for (int i = 0; i < 3; ++i) (void)uitest::render(label);
    EXPECT_EQ(NeonGlow::misses(), before);
    label.setText(QStringLiteral("Changed"));
    (void)uitest::render(label);
    EXPECT_EQ(NeonGlow::misses(), before + 1);
}

}  // namespace
}  // namespace marrowby
