#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using uitest::AppearanceGuard;

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

TEST(NightBackgroundTest, GlowsAndLinesUnlessReduceTransparency) {
    AppearanceGuard guard;
    NightBackground background;
    background.resize(640, 400);
    const QImage rich = uitest::render(background);
    EXPECT_GT(distinctColours(rich), 50);
    // Magenta glow at the top right, cyan at the left, violet at the bottom.
    const QColor topRight = rich.pixelColor(630, 10);
    EXPECT_GT(topRight.red(), Theme::canvas().red() + 10);
    const QColor left = rich.pixelColor(2, 100);
    EXPECT_GT(left.green(), Theme::canvas().green() + 5);
    // A scan line at y = 0, 3, 6 ... is lighter than the row below it.
    EXPECT_GT(rich.pixelColor(320, 201).lightness(), rich.pixelColor(320, 202).lightness());

    Appearance::shared().setReduceTransparency(true);
    const QImage flat = uitest::render(background);
    EXPECT_EQ(distinctColours(flat), 1);
    EXPECT_EQ(flat.pixelColor(100, 100), Theme::canvas());
}

TEST(NightBackgroundTest, ANewSizeIsPaintedAtOnceAndItsPictureFollowsFromThePool) {
    AppearanceGuard guard;
    NightBackground background;
    background.resize(640, 400);
    background.show();
    const QImage direct = uitest::render(background);
    EXPECT_FALSE(background.isPictureCached());
    // A resize while the picture is being made: the picture kept is the new size's.
    background.resize(700, 400);
    const QImage wider = uitest::render(background);
    ASSERT_TRUE(QTest::qWaitFor([&] { return background.isPictureCached(); }));
    EXPECT_EQ(uitest::render(background), wider);

    // The direct paint and the cached picture agree.
    background.resize(640, 400);
    EXPECT_FALSE(background.isPictureCached());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        (void)uitest::render(background);
        return background.isPictureCached();
    }));
    EXPECT_EQ(uitest::render(background), direct);
}

TEST(NightBackgroundTest, GlowsAreCirclesNotEllipses) {
    // In a tall plate the violet glow's centre is (200, 1540). Two points 300 px from it, one
    // straight above and one off to the side, get the same glow only if the radius is absolute.
    QImage tall(400, 1400, QImage::Format_RGB32);
    {
        QPainter painter(&tall);
        NightBackground::paint(painter, QRectF(tall.rect()), false);
    }
    const QColor above = tall.pixelColor(200, 1240);
    const QColor aside = tall.pixelColor(20, 1300);
    EXPECT_GT(above.blue(), Theme::canvas().blue() + 5);
    EXPECT_TRUE(uitest::near(above, aside, 1))
        << above.name().toStdString() << " vs " << aside.name().toStdString();
}

TEST(ScanlinesTest, LinesEveryThreePixelsFromTheTop) {
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        Scanlines::paint(painter, QRectF(0, 0, 20, 10), Scanlines::overlayAlpha);
    }
    for (int y = 0; y < 10; ++y) {
        const int alpha = image.pixelColor(10, y).alpha();
        if (y % 3 == 0) {
            EXPECT_EQ(alpha, qRound(0.04 * 255)) << y;
        } else {
            EXPECT_EQ(alpha, 0) << y;
        }
    }
    QImage empty(20, 1, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    {
        QPainter painter(&empty);
        Scanlines::paint(painter, QRectF(0, 0, 20, 0), Scanlines::overlayAlpha);
    }
    EXPECT_EQ(empty.pixelColor(10, 0).alpha(), 0);
}

TEST(ScanlinesTest, OverlayStaysOnTopAtTheTargetsSizeAndLetsClicksThrough) {
    AppearanceGuard guard;
    QWidget target;
    target.resize(200, 90);
    target.show();
    Scanlines* overlay = Scanlines::apply(&target);
    EXPECT_EQ(overlay->geometry(), target.rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    target.resize(300, 120);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 300, 120));
    auto* later = new QLabel(QStringLiteral("late"), &target);
    later->show();
    EXPECT_EQ(target.children().last(), overlay);

    const QImage lined = uitest::render(target);
    EXPECT_NE(lined.pixelColor(150, 99), lined.pixelColor(150, 100));  // 99 is a line row
    Appearance::shared().setReduceTransparency(true);
    const QImage plain = uitest::render(target);
    EXPECT_EQ(plain.pixelColor(150, 99), plain.pixelColor(150, 100));
}

}  // namespace
}  // namespace marrowby
