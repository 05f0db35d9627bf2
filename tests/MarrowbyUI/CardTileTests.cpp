/*
 * Checks a card tile from its texts to its pixels. Label and layout rules are tested on
 * CardTile::Layout and static helpers, which need no window. Hover motion and shadows go through
 * TileStage, which shows a tile in a window and moves the pointer on and off it. The appearance
 * settings are shared state, so a case sets them before it builds the stage it examines. The
 * widget on one side, and the model with its delegate on the other, must give equal accessible
 * texts and identical images, so a change that reaches just one of them fails here.
 */
#include "CardTestSupport.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/CardTileDelegate.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Cards/ShowcaseSlot.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QAccessible>
#include <QCursor>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using uitest::AppearanceGuard;
using uitest::LocaleGuard;

// Both amounts are in cents. 1234 reads as $12.34, and a change of 120 means the price was 1114 a
// week ago, so the tile says 120 / 1114, rounded to "up 11%". Passing nullopt keeps the price but
// leaves the change unknown.
CardSummary priced(std::optional<std::int64_t> change = 120) {
    CardSummary c = uitest::card("Charizard", Money{1234, "USD"});
    c.change7d = change;
    return c;
}

// The first three rows have all three inputs and differ in market. The other rows each take one
// input away, and any single gap is enough to drop the label.
TEST(CardTileTest, TheMarketLabelNeedsMarketPriceAndNote) {
    struct Case {
        std::optional<Market> market;
        bool price;
        bool note;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {Market::eu, true, true, QStringLiteral("EU price")},
        {Market::us, true, true, QStringLiteral("US price")},
        {Market::jp, true, true, QStringLiteral("JP price")},
        {Market::eu, true, false, std::nullopt},
        {Market::eu, false, true, std::nullopt},
        {std::nullopt, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        CardSummary card = uitest::card();
        card.priceMarket = c.market;
        // The rows with price or note false rely on uitest::card() leaving those fields empty.
        if (c.price) card.marketPrice = Money{500, "EUR"};
        if (c.note) card.priceNote = "trend";
        EXPECT_EQ(CardTile::marketLabel(card), c.label);
    }
}

TEST(CardTileTest, OwnedPlateAndHintFollowTheCount) {
    LocaleGuard locale;
    struct Case {
        int owned;
        bool plate;
        QString hint;
    };
    const Case cases[] = {
        {-1, false, {}}, {0, false, {}}, {1, true, "You own 1"}, {3, true, "You own 3"}};
    // The flag given to the model matches the last argument of the tiles in the loop. The two must
    // agree, because the names they produce are compared for equality.
    CardTileModel model(false);
    std::vector<CardTileItem> items;
    // Items go in with the order of the cases, so case i is model row i in the loop below.
    for (const Case& c : cases) items.push_back({priced(), std::nullopt, c.owned});
    model.setItems(items);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CardTile tile(nullptr, priced(), std::nullopt, c.owned, false);
        tile.resize(tile.sizeHint());
        // A count of zero or less, -1 included, gives no plate and an empty hint; the plate starts
        // at 1.
        EXPECT_EQ(tile.layout().plate().has_value(), c.plate) << c.owned;
        if (c.plate) {
            EXPECT_EQ(tile.layout().plate()->text(), QStringLiteral("× %1").arg(c.owned));
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&tile);
        EXPECT_EQ(a->text(QAccessible::Description), c.hint);
        // No accessible children: a screen reader meets the tile as one element, so everything it
        // should say has to be in the name and description.
        EXPECT_EQ(a->childCount(), 0);
        const QModelIndex index = model.index(static_cast<int>(i));
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), c.hint);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), a->text(QAccessible::Name));
    }
    CardTile owned(nullptr, priced(), std::nullopt, 2, true);
    EXPECT_EQ(owned.accessibleName().toStdString(),
              "Charizard, Charizard, Base Set · 58/102, Pokémon, $12.34, up 11%, You own 2");
}

TEST(CardTileTest, ThePriceRowRulesAndANarrowTileStacksIt) {
    LocaleGuard locale;
    // No price: the empty tag alone, no badge, no label even with market and note.
    CardSummary none = uitest::card();
    none.priceMarket = Market::us;
    none.priceNote = "n";
    // The arguments after the card are the owned count, a flag and the width to lay out for.
    const CardTile::Layout bare(none, 0, false, 180);
    EXPECT_FALSE(bare.priceTag().lit());
    EXPECT_EQ(bare.priceTag().amountText(), "no price");
    EXPECT_FALSE(bare.badge().has_value());
    EXPECT_EQ(bare.rowItems().size(), 1u);
    // A price without a change: the badge is there and draws nothing.
    const CardTile::Layout quiet(priced(std::nullopt), 0, false, 180);
    ASSERT_TRUE(quiet.badge().has_value());
    EXPECT_TRUE(quiet.badge()->isEmpty());
    EXPECT_EQ(quiet.rowItems().size(), 1u);

    // A count of 12 adds the owned plate to the price tag and the badge, which makes the three row
    // items asserted below.
    const CardTile::Layout wide(priced(), 12, false, 260);
    const CardTile::Layout narrow(priced(), 12, false, 90);
    EXPECT_FALSE(wide.priceColumn());
    EXPECT_TRUE(narrow.priceColumn());
    // This is an assertion that stops the test, because the lines after it index into the items.
    ASSERT_EQ(narrow.rowItems().size(), 3u);
    for (const QRectF& item : narrow.rowItems()) EXPECT_EQ(item.left(), 0);
    // Stacked items are 5 apart and items side by side are 8 apart. The sums are exact because
    // QRectF's right() and bottom() are the true edges, unlike those of QRect, which lie one less.
    EXPECT_EQ(narrow.rowItems()[1].top(), narrow.rowItems()[0].bottom() + 5);
    EXPECT_EQ(wide.rowItems()[1].left(), wide.rowItems()[0].right() + 8);
}

TEST(CardTileTest, TheSetNameGivesWayToTheNumberAndTheTitleKeepsToTwoLines) {
    CardSummary card = uitest::card("Charizard");
    // The name has 59 characters and must come out under 20, ending in an ellipsis, so that the
    // number still has room at a width of 150.
    card.setName = "Legendary Collection of the Ancient Mythical Dragons Deluxe";
    card.number = "SV-P 123";
    card.subtitle = "Special Illustration Rare with a very long alternate art name";
    const CardTile::Layout layout(card, 0, false, 150);
    EXPECT_TRUE(layout.setNameShown().endsWith(QChar(0x2026)));
    EXPECT_LT(layout.setNameShown().size(), 20);
    EXPECT_EQ(layout.titleLines(), 2);
    const CardTile::Layout shortTitle(uitest::card("Mew"), 0, false, 150);
    EXPECT_EQ(shortTitle.titleLines(), 1);
    EXPECT_EQ(shortTitle.setNameShown(), "Base Set");
}

// The tile is a child of the window, which deletes it. The window is declared after the cursor
// helper, so it is destroyed first.
struct TileStage {
    uitest::CursorAway away;
    QWidget window;
    CardTile* tile;
    explicit TileStage(const CardSummary& card, std::optional<QUrl> url = {},
                       ImageLoader* loader = nullptr) {
        // The pointer is parked far from the window before it is shown; otherwise the tile could
        // appear under it and start out hovered.
        QCursor::setPos(QPoint(3000, 3000));
        window.resize(300, 440);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, Theme::canvas());
        window.setPalette(p);
        tile = new CardTile(loader, card, std::move(url), 1, true, &window);
        tile->setGeometry(20, 20, 204, tile->heightForWidth(204));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void hover(bool on) {
        // The tile ends at x = 224 (20 + 204), so the point (290, 430) is on the bare window.
        QTest::mouseMove(on ? static_cast<QWidget*>(tile) : &window,
                         on ? tile->contentRect().center() : QPoint(290, 430));
        if (!on) {
            // The Leave is sent by hand, so the end of the hover does not depend on the window
            // system delivering one.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(tile, &leave);
        }
    }
    // Waits up to three seconds for both animations to stop. A timeout is not reported here; the
    // caller's exact checks on the end values then fail instead.
    void settle() {
        (void)QTest::qWaitFor(
            [this] {
                return tile->hoverAnimation()->state() != QAbstractAnimation::Running &&
                       tile->sweepAnimation()->state() != QAbstractAnimation::Running;
            },
            3000);
    }
};

TEST(CardTileTest, TheSweepAndTheLiftFollowTheSettings) {
    struct Case {
        bool reduceMotion, reduceTransparency;
        bool sweeps;
        qreal lift;
    };
    // Reduced motion removes the sweep and the lift, while reduced transparency removes the sweep
    // alone. A lift of -3 is upwards, since y grows downwards.
    const Case cases[] = {{false, false, true, -3},
                          {true, false, false, 0},
                          {false, true, false, -3},
                          {true, true, false, 0}};
    AppearanceGuard guard;
    for (const Case& c : cases) {
        Appearance::shared().setReduceMotion(c.reduceMotion);
        Appearance::shared().setReduceTransparency(c.reduceTransparency);
        TileStage stage(priced());
        // Never on first show.
        EXPECT_EQ(stage.tile->sweepAnimation()->state(), QAbstractAnimation::Stopped);
        // The sweep runs from -1 to 1, and -1 is also its value before any hover.
        EXPECT_EQ(stage.tile->motion().sweep, -1);
        stage.hover(true);
        EXPECT_TRUE(stage.tile->isHovered());
        EXPECT_EQ(stage.tile->sweepAnimation()->state() == QAbstractAnimation::Running, c.sweeps);
        stage.settle();
        EXPECT_EQ(stage.tile->motion().lift, c.lift);
        // Hover reaches 1 in all four cases: the settings change how the tile moves, not whether
        // it responds.
        EXPECT_EQ(stage.tile->motion().hover, 1);
        EXPECT_EQ(stage.tile->motion().sweep, c.sweeps ? 1 : -1);
        // Leaving does not sweep; coming back sweeps again from the left.
        stage.hover(false);
        EXPECT_FALSE(stage.tile->isHovered());
        stage.hover(true);
        // The first sweep has settled at 1, so a value below 0 shows that this one began again and
        // did not resume from where the last one ended.
        if (c.sweeps) {
            EXPECT_LT(stage.tile->motion().sweep, 0);
        }
        EXPECT_EQ(stage.tile->sweepAnimation()->state() == QAbstractAnimation::Running, c.sweeps);
    }
    // The glint shows strictly between the ends. At -1 and 1 it is hidden, so neither resting
    // value leaves a streak on the slot.
    for (const auto& [sweep, visible] :
         {std::pair{-1.0, false}, {-0.999, true}, {0.0, true}, {0.999, true}, {1.0, false}}) {
        EXPECT_EQ(ShowcaseSlot::glintVisible(sweep), visible) << sweep;
    }
}

TEST(CardTileTest, IncreasedContrastClearsBothSlotShadows) {
    AppearanceGuard guard;
    for (const bool hover : {false, true}) {
        // The second argument is increased contrast. It clears the shadow whether or not the tile
        // is hovered.
        EXPECT_EQ(ShowcaseSlot::firstShadow(hover, true).colour.alpha(), 0);
        EXPECT_GT(ShowcaseSlot::firstShadow(hover, false).colour.alpha(), 0);
    }
    EXPECT_EQ(ShowcaseSlot::secondShadow(true).colour.alpha(), 0);
    // Beside the slot, the shadow tints the canvas; under increased contrast nothing does.
    const auto beside = [] {
        TileStage stage(priced());
        const QImage image = stage.window.grab().toImage();
        // contentRect() is in the tile's coordinates and the grab is in the window's, hence the
        // shift by the tile's position. The sample is taken 4 pixels left of the slot. Image
        // pixels match widget coordinates at a device pixel ratio of 1.
        const QRect content = stage.tile->contentRect().translated(stage.tile->pos());
        return image.pixelColor(content.left() - 4, content.top() + 120);
    };
    EXPECT_FALSE(uitest::near(beside(), Theme::canvas(), 2));
    Appearance::shared().setIncreasedContrast(true);
    // beside() builds a new stage on each call, so this one is made with the setting already on.
    // The tolerance is 0: not even a faint tint may remain.
    EXPECT_TRUE(uitest::near(beside(), Theme::canvas(), 0));
}

TEST(CardTileTest, TheTileIsOnePaintingWithoutChildWidgets) {
    AppearanceGuard guard;
    LocaleGuard locale;
    CardSummary card = priced();
    card.priceMarket = Market::us;
    card.priceNote = "n";
    CardTile tile(nullptr, card, std::nullopt, 4, true);
    tile.resize(204, tile.heightForWidth(204));
    EXPECT_TRUE(tile.findChildren<QWidget*>().isEmpty());

    // The grid's delegate paints the very same pixels.
    QListView view;
    CardTileModel model(true);
    model.setItems({{card, std::nullopt, 4}});
    view.setModel(&model);
    CardTileDelegate delegate(&view, nullptr);
    // 180 is the width without the margins around the content. The size hint must equal the 204
    // wide tile, so the margins account for the other 24.
    delegate.setTileWidth(180);
    const QModelIndex index = model.index(0);
    QStyleOptionViewItem option;
    EXPECT_EQ(delegate.sizeHint(option, index), tile.size());
    option.rect = tile.rect();
    QImage painted(tile.size(), QImage::Format_ARGB32_Premultiplied);
    // The images are compared exactly, so the ground under the translucent parts has to be the
    // same canvas colour.
    painted.fill(Theme::canvas());
    {
        // The inner scope ends the painter before the image is compared.
        QPainter painter(&painted);
        delegate.paint(&painter, option, index);
    }
    EXPECT_EQ(painted, uitest::render(tile));
}

TEST(CardTileTest, TheDelegateShowsArrivedArtworkLikeTheWidget) {
    AppearanceGuard guard;
    Appearance::shared().setReduceMotion(true);  // no fade to wait for
    uitest::ImageServer server;
    server.serve("/art.png", uitest::imageBytes({252, 352}, Qt::magenta));
    // The server and the loader are declared before the stage and the delegate that use them, and
    // so outlive both.
    ImageLoader loader({});
    const QUrl url = server.url("/art.png");
    TileStage stage(priced(), url, &loader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.tile->phase() == ArtPhase::ready; }, 10'000));

    QListView view;
    CardTileModel model(true);
    model.setItems({{priced(), url, 1}});
    view.setModel(&model);
    CardTileDelegate delegate(&view, &loader);
    const QModelIndex index = model.index(0);
    QStyleOptionViewItem option;
    // No tile width is set on this delegate; the rectangle handed to paint() gives the size.
    option.rect = QRect(QPoint(0, 0), stage.tile->size());
    QImage painted(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Theme::canvas());
    {
        QPainter painter(&painted);
        delegate.paint(&painter, option, index);
    }
    // Decoded already: the memory cache answers at once.
    EXPECT_EQ(delegate.phaseFor(index), ArtPhase::ready);
    // The stage and the delegate share one loader, so the artwork is requested from the server
    // once.
    EXPECT_EQ(server.count("/art.png"), 1);
    EXPECT_EQ(painted, uitest::render(*stage.tile));
}

}  // namespace
}  // namespace marrowby
