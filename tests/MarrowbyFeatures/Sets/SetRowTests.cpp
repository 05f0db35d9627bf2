/*
 * Follows collected cards from cached holdings to counts per set, from a count to the texts, bar
 * and pixels of one row, and from many rows to a scrolling list. The counting functions and the
 * row's static helpers are called with plain values, so their tests need no window. The list test
 * needs a shown window and runs in a fixed order: geometry, painting, pointer, then keyboard. Its
 * later steps start from the state the earlier ones left, so moving one changes the expected row
 * numbers.
 */
#include "MarrowbyFeatures/Sets/Collected.h"
#include "MarrowbyFeatures/Sets/DesktopSetRow.h"
#include "MarrowbyFeatures/Sets/SetShelfList.h"

#include "../AppModel/ModelFixture.h"

#include "MarrowbyUI/Images/ImageLoader.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// The code is built from the id, so id 7 gives "sv7". Abbreviation, release date and symbol keep
// their defaults, and a test that needs them sets them afterwards.
CardSet makeSet(std::int64_t id, std::string name, std::int64_t cards) {
    CardSet set;
    set.id = id;
    set.game = "pokemon";
    set.code = "sv" + std::to_string(id);
    set.name = std::move(name);
    set.cards = cards;
    return set;
}

// The set id is the link the counting follows: a holding names a card, and its cached summary
// names the set.
CardSummary cachedCard(std::int64_t id, std::int64_t setId) {
    CardSummary card = test::card(id, "Card " + std::to_string(id));
    card.setId = setId;
    return card;
}

TEST(Collected, CountsDistinctCachedCardsPerSet) {
    const std::vector<CollectionItem> items{
        test::holding("h1", 1, 3),  // three copies count once
        test::holding("h2", 1, 1),  // a second holding of the same card too
        test::holding("h3", 2),    test::holding("h4", 3),
        test::holding("h5", 9),  // no cached summary: not counted
    };
    const std::unordered_map<std::int64_t, CardSummary> cards{
        {1, cachedCard(1, 100)}, {2, cachedCard(2, 100)}, {3, cachedCard(3, 200)}};
    // Set 100 gets 2 from cards 1 and 2, although three holdings point at them; set 200 gets 1
    // from card 3.
    const auto counts = collectedBySet(items, cards);
    EXPECT_EQ(counts.at(100), 2);
    EXPECT_EQ(counts.at(200), 1);
    // The size shows that card 9 added no entry of its own, which the two lookups above would not
    // reveal.
    EXPECT_EQ(counts.size(), 2U);
    // The vectors are compared in order, so the ids must come out as 1, then 2. A set without
    // holdings gives an empty list.
    EXPECT_EQ(collectedCardIds(items, cards, 100), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(collectedCardIds(items, cards, 300).empty());
}

TEST(DesktopSetRow, TextsFollowTheSetAndItsCollectedCount) {
    // One row of input and the texts expected from it. The abbreviation wins over the code when
    // present, and the fallback is at most three upper-case characters: "sv3pt5" gives "SV3", "ab"
    // stays "AB".
    struct Case {
        std::optional<std::string> abbreviation;
        std::string code;
        std::optional<std::string> releaseDate;
        int collected;
        QString fallback;
        QString codeText;
        QString date;
        QString count;
        QString label;
        double bar;
    };
    const Case cases[] = {
        {std::nullopt, "sv3pt5", "2023-09-22", 0, "SV3", "sv3pt5", "2023-09-22", "100 cards",
         "Base, 100 cards", 0},
        {"mew", "sv3pt5", std::nullopt, 1, "MEW", "mew", "—", "1 / 100",
         "Base, 100 cards, 1 collected", 0.01},
        {"ab", "x", std::nullopt, 3, "AB", "ab", "—", "3 / 100", "Base, 100 cards, 3 collected",
         0.03},
    };
    for (const Case& c : cases) {
        CardSet set = makeSet(7, "Base", 100);
        set.abbreviation = c.abbreviation;
        set.code = c.code;
        set.releaseDate = c.releaseDate;
        // The label contains the collected count, so it differs between the cases and tells which
        // one failed.
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(DesktopSetRow::fallbackCode(set), c.fallback);
        EXPECT_EQ(DesktopSetRow::codeText(set), c.codeText);
        EXPECT_EQ(DesktopSetRow::dateText(set), c.date);
        EXPECT_EQ(DesktopSetRow::countText(set, c.collected), c.count);
        EXPECT_EQ(DesktopSetRow::accessibleLabel(set, c.collected), c.label);
        EXPECT_DOUBLE_EQ(DesktopSetRow::barFraction(set, c.collected), c.bar);
        EXPECT_EQ(DesktopSetRow(set, c.collected, Qt::red).height(), c.collected > 0 ? 47 : 42);
    }
    // A set without cards divides by one.
    EXPECT_DOUBLE_EQ(DesktopSetRow::barFraction(makeSet(1, "Empty", 0), 1), 1);
}

TEST(DesktopSetRow, PaintsTheFallbackWithoutASymbolAndTheProgressLineOnlyWhenCollected) {
    const CardSet set = makeSet(1, "Base", 100);
    // 47 pixels hold the taller row, so the probed pixel also lies inside the image when the 42
    // pixel row is painted.
    QImage image(600, 47, QImage::Format_ARGB32_Premultiplied);
    auto pixelsOfLine = [&](int collected) {
        // Starts each call from black, so the second probe cannot see the line painted by the
        // first.
        image.fill(Qt::black);
        QPainter painter(&image);
        DesktopSetRow(set, collected, Qt::red)
            .paint(painter, QRectF(0, 0, 600, DesktopSetRow::heightFor(collected)), false,
                   DesktopSetRow::Symbol::none, QImage());
        // Painting has to end before the pixel is read; the painter's destructor would run only
        // after the return value is computed.
        painter.end();
        // The line's row, past the inset, where the cyan bar starts.
        return image.pixelColor(10 + 42 + 1, 7 + 28 + 4);
    };
    // The probe is at x 53, y 39. Half of the cards are collected, so the bar's first pixel is
    // filled, and the red passed to the row has no green that could be mistaken for it.
    EXPECT_EQ(pixelsOfLine(50).green(), 0xF5) << "cyan bar over the track";
    EXPECT_NE(pixelsOfLine(0).green(), 0xF5) << "no line without collected cards";
}

class SetShelfListTest : public test::ModelFixture {
protected:
    // A fixture member outlives the scroll area in the test body, which owns and deletes the list
    // that uses this loader.
    ImageLoader loader{ImageLoader::Options{}};
};

TEST_F(SetShelfListTest, PaintsAndAsksSymbolsOnlyForRowsInView) {
    std::vector<SetShelfList::Shelf> shelves(2);
    shelves[0].label = "Scarlet & Violet";
    shelves[1].label = "2021";
    for (int i = 0; i < 1000; ++i) {
        CardSet set = makeSet(i + 1, "Set " + std::to_string(i), 100);
        set.symbol = "https://127.0.0.1:9/symbols/" + std::to_string(i) + ".png";
        // Rows are numbered across the shelves: 0 to 499 lie in the first, 500 to 999 in the
        // second. Row n holds the set with id n + 1 and the name "Set n".
        shelves[i < 500 ? 0 : 1].sets.push_back(set);
    }
    auto* list = new SetShelfList(&loader, [](const std::optional<std::string>& text) {
        return text ? std::optional<QUrl>(QUrl(QString::fromStdString(*text))) : std::nullopt;
    });
    // The map is keyed by set id, not by row: five collected cards for id 3 make row 2 the tall
    // one.
    list->setShelves(shelves, Qt::magenta, {{3, 5}});
    EXPECT_EQ(list->rowCount(), 1000);
    EXPECT_EQ(list->headingCount(), 2);
    EXPECT_EQ(list->heading(1), "2021");
    // Heading, then rows 6 apart; set 3 is taller with its progress line.
    EXPECT_EQ(list->rowRect(2).height(), 47);
    EXPECT_EQ(list->rowRect(3).top(), list->rowRect(2).bottom() + SetShelfList::rowSpacing);
    // Rows 499 and 500 belong to different shelves, so the second heading adds its height to the
    // gap between them.
    EXPECT_GT(list->rowRect(500).top() - list->rowRect(499).bottom(), SetShelfList::shelfSpacing);

    QScrollArea area;
    area.setWidgetResizable(true);
    area.setWidget(list);
    area.resize(800, 400);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QCoreApplication::processEvents();
    // Paints at once, so the symbol requests of the visible rows are counted before the next line
    // reads them.
    list->repaint();
    const int firstRequests = list->symbolRequests();
    EXPECT_GT(firstRequests, 0);
    // A plain row and its gap take 48 pixels, so about nine rows fit into 400. The limit leaves
    // slack but fails if rows far outside the view ask too.
    EXPECT_LT(firstRequests, 15) << "only the rows in a 400 px view";

    // A click opens the set under the pointer.
    std::optional<SetRoute> opened;
    QObject::connect(list, &SetShelfList::opened, [&](const SetRoute& route) { opened = route; });
    const QPoint onRow = list->rowRect(1).center().toPoint();
    QTest::mouseClick(list, Qt::LeftButton, {}, onRow);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, 2);
    EXPECT_EQ(opened->name, "Set 1");
    // Three pixels below a row is the middle of the six pixel gap, which belongs to no row.
    EXPECT_EQ(list->rowAt(QPointF(5, list->rowRect(1).bottom() + 3)), -1) << "the gap";

    // The keyboard walks the rows and opens the current one.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // The click left no current row: the three steps down go to 0, 1 and 2, and this step up
    // returns to 1.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->accessibleDescription(), "Set 1, 100 cards");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(opened->id, 2);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0) << "stops at the first row";
}

}  // namespace
}  // namespace marrowby
