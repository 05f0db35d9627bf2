/*
 * Checks the card grid from its column arithmetic up to painting and navigation. The first tests
 * call the column rule directly with widths; the others put a grid on the root page of a
 * navigation stack, fill it with cards and lay it out by hand. Tile rectangles come from the
 * columns and the measured row heights, and hit tests, clicks and painting all depend on them. Row
 * heights are measured on demand, so a query can itself change how much has been measured.
 */
#include "../RootView/ShellFixture.h"

#include "MarrowbyFeatures/Browse/CardGrid.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/CardTileDelegate.h"
#include "MarrowbyUI/Cards/CardTileModel.h"

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

TEST(CardGridColumns, FollowsTheAdaptiveRuleOverWidths) {
    struct Case {
        qreal width;
        int count;
        qreal columnWidth;
        // The 24 of padding plus half of what capped columns leave over: at width 300 the inner
        // 252 holds one column of 220, so left is 24 + 32 / 2 = 40.
        qreal left;
    };
    // inner = width - 48; n = floor((inner + 22) / 180); width = min(220, share).
    const Case cases[] = {
        {0, 1, 158, 24},           // narrower than one column: one, never below 158
        {150, 1, 158, 24},         //
        {206, 1, 158, 24},         // exactly one minimum column
        {250, 1, 202, 24},         // one column takes the share
        {300, 1, 220, 40},         // capped at 220, leftover split
        {386, 2, 158, 24},         // two minimum columns: 158 + 22 + 158 = 338
        {385, 1, 220, 24 + 58.5},  // one short of two
        {1000, 5, 172.8, 24},      // (952 - 88) / 5
        {1280, 6, 187, 24},        // (1232 - 110) / 6
        {2000, 10, 175.4, 24},     // (1952 - 198) / 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // At 1000 the inner width is 952, and 974 / 180 gives 5 columns; four gaps of 22 leave 864
        // to share, 172.8 each.
        const CardGrid::Columns columns = CardGrid::columns(c.width);
        EXPECT_EQ(columns.count, c.count);
        EXPECT_NEAR(columns.width, c.columnWidth, 1e-9);
        EXPECT_NEAR(columns.left, c.left, 1e-9);
        EXPECT_EQ(columns.spacing, 22);
        EXPECT_GE(columns.width, 158);
        EXPECT_LE(columns.width, 220);
    }
    // Every width in a range keeps the bounds and stays centred inside the padding.
    for (int width = 206; width < 3000; width += 7) {
        // The range starts at 206, which is 158 + 48. Below that the minimum column is wider than
        // the padded space and the right side can't keep its 24.
        const CardGrid::Columns columns = CardGrid::columns(width);
        EXPECT_GE(columns.width, 158);
        EXPECT_LE(columns.width, 220);
        const qreal right = columns.x(columns.count - 1) + columns.width;
        // Compares what is left over beyond the padding on each side; the tolerance covers
        // rounding in the summed column widths.
        EXPECT_NEAR(columns.left - 24, width - 24 - right, 1e-6) << width;
    }
}

// Here a column is at least 150 wide with gaps of 14, so n = floor((width + 14) / 164). At 314
// that is exactly 2; at 313 it drops to 1, capped at 220, and (313 - 220) / 2 = 46.5 goes to the
// left.
TEST(CardGridColumns, SetTilesUseTheirOwnRuleWithoutPadding) {
    struct Case {
        qreal width;
        int count;
        qreal columnWidth;
        qreal left;
    };
    const Case cases[] = {
        {100, 1, 150, 0},
        {314, 2, 150, 0},  // 150 + 14 + 150
        {313, 1, 220, 46.5},
        {800, 4, 189.5, 0},  // (800 - 42) / 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const CardGrid::Columns columns = CardGrid::columns(c.width, CardGrid::setTiles);
        EXPECT_EQ(columns.count, c.count);
        EXPECT_NEAR(columns.width, c.columnWidth, 1e-9);
        EXPECT_NEAR(columns.left, c.left, 1e-9);
    }
}

// Hosts one grid on the root page of a real stack, so a click can travel from a tile to a pushed
// route. Tests set the cards first and then call layOut(), because the height depends on the
// cards.
class CardGridTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The grid receives env when it is constructed, so the context has to be filled in before
        // that.
        env.context = &context();
        auto* root = new NavPage;
        grid = new CardGridView(env, true, root);
        stack = std::make_unique<NavStack>(root);
        // The click test pushes a card route, which needs a registered destination; an empty page
        // is enough, since only the path is checked.
        stack->registerDestination(
            NavStack::CardDestination([](const CardRoute&) { return new NavPage(nullptr); }));
    }
    void TearDown() override {
        // The stack and its pages go first, while the fixture's context they were built on still
        // exists.
        stack.reset();
        ShellFixture::TearDown();
    }
    // Gives the grid its full content height and the viewport the same size, so nothing scrolls
    // and tile rectangles can be used directly as viewport positions.
    void layOut(int width) {
        grid->resize(width, grid->heightForWidth(width));
        grid->viewport()->resize(grid->size());
    }
    // Keeps order and repeated ids, which the tests for duplicate cards rely on.
    static std::vector<CardSummary> cards(
        std::initializer_list<std::pair<std::int64_t, const char*>> list) {
        std::vector<CardSummary> result;
        for (const auto& [id, name] : list) result.push_back(test::card(id, name));
        return result;
    }

    PageEnv env;
    CardGridView* grid = nullptr;
    std::unique_ptr<NavStack> stack;
};

TEST_F(CardGridTest, PlacesCellsByColumnsWithRowsThirtyApart) {
    // Created before the cards are set so that it watches the reset. In this mode a broken model
    // rule is logged as a warning and does not fail the test by itself.
    QAbstractItemModelTester tester(grid->tileModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    grid->setCards(cards({{1, "A"},
                          {2, "B"},
                          {3, "C"},
                          {4, "A very long card name that wraps"},
                          {5, "E"},
                          {6, "F"},
                          {7, "G"}}));
    layOut(1000);
    const CardGrid::Columns columns = grid->columnsNow();
    ASSERT_EQ(columns.count, 5);
    EXPECT_EQ(grid->gridRowCount(), 2);
    CardTileModel* model = grid->tileModel();
    const QRect first = grid->tileRect(model->index(0));
    const QRect second = grid->tileRect(model->index(1));
    const QRect sixth = grid->tileRect(model->index(5));
    EXPECT_EQ(first.topLeft(), QPoint(24, 0));
    // 218.8 rounds to 219: column positions are fractional and are rounded only when they become a
    // tile rectangle.
    EXPECT_EQ(second.left(), qRound(24 + 172.8 + 22));
    EXPECT_EQ(first.top(), second.top());  // aligned at the top
    // The second row starts 30 under the tallest cell of the first.
    int tallest = 0;
    // With five columns, items 0 to 4 make up the first row. That row starts at 0, so its tallest
    // height is also its bottom edge.
    for (int row = 0; row < 5; ++row)
        tallest = std::max(tallest, grid->tileRect(model->index(row)).height());
    EXPECT_EQ(sixth.top(), tallest + 30);
    // Makes sure that the wrapped name really produced uneven heights; with equal tiles the row
    // check above would prove little.
    EXPECT_GT(grid->tileRect(model->index(3)).height(), first.height());
    // The grid ends at the taller of the two cells in the last row, with no 30 gap after it.
    EXPECT_EQ(grid->heightForWidth(1000),
              sixth.top() + std::max(sixth.height(), grid->tileRect(model->index(6)).height()));
    // Items carry the bleed; hit tests find the tile, and a bleed reaching a gap its own tile.
    EXPECT_EQ(grid->visualRect(model->index(0)), first.marginsAdded(CardTile::tileBleed()));
    EXPECT_EQ(grid->indexAt(first.center()), model->index(0));
    // Lies in the 22 wide gap but within the first tile's bleed, so it counts as that tile.
    EXPECT_EQ(grid->indexAt(QPoint(first.right() + 5, first.top() + 10)), model->index(0));
    // Lies in the 24 of left padding, too far out for the bleed to reach.
    EXPECT_FALSE(grid->indexAt(QPoint(5, first.top() + 10)).isValid());
}

// Cells are identified by row, not by card id, so equal cards are not merged. Appending must
// insert rows instead of resetting the model, which would make attached views drop their state.
TEST_F(CardGridTest, RepeatedCardsGetCellsOfTheirOwnAndAppendKeepsTheRest) {
    grid->setCards(cards({{1, "A"}, {1, "A"}}));
    QSignalSpy reset(grid->tileModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(grid->tileModel(), &QAbstractItemModel::rowsInserted);
    grid->appendCards(cards({{2, "B"}, {1, "A"}}));
    EXPECT_EQ(grid->tileModel()->rowCount(), 4);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // The signal carries the parent, the first row and the last row: two cards after two existing
    // ones give rows 2 to 3.
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    layOut(1000);
    EXPECT_NE(grid->tileRect(grid->tileModel()->index(0)),
              grid->tileRect(grid->tileModel()->index(1)));
}

TEST_F(CardGridTest, OwnedCountsFollowTheModelWithoutAReload) {
    grid->setCards(cards({{5, "Pikachu"}, {6, "Eevee"}, {5, "Pikachu"}}));
    layOut(1000);
    QSignalSpy reset(grid->tileModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(grid->tileModel(), &QAbstractItemModel::dataChanged);
    // Two separate holdings of card 5 add up, 2 + 1 = 3, and both cells showing that card must get
    // the total.
    model->add(test::holding("h1", 5, 2), test::card(5, "Pikachu"), nullptr, false);
    model->add(test::holding("h2", 5, 1), test::card(5, "Pikachu"), nullptr, false);
    EXPECT_EQ(reset.count(), 0);
    const CardTileModel* tiles = grid->tileModel();
    EXPECT_EQ(tiles->at(0).owned, 3);
    EXPECT_EQ(tiles->at(1).owned, 0);
    EXPECT_EQ(tiles->at(2).owned, 3);
    // Only the cells of card 5 changed: rows 0 and 2, each time one signal per cell.
    for (const QList<QVariant>& signal : changed) {
        const int first = signal[0].toModelIndex().row();
        const int last = signal[1].toModelIndex().row();
        // A single range from 0 to 2 would also cover row 1, which did not change, so each signal
        // has to name one cell.
        EXPECT_EQ(first, last);
        EXPECT_NE(first, 1);
    }
    EXPECT_EQ(tiles->data(tiles->index(0), CardTileModel::OwnedRole).toInt(), 3);
    EXPECT_EQ(grid->refreshOwned(), 0);  // nothing left to change
}

// Both ways of opening a card are checked: a click moves the stack and reports the id, while the
// menu opens a separate window and leaves the stack where it is.
TEST_F(CardGridTest, AClickPushesTheCardAndTheMenuOpensAWindow) {
    grid->setCards(cards({{11, "A"}, {12, "B"}}));
    stack->resize(1000, 800);
    stack->show();
    // Comes after show(), which can run the page's own layout and give the grid another size.
    layOut(1000);
    QSignalSpy opened(grid, &CardGridView::cardOpened);
    const QRect second = grid->tileRect(grid->tileModel()->index(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toLongLong(), 12);
    ASSERT_EQ(stack->path().size(), 1u);
    EXPECT_EQ(stack->path()[0], NavRoute(CardRoute{12}));

    // The caller owns the returned menu. An invalid index gives null instead of an empty menu, as
    // checked at the end.
    std::unique_ptr<QMenu> menu(grid->contextMenuFor(grid->tileModel()->index(0)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Open in New Window"));
    menu->actions()[0]->trigger();
    EXPECT_NE(shell->windows()->cardWindow(11), nullptr);
    EXPECT_EQ(stack->path().size(), 1u);  // the stack did not move
    EXPECT_EQ(grid->contextMenuFor(QModelIndex()), nullptr);
}

// Equal names give equal tile heights, so the estimated height can be compared exactly with the
// measured one. 300 cards in 6 columns make 50 rows.
TEST_F(CardGridTest, PaintsOnlyTheRowsOfTheExposedStrip) {
    std::vector<CardSummary> many;
    for (int i = 1; i <= 300; ++i) many.push_back(test::card(i, "Card"));
    grid->setCards(many);
    layOut(1280);
    ASSERT_EQ(grid->columnsNow().count, 6);
    // Only a first screenful is measured; the rest counts at the measured rows' mean height.
    EXPECT_EQ(grid->gridRowCount(), 50);
    EXPECT_LT(grid->measuredRowCount(), 10);
    // Taken while most rows are still unmeasured, to be compared after painting has measured more.
    const int estimated = grid->heightForWidth(1280);
    QImage image(1280, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Item 60 opens the eleventh row, beyond what was measured at first, so finding its top forces
    // the rows above it to be measured.
    const int top = grid->tileRect(grid->tileModel()->index(60)).top();
    // Renders just a strip 600 high from that row on, as a scrolled window would expose it.
    grid->viewport()->render(&image, QPoint(), QRegion(0, top, 1280, 600));
    EXPECT_GT(grid->lastPaintedCells(), 0);
    // The strip may touch four rows of six cells at most; painting the whole grid would give 300.
    EXPECT_LE(grid->lastPaintedCells(), 6 * 4);
    EXPECT_GE(grid->tileDelegate()->layoutCapacity(), 600);
    // Rows measured on the way down keep the grid's height in step (equal tiles: the same).
    EXPECT_GE(grid->measuredRowCount(), 12);
    EXPECT_EQ(grid->heightForWidth(1280), estimated);
    EXPECT_EQ(grid->indexAt(grid->tileRect(grid->tileModel()->index(299)).center()),
              grid->tileModel()->index(299));
    // The position of the last tile depends on the heights of all rows above it, so asking for it
    // measures the whole grid.
    EXPECT_EQ(grid->measuredRowCount(), 50);
}

}  // namespace
}  // namespace marrowby
