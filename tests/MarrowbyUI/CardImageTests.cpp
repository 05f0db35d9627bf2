#include "CardTestSupport.h"
#include "MarrowbyUI/Cards/CardImage.h"
#include "MarrowbyUI/Cards/NoScanCard.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QAccessible>
#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using uitest::AppearanceGuard;

// A shown window holding one card image, for real pointer events and pixel probes.
struct Stage {
    uitest::CursorAway away;
    QWidget window;
    CardImage* card;
    Stage(ImageLoader* loader, std::optional<QUrl> url, bool sheen, QSize size = {126, 176}) {
        QCursor::setPos(QPoint(3000, 3000));
        window.resize(size + QSize(40, 40));
        card = new CardImage(loader, std::move(url), QStringLiteral("Pikachu"), sheen, &window);
        card->setGeometry(QRect(QPoint(20, 20), size));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage grab() { return card->grab().toImage(); }
    [[nodiscard]] bool settle() {
        return QTest::qWaitFor([this] { return card->pose() == card->targetPose(); }, 10'000);
    }
};

TEST(CardImageTest, WithoutAUrlThePlaceholderShowsAtOnce) {
    CardImage card(nullptr, std::nullopt, QStringLiteral("Umbreon"), false);
    card.resize(126, 176);
    EXPECT_EQ(card.phase(), ArtPhase::placeholder);
    EXPECT_EQ(card.fade(), 1.0);
    const QImage image = uitest::render(card);
    // The placeholder's dark violet, not the plain fill.
    EXPECT_FALSE(uitest::near(image.pixelColor(63, 30), Theme::raised(), 3));
    // The corners are cut round: the canvas shows there.
    EXPECT_TRUE(uitest::near(image.pixelColor(0, 0), Theme::canvas(), 2));

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&card);
    EXPECT_EQ(a->role(), QAccessible::Graphic);
    EXPECT_EQ(a->text(QAccessible::Name), "Umbreon");
    EXPECT_EQ(a->childCount(), 0);
}

TEST(CardImageTest, ThePlaceholderIsLargeOnlyAboveTwoHundredTwenty) {
    AppearanceGuard guard;
    // The frame line lies 6 in (small) or 12 in (large) from the card's edge.
    for (const auto& [width, large] : {std::pair{220, false}, {221, true}}) {
        CardImage card(nullptr, std::nullopt, QStringLiteral("Lugia"), false);
        card.resize(width, 400);
        const QImage image = uitest::render(card);
        const QRectF rect = card.cardRect();
        const int y = static_cast<int>(rect.center().y());
        const int x = static_cast<int>(std::round(rect.left())) + (large ? 12 : 6);
        const QColor line = image.pixelColor(x, y);
        const QColor inside = image.pixelColor(x + 3, y);
        EXPECT_GT(line.blue() + line.red(), inside.blue() + inside.red() + 40) << width;
    }
}

TEST(CardImageTest, WhileLoadingOnlyTheFillShows) {
    uitest::ImageServer server;
    server.fake.on("GET", "/slow.png", testsupport::FakeResponse{200, {}, "x", 5000ms});
    ImageLoader loader({});
    Stage stage(&loader, server.url("/slow.png"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.total() == 1; }, 10'000));
    EXPECT_EQ(stage.card->phase(), ArtPhase::loading);
    const QImage image = stage.grab();
    EXPECT_TRUE(uitest::near(image.pixelColor(63, 88), Theme::raised(), 1));
    EXPECT_TRUE(uitest::near(image.pixelColor(20, 150), Theme::raised(), 1));
}

TEST(CardImageTest, TheArtworkIsFittedWithTheFillOnTwoSides) {
    AppearanceGuard guard;
    Appearance::shared().setReduceMotion(true);  // no fade-in to wait for
    uitest::ImageServer server;
    server.serve("/wide.png", uitest::imageBytes({300, 100}, Qt::red));
    ImageLoader loader({});
    Stage stage(&loader, server.url("/wide.png"), false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return stage.card->phase() == ArtPhase::ready && stage.card->fade() == 1.0; },
        10'000));
    const QImage image = stage.grab();
    // 126 wide: the art is 42 high in the middle; the fill above and below, nothing cropped.
    EXPECT_TRUE(uitest::near(image.pixelColor(63, 88), Qt::red, 2));
    EXPECT_TRUE(uitest::near(image.pixelColor(2, 88), Qt::red, 2));
    EXPECT_TRUE(uitest::near(image.pixelColor(123, 88), Qt::red, 2));
    EXPECT_TRUE(uitest::near(image.pixelColor(63, 30), Theme::raised(), 1));
    EXPECT_TRUE(uitest::near(image.pixelColor(63, 150), Theme::raised(), 1));
}

TEST(CardImageTest, TiltAndSheenFollowTheTwoSettings) {
    struct Case {
        bool sheen, reduceMotion, reduceTransparency;
        bool tilt, sheenLayer;
    };
    const Case cases[] = {
        {true, false, false, true, true},    {true, true, false, false, true},
        {true, false, true, true, false},    {true, true, true, false, false},
        {false, false, false, false, false},
    };
    AppearanceGuard guard;
    for (const Case& c : cases) {
        Appearance::shared().setReduceMotion(c.reduceMotion);
        Appearance::shared().setReduceTransparency(c.reduceTransparency);
        Stage stage(nullptr, std::nullopt, c.sheen);
        EXPECT_EQ(stage.card->tiltOn(), c.tilt);
        EXPECT_EQ(stage.card->sheenLayerOn(), c.sheenLayer);
        const QImage rest = stage.grab();
        QTest::mouseMove(stage.card, QPoint(110, 10));
        if (c.tilt) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return stage.card->targetPose() != CardImage::Pose{}; }, 10'000));
        }
        ASSERT_TRUE(stage.settle());
        if (c.tilt) {
            EXPECT_NE(stage.card->pose(), CardImage::Pose{});
        } else {
            // Hover does nothing: the sheen, if any, stays centred at (0.3, 0.3) at 0.35.
            EXPECT_EQ(stage.card->pose(), CardImage::Pose{});
            EXPECT_EQ(stage.grab(), rest);
        }
        // The sheen layer brightens the card where it runs; without it the card is the plain
        // placeholder.
        CardImage plain(nullptr, std::nullopt, QStringLiteral("Pikachu"), false);
        plain.resize(126, 176);
        const QImage flat = uitest::render(plain);
        EXPECT_EQ(rest == flat, !c.sheenLayer) << c.sheen << c.reduceMotion << c.reduceTransparency;
    }
}

TEST(CardImageTest, ThePointerTiltsTheCardAndLeavingSettlesItFlat) {
    AppearanceGuard guard;
    Stage stage(nullptr, std::nullopt, true, {252, 352});
    QTest::mouseMove(stage.card, QPoint(126, 176));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stage.card->targetPose() != CardImage::Pose{}; }, 10'000));
    ASSERT_TRUE(stage.settle());
    EXPECT_NEAR(stage.card->pose().yaw, 0, 1e-9);
    EXPECT_NEAR(stage.card->pose().pitch, 0, 1e-9);
    EXPECT_EQ(stage.card->pose().sheenCentre, QPointF(0.5, 0.5));
    EXPECT_EQ(stage.card->pose().sheenOpacity, 1.0);

    // The top-right corner: +4.5° of yaw and +3.5° of pitch.
    QTest::mouseMove(stage.card, QPoint(251, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.card->targetPose().yaw != 0; }, 10'000));
    ASSERT_TRUE(stage.settle());
    EXPECT_NEAR(stage.card->pose().yaw, (251 / 252.0 - 0.5) * 9, 1e-9);
    EXPECT_NEAR(stage.card->pose().pitch, 3.5, 1e-9);

    QTest::mouseMove(&stage.window, QPoint(2, 2));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(stage.card, &leave);
    ASSERT_TRUE(stage.settle());
    EXPECT_EQ(stage.card->pose(), CardImage::Pose{});
}

TEST(CardImageTest, TheSideUnderThePointerRecedes) {
    const QRectF card(0, 0, 360, 503);
    const auto height = [](const QTransform& t, qreal x) {
        return t.map(QPointF(x, 503)).y() - t.map(QPointF(x, 0)).y();
    };
    const auto width = [](const QTransform& t, qreal y) {
        return t.map(QPointF(360, y)).x() - t.map(QPointF(0, y)).x();
    };
    const QTransform right = CardImage::tiltTransform(4.5, 0, card);
    EXPECT_LT(height(right, 360), height(right, 0));
    const QTransform top = CardImage::tiltTransform(0, 3.5, card);
    EXPECT_LT(width(top, 0), width(top, 503));
    // Gentle: no corner moves more than a few pixels, and the centre stays put.
    const QTransform corner = CardImage::tiltTransform(4.5, 3.5, card);
    EXPECT_LT(QLineF(corner.map(QPointF(0, 0)), QPointF(0, 0)).length(), 8);
    EXPECT_LT(QLineF(corner.map(card.center()), card.center()).length(), 0.5);
    // A frame of zero size gives finite angles.
    const CardImage::Pose pose = CardImage::poseFor(QPointF(5, 5), QSizeF(0, 0), true);
    EXPECT_TRUE(std::isfinite(pose.yaw) && std::isfinite(pose.pitch));
    // The sheen's centre is not clamped.
    EXPECT_EQ(CardImage::poseFor(QPointF(-20, 300), QSizeF(200, 200), true).sheenCentre,
              QPointF(-0.1, 1.5));
}

}  // namespace
}  // namespace marrowby
