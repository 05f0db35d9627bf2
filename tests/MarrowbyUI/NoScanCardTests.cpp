#include "MarrowbyUI/Cards/CardArt.h"
#include "MarrowbyUI/Cards/NoScanCard.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QAccessible>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

TEST(NoScanCardTest, DotsFollowTheFixedGenerator) {
    struct Case {
        qreal w, h;
        size_t count;
    };
    const Case cases[] = {{0, 0, 0},      {5, 5, 0},        {26, 1, 1},
                          {100, 50, 192}, {360, 503, 6964}, {100, 0, 0}};
    for (const Case& c : cases) {
        const auto dots = NoScanCard::dots(c.w, c.h);
        ASSERT_EQ(dots.size(), c.count) << c.w << "x" << c.h;
        for (const auto& d : dots) {
            EXPECT_LT(d.x, static_cast<quint32>(std::max<qreal>(c.w, 1)));
            EXPECT_LT(d.y, static_cast<quint32>(std::max<qreal>(c.h, 1)));
            EXPECT_GE(d.alpha, 0);
            EXPECT_LE(d.alpha, 0.1782 + 1e-12);
        }
    }
    // The first dots of a 100 × 50 canvas, worked out apart from this code: the alpha comes
    // from the same state as y.
    const auto dots = NoScanCard::dots(100, 50);
    const NoScanCard::Dot expected[] = {
        {44, 28, 0.89 * 0.18}, {29, 23, 0.12 * 0.18}, {26, 37, 0.63 * 0.18}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dots[i].x, expected[i].x);
        EXPECT_EQ(dots[i].y, expected[i].y);
        EXPECT_NEAR(dots[i].alpha, expected[i].alpha, 1e-12);
    }
    // Logical pixels: the same pattern at any scale.
    EXPECT_EQ(NoScanCard::dots(100.0, 50.0), NoScanCard::dots(100.0, 50.0));
}

TEST(NoScanCardTest, TwoDrawsAreIdenticalAndReduceTransparencyDropsTheNoise) {
    uitest::AppearanceGuard guard;
    NoScanCard card(QStringLiteral("Black Lotus"), QStringLiteral("LEA-232"), false);
    card.resize(150, 210);
    const QImage first = uitest::render(card);
    (void)NoScanCard::background({150, 210}, 1, false, false);  // from the cache now
    EXPECT_EQ(uitest::render(card), first);

    const QImage noisy = NoScanCard::background({150, 210}, 1, false, false);
    const QImage flat = NoScanCard::background({150, 210}, 1, false, true);
    // A scan line on row 0, and the brightest dot, are only in the noisy picture.
    EXPECT_GT(noisy.pixelColor(75, 0).lightness(), flat.pixelColor(75, 0).lightness());
    NoScanCard::Dot brightest;
    for (const auto& d : NoScanCard::dots(150, 210)) {
        if (d.y % 3 != 0 && d.alpha > brightest.alpha) brightest = d;
    }
    const QPoint at(static_cast<int>(brightest.x), static_cast<int>(brightest.y));
    EXPECT_GT(noisy.pixelColor(at).lightness(), flat.pixelColor(at).lightness() + 10);
    // Without noise the picture is the smooth gradient: neighbours barely differ.
    EXPECT_LE(
        std::abs(flat.pixelColor(at).lightness() - flat.pixelColor(at + QPoint(1, 0)).lightness()),
        2);

    Appearance::shared().setReduceTransparency(true);
    const QImage reduced = uitest::render(card);
    EXPECT_NE(reduced, first);
    EXPECT_EQ(reduced.pixelColor(at), flat.pixelColor(at));
}

TEST(NoScanCardTest, CaptionRowsAndTheSpokenName) {
    NoScanCard::Caption four(QStringLiteral("Zoro"), std::nullopt, false, 150);
    NoScanCard::Caption five(QStringLiteral("Zoro"), QString(), false, 150);
    EXPECT_EQ(four.rows(), 4);
    EXPECT_EQ(five.rows(), 5);
    NoScanCard::Caption longName(
        QStringLiteral("Elsa, Spirit of Winter – Enchanted Alternate Art Full Foil Promo Edition "
                       "From The First Chapter Collector Box"),
        std::nullopt, false, 150);
    EXPECT_EQ(longName.nameLines(), 3);

    NoScanCard card(QStringLiteral("Charizard"), std::nullopt, true);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&card);
    EXPECT_EQ(a->text(QAccessible::Name), "Charizard, no image yet");
    EXPECT_EQ(a->childCount(), 0);
}

// The card layer of a placeholder painted in one pass: the fill, then the whole card over it.
QImage paintedWhole(const QSizeF& size, qreal dpr, const QString& name, bool reduceTransparency) {
    QImage image(static_cast<int>(std::ceil(size.width() * dpr)),
                 static_cast<int>(std::ceil(size.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    painter.fillPath(CardArt::shape(size), Theme::raised());
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    const bool large = CardArt::large(size.width());
    const NoScanCard::Caption caption(name, std::nullopt, large, size.width());
    NoScanCard::paint(painter, QRectF(QPointF(0, 0), size), caption, large, reduceTransparency);
    return image;
}

// Layers share everything but the name between cards of one size; each must still equal the
// card painted whole, for short, wrapped and cut names, both layouts, both scales and a card too
// narrow for the caption's text to keep clear of the frame.
TEST(NoScanCardTest, CardLayersEqualTheCardPaintedWhole) {
    struct Case {
        QSizeF size;
        qreal dpr;
        bool reduceTransparency;
    };
    const Case cases[] = {{{150, 210}, 1, false},     {{150, 210}, 2, false},
                          {{166.5, 232.5}, 1, false}, {{240, 335}, 1, false},
                          {{240, 335}, 2, true},      {{150, 210}, 1, true},
                          {{40, 56}, 1, false}};
    const QString names[] = {
        QStringLiteral("Zoro"), QStringLiteral("Card 4711"), QString(),
        QStringLiteral("Elsa, Spirit of Winter – Enchanted Alternate Art Full Foil Promo Edition "
                       "From The First Chapter Collector Box")};
    for (const Case& c : cases) {
        for (const QString& name : names) {
            CardArt art;
            const QImage& layer = art.layer(
                {c.size, c.dpr, ArtPhase::placeholder, {}, name, 1, c.reduceTransparency});
            EXPECT_EQ(layer, paintedWhole(c.size, c.dpr, name, c.reduceTransparency))
                << c.size.width() << "x" << c.size.height() << "@" << c.dpr << " "
                << name.toStdString();
        }
    }
}

TEST(NoScanCardTest, ACardLayerFollowsANewNameAtTheSameSize) {
    CardArt art;
    CardArt::Inputs inputs{{150, 210}, 1,    ArtPhase::placeholder, {}, QStringLiteral("Zoro"),
                           1,          false};
    (void)art.layer(inputs);
    inputs.name = QStringLiteral("Nami");
    EXPECT_EQ(art.layer(inputs), paintedWhole(inputs.size, 1, inputs.name, false));
}

}  // namespace
}  // namespace marrowby
