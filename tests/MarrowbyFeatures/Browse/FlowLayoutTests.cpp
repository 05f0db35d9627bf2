/*
 * Checks the wrapping layout first as plain arithmetic, through the static arrange(), and then
 * through real widgets, where size hints, hidden items and size policies come in. The two must
 * agree, since the height claimed for a width is the room the placed rows need. The remaining
 * tests cover two small text views of the same page family: one shows its text in capitals, the
 * other breaks it into one row per visible character.
 */
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Browse/NeonCode.h"
#include "MarrowbyFeatures/Browse/VerticalSign.h"

#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// No width means an unbounded row. The size is what the layout claims: with a width given it is
// that full width, however little of it the items fill.
struct ArrangeCase {
    const char* name;
    std::vector<QSize> sizes;
    std::optional<int> width;
    std::vector<QPoint> positions;
    QSize size;
};

// With gaps of 8, the second chip of the first case starts at 60 + 8 = 68 and ends at 128. The
// third would end at 196, past 140, so it opens a row at 20 + 8 = 28. The next two cases pin the
// limit: 68 + 72 = 140 still fits, 68 + 73 = 141 wraps.
TEST(FlowLayout, ArrangesByTable) {
    const std::vector<ArrangeCase> cases{
        {"two share a row, the third wraps",
         {{60, 20}, {60, 20}, {60, 20}},
         140,
         {{0, 0}, {68, 0}, {0, 28}},
         {140, 48}},
        {"a chip ending exactly at the width stays",
         {{60, 20}, {72, 20}},
         140,
         {{0, 0}, {68, 0}},
         {140, 20}},
        {"one past the width wraps", {{60, 20}, {73, 20}}, 140, {{0, 0}, {0, 28}}, {140, 48}},
        {"too wide alone stays and overflows, the next wraps",
         {{200, 20}, {30, 20}},
         140,
         {{0, 0}, {0, 28}},
         {140, 48}},
        {"open width: one row, no trailing gap",
         {{60, 20}, {40, 30}, {10, 5}},
         std::nullopt,
         {{0, 0}, {68, 0}, {116, 0}},
         {126, 30}},
        {"rows are as tall as their tallest, top-aligned",
         {{50, 20}, {50, 30}, {50, 10}},
         110,
         {{0, 0}, {58, 0}, {0, 38}},
         {110, 48}},
        {"nothing at all", {}, 140, {}, {140, 0}},
        {"nothing, open width", {}, std::nullopt, {}, {0, 0}},
    };
    for (const ArrangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = FlowLayout::arrange(c.sizes, c.width, 8, 8);
        EXPECT_EQ(result.positions, c.positions);
        EXPECT_EQ(result.size, c.size);
    }
}

TEST(FlowLayout, PlacesWidgetsByTheBoundsAndClaimsTheWidth) {
    QWidget host;
    auto* layout = new FlowLayout(&host, 8, 8);
    std::vector<QWidget*> chips;
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QWidget;
        // The heights are 20, 30 and 20, so the second chip sets the height of the first row.
        chip->setFixedSize(60, 20 + 10 * (i % 2));
        layout->addWidget(chip);
        chips.push_back(chip);
    }
    // The minimum is zero although the chips are fixed at 60: the layout does not force its parent
    // to stay wide.
    EXPECT_EQ(layout->minimumSize(), QSize(0, 0));
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(140), 30 + 8 + 20);
    // The hint is the unbounded single row: 3 * 60 + 2 * 8 = 196 wide and 30 high.
    EXPECT_EQ(layout->sizeHint(), QSize(196, 30));
    EXPECT_TRUE(layout->expandingDirections() & Qt::Horizontal);

    layout->setGeometry(QRect(10, 5, 140, 200));
    // Positions are relative to the given rectangle: 10 + 68 = 78 across, and 5 + 30 + 8 = 43 down
    // for the second row.
    EXPECT_EQ(chips[0]->geometry(), QRect(10, 5, 60, 20));
    EXPECT_EQ(chips[1]->geometry(), QRect(78, 5, 60, 30));
    EXPECT_EQ(chips[2]->geometry(), QRect(10, 43, 60, 20));

    // A hidden chip takes no place.
    chips[1]->hide();
    layout->setGeometry(QRect(0, 0, 140, 200));
    // The hidden chip takes its gap with it as well, so the third one moves up to x = 68 in the
    // first row.
    EXPECT_EQ(chips[2]->geometry(), QRect(68, 0, 60, 20));
}

// A widget that may be given less than its ideal width, down to `least`.
class Narrowable final : public QWidget {
public:
    // Maximum makes the hint the upper limit and lets the width shrink to the minimum hint; Fixed
    // keeps the height.
    Narrowable(QSize hint, int least) : m_hint(hint), m_least(least) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize sizeHint() const override { return m_hint; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {m_least, m_hint.height()}; }

private:
    QSize m_hint;
    int m_least;
};

TEST(FlowLayout, NarrowsAnItemWiderThanTheRowAsFarAsItCan) {
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        int width;  // in a row of 140
    } cases[] = {
        {"narrows to the row",
         [] {
             return new Narrowable({200, 20}, 50);
         },
         140},
        {"stops at its minimum",
         [] {
             return new Narrowable({200, 20}, 160);
         },
         160},
        {"a fixed one keeps its width",
         [] {
             auto* fixed = new QWidget;
             fixed->setFixedSize(200, 20);
             return fixed;
         },
         200},
        {"one that fits keeps its ideal width",
         [] {
             return new Narrowable({100, 20}, 50);
         },
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* layout = new FlowLayout(&host, 8, 8);
        QWidget* wide = c.make();
        auto* next = new QWidget;
        next->setFixedSize(60, 20);
        layout->addWidget(wide);
        layout->addWidget(next);
        // The second widget never fits beside the first: even the narrowest, 100 + 8 + 60 = 168,
        // is past 140.
        layout->setGeometry(QRect(0, 0, 140, 200));
        EXPECT_EQ(wide->geometry(), QRect(0, 0, c.width, 20));
        // QRect::bottom() is the last row of pixels inside, hence the + 1: a widget at y = 28 and
        // 20 high has bottom 47 and needs 48.
        EXPECT_EQ(layout->heightForWidth(140), next->geometry().bottom() + 1);
    }
}

TEST(NeonCode, ShowsItsTextInCapitals) {
    struct Case {
        QString text;
        QString shown;
    };
    // Capitals can be longer than the text, as with the sharp s, so shown text and text must not
    // be matched by index. text() keeps the original spelling.
    for (const Case& c : {Case{QStringLiteral("sv4pt5"), QStringLiteral("SV4PT5")},
                          Case{QStringLiteral("stra\u00DFe"), QStringLiteral("STRASSE")},
                          Case{QStringLiteral("i"), QStringLiteral("I")}}) {
        NeonCode code(c.text);
        EXPECT_EQ(code.shownText(), c.shown);
        EXPECT_EQ(code.text(), c.text);
        EXPECT_TRUE(code.accessibleName().isEmpty());
    }
}

TEST(VerticalSign, TakesOneRowPerCharacter) {
    struct Case {
        QString text;
        QStringList rows;
    };
    // A row is a character as a reader sees it, not a code unit: the letter with its combining
    // accent stays together, and so do the two symbols that form one flag. Empty text gives no
    // rows.
    for (const Case& c : {
             Case{QStringLiteral("ABC"), {"A", "B", "C"}},
             Case{QStringLiteral("e\u0301x"), {QStringLiteral("e\u0301"), "x"}},
             Case{QStringLiteral("\U0001F1EF\U0001F1F5!"),
                  {QStringLiteral("\U0001F1EF\U0001F1F5"), "!"}},
             Case{QString(), {}},
         }) {
        VerticalSign sign(c.text);
        EXPECT_EQ(sign.rows(), c.rows);
    }
    VerticalSign two(QStringLiteral("AB"));
    VerticalSign three(QStringLiteral("ABC"));
    EXPECT_GT(three.sizeHint().height(), two.sizeHint().height());
}

}  // namespace
}  // namespace marrowby
