// The route map, the strip map and their stations.
#include "HomeViewFixture.h"
#include "qt/PlainText.h"

#include "MarrowbyFeatures/Home/MapLegend.h"
#include "MarrowbyFeatures/Home/MapPaint.h"
#include "MarrowbyFeatures/Home/RouteMap.h"
#include "MarrowbyFeatures/Home/StationButton.h"
#include "MarrowbyFeatures/Home/StripMap.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

// Checks how the home page's maps place, paint and report their stations, from pure geometry up to
// real mouse clicks. The `set` and `line` helpers build small lines, oldest stop first, which the
// tests hand to a route map, a strip map or the geometry alone. The route map tests share a
// fixture that shows a three-line map and records the picked stations. In both maps a click only
// reaches a callback; selection, focus and the shown line change when the test sets them. The last
// test covers the legend's wrapping.
CardSet set(std::int64_t id, std::string name = "Set", std::string date = "2026-01-01") {
    CardSet s;
    s.id = id;
    s.name = std::move(name);
    s.releaseDate = std::move(date);
    s.cards = 120;
    return s;
}

// A line of stops given oldest first; `arriving` marks the ids drawn as arriving.
Home::Line line(std::string slug, std::vector<CardSet> sets,
                std::vector<std::int64_t> arriving = {}) {
    // The slug is stored on the line and again on its game.
    Home::Line l{slug, {{}, {}}, {}};
    l.floor.game.slug = slug;
    for (auto& s : sets) {
        const bool a = std::find(arriving.begin(), arriving.end(), s.id) != arriving.end();
        l.stops.push_back({s, a});
    }
    return l;
}

// Lines are aligned at their newest stop, so a shorter line starts further right. With 3, 2 and 4
// stops there are four columns and the lines skip 1, 2 and 0 of them. The step is the width less
// 340, divided by the gaps between columns: (900 - 340) / 3 is about 186.67. At least two columns
// are kept, even for no lines or a single stop, which keeps the divisor above zero.
TEST(RouteGeometry, ColumnsStepAndPositions) {
    struct Case {
        std::vector<std::size_t> stops;
        qreal width;
        int columns;
        qreal step;
        std::vector<int> offsets;
    };
    const std::vector<Case> cases{
        {{3, 2, 4}, 900, 4, 560.0 / 3, {1, 2, 0}},
        {{1, 2}, 900, 2, 560, {1, 0}},
        {{}, 900, 2, 560, {}},
        {{4}, 1240, 4, 300, {0}},
    };
    for (const auto& c : cases) {
        std::vector<Home::Line> lines;
        for (std::size_t i = 0; i < c.stops.size(); ++i) {
            std::vector<CardSet> sets;
            for (std::size_t k = 0; k < c.stops[i]; ++k)
                sets.push_back(set(static_cast<std::int64_t>(i * 10 + k)));
            // Ids are line index times ten plus stop index, so they stay distinct between these
            // short lines.
            lines.push_back(line("g" + std::to_string(i), sets));
        }
        const auto g = RouteGeometry::of(lines, c.width);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_DOUBLE_EQ(g.step, c.step);
        EXPECT_DOUBLE_EQ(g.x(g.columns - 1), c.width - 190);  // every terminus
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(g.offset(lines[i]), c.offsets[i]);
    }
    const auto g = RouteGeometry::of({line("a", {set(1), set(2), set(3), set(4)})}, 900);
    // The first column stands at 150, so the second is at 150 + 186.67.
    EXPECT_NEAR(g.x(1), 336.67, 0.01);
    EXPECT_NEAR(g.x(2), 523.33, 0.01);
    // A caption is 14 narrower than the step. At width 500 that would leave about 39, so the lower
    // limit of 80 applies instead.
    EXPECT_NEAR(g.captionWidth(), 172.67, 0.01);
    EXPECT_EQ(RouteGeometry::of({line("a", {set(1), set(2), set(3), set(4)})}, 500).captionWidth(),
              80);
    // Each row adds 100 to a base of 16, which is what remains for no rows.
    EXPECT_EQ(RouteGeometry::height(6), 616);
    EXPECT_EQ(RouteGeometry::height(0), 16);
}

// Shows a map with lines of 4, 3 and 3 stops. Id 4 is used on both the first and the last line on
// purpose, so a lookup or selection that ignored the game's slug would be noticed.
class RouteMapTest : public ::testing::Test {
protected:
    RouteMapTest() {
        // a: 4 stops; b and c end in one release in two languages; c's newest is arriving.
        lines = {line("pokemon-jp", {set(1), set(2), set(3), set(4, "Édition")}),
                 line("pokemon", {set(11), set(12), set(13, "Edition")}),
                 line("mtg", {set(21), set(22), set(4, "Aether")}, {22, 4})};
        // The callback only records the station and does not select it, which lets a test tell a
        // reported click from a changed selection.
        map = std::make_unique<RouteMap>([this](const Home::Station& s) { picked.push_back(s); });
        map->setLines(lines);
        // The page's dark ground, for the colour probes.
        QPalette palette = map->palette();
        palette.setColor(QPalette::Window, Theme::surface());
        map->setPalette(palette);
        map->setAutoFillBackground(true);
        // The height is asked for after `setLines`, since it depends on the number of rows.
        map->resize(1000, map->heightForWidth(1000));
        map->show();
        // Clicks and pixel probes need a window that is really on screen. This is an EXPECT
        // because googletest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(map.get()));
    }
    std::vector<Home::Line> lines;
    std::unique_ptr<RouteMap> map;
    std::vector<Home::Station> picked;
};

// A line's name wider than the label column wraps between its words instead of being cut.
TEST_F(RouteMapTest, LongLineNamesWrapWithinTheLabelWidth) {
    const struct {
        const char* slug;
        QStringList lines;
    } cases[] = {
        {"pokemon-jp", {QStringLiteral("POKÉMON"), QStringLiteral("(JAPANESE)")}},
        {"mtg", {QStringLiteral("MAGIC: THE"), QStringLiteral("GATHERING")}},
        {"onepiece", {QStringLiteral("ONE PIECE")}},
    };
    QFont font = Theme::display(13, FontWeight::bold);
    // Size and spacing must equal the 13 and 0.8 passed to `lineLabelLines` below, or the widths
    // measured here would belong to another font.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    const QFontMetricsF metrics(font);
    for (const auto& c : cases) {
        const GameSign sign = GameSign::of(std::string_view(c.slug));
        const QStringList lines = lineLabelLines(sign, 13, 0.8, RouteGeometry::labelWidth);
        EXPECT_EQ(lines, c.lines) << c.slug;
        // Joining the pieces must give back the whole name, so wrapping may neither drop nor
        // shorten a word.
        EXPECT_EQ(lines.join(QLatin1Char(' ')), sign.name.toUpper()) << c.slug;
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), RouteGeometry::labelWidth) << c.slug;
    }
}

TEST_F(RouteMapTest, StationLooksFollowTheirState) {
    map->setSelected(Home::Station{"mtg", 22});
    const QColor tube = GameSign::of(std::string_view("pokemon")).tube();
    struct Case {
        const char* name;
        StationButton* button;
        QColor fill, ring, glow, caption;
        qreal ringWidth;
    };
    // The states combine. Selection brings the accent ring, glow and caption and the wider ring of
    // 4, while an arriving stop keeps its canvas fill even when selected. An interchange terminus
    // turns fill and glow white but keeps its line's colour in the ring.
    const std::vector<Case> cases{
        {"plain", map->station("pokemon", 11), Theme::text(), tube, tube, Theme::secondary(), 3},
        {"selected and arriving", map->station("mtg", 22), Theme::canvas(), Theme::accent(),
         Theme::accent(), Theme::accent(), 4},
        {"interchange terminus", map->station("pokemon", 13), QColor(Qt::white), tube,
         QColor(Qt::white), Theme::secondary(), 3},
        {"arriving terminus under an interchange", map->station("mtg", 4), Theme::canvas(),
         GameSign::of(std::string_view("mtg")).tube(), GameSign::of(std::string_view("mtg")).tube(),
         Theme::tertiary(), 3},
    };
    for (const auto& c : cases) {
        // A missing station ends the test here, before the pointer is used.
        ASSERT_NE(c.button, nullptr) << c.name;
        EXPECT_EQ(c.button->fill(), c.fill) << c.name;
        EXPECT_EQ(c.button->ring(), c.ring) << c.name;
        EXPECT_EQ(c.button->ringWidth(), c.ringWidth) << c.name;
        EXPECT_EQ(c.button->glow(), c.glow) << c.name;
        EXPECT_EQ(c.button->captionColour(), c.caption) << c.name;
    }
    // Set 4 also stands on the first line: only the line of the station's game shows it chosen.
    map->setSelected(Home::Station{"mtg", 4});
    EXPECT_TRUE(map->station("mtg", 4)->isSelected());
    EXPECT_FALSE(map->station("pokemon-jp", 4)->isSelected());
    // Both termini of the link look like interchanges; the first line's terminus does not
    // (its neighbour below ends elsewhere).
    EXPECT_TRUE(map->station("pokemon-jp", 4)->look().interchange);
    EXPECT_TRUE(map->station("pokemon", 13)->look().interchange);
    // Its neighbour above has the same date but another name, so an equal date alone does not make
    // an interchange.
    EXPECT_FALSE(map->station("mtg", 4)->look().interchange);
}

TEST_F(RouteMapTest, AStationsToolTipShowsTheSetNameAsItIs) {
    StationButton* button = map->station("pokemon", 11);
    ASSERT_NE(button, nullptr);
    StationButton::Look look = button->look();
    // Qt tooltips can render text that looks like markup as rich text. This name holds a bold and
    // an image tag, and the reader should see both as plain characters.
    look.stop.set.name = "<b>Ember</b> Tide<img src=\"x.png\">";
    button->setLook(look);
    EXPECT_EQ(shownToolTip(button->toolTip()),
              QStringLiteral("<b>Ember</b> Tide<img src=\"x.png\">"));
}

// A station's column counts from the line's offset: the first stop of the three-stop line stands
// in column 1, not 0. Termini have a fixed caption width of 166, other stops the one from the
// geometry.
TEST_F(RouteMapTest, StationsStandOnTheTracksWithTheirCaptionWidths) {
    const auto g = map->geometryFor(map->width());
    struct Case {
        std::string slug;
        std::int64_t id;
        int column;
        int row;
        qreal caption;
    };
    for (const Case& c :
         {Case{"pokemon-jp", 1, 0, 0, g.captionWidth()}, Case{"pokemon-jp", 4, 3, 0, 166},
          Case{"pokemon", 11, 1, 1, g.captionWidth()}, Case{"mtg", 4, 3, 2, 166}}) {
        StationButton* b = map->station(c.slug, c.id);
        ASSERT_NE(b, nullptr);
        // `markRect` is in the button's own coordinates, so the button's position is added to
        // compare with the map's.
        const QPointF centre = b->markRect().center() + QPointF(b->pos());
        EXPECT_NEAR(centre.x(), g.x(c.column), 1) << c.slug << c.id;
        EXPECT_NEAR(centre.y(), 100 * c.row + 24, 1) << c.slug << c.id;
        EXPECT_EQ(b->look().labelWidth, c.caption) << c.slug << c.id;
    }
}

TEST_F(RouteMapTest, DimmedRowsFadeButTheLinkDoesNot) {
    const auto g = map->geometryFor(map->width());
    // Each probe grabs the map again, so it sees the state painted at that moment.
    const auto probe = [&](QPoint p) { return map->grab().toImage().pixelColor(p); };
    const QColor ground = probe(QPoint(140, 95));  // between rows, left of every track
    // Sums the differences of the three channels, giving 0 for the ground colour itself and at
    // most 3.
    const auto distance = [&](const QColor& c) {
        return std::abs(c.redF() - ground.redF()) + std::abs(c.greenF() - ground.greenF()) +
               std::abs(c.blueF() - ground.blueF());
    };
    // Halfway between two columns the track is clear of station marks; row 2 has its centre at 2 *
    // 100 + 24 = 224.
    const QPoint track(static_cast<int>((g.x(2) + g.x(3)) / 2), 224);  // the mtg track
    const QPoint link(static_cast<int>(g.x(3)), 74);                   // between rows 0 and 1
    const QColor trackBright = probe(track);
    const QColor linkBright = probe(link);
    map->setFocusLine("pokemon");
    const QColor trackDim = probe(track);
    EXPECT_LT(distance(trackDim), distance(trackBright) * 0.5);
    EXPECT_EQ(probe(link), linkBright);
    // Without this, the equality above would also hold if no link were drawn and both probes hit
    // bare ground.
    EXPECT_GT(distance(linkBright), 0.5);
    EXPECT_EQ(map->station("mtg", 21)->rowOpacity(), RouteMap::dimmed);
    EXPECT_EQ(map->station("pokemon", 11)->rowOpacity(), 1);
    // A slug that matches no line still counts as a focus, so even the row that was bright before
    // is dimmed.
    map->setFocusLine("unknown");
    EXPECT_EQ(map->station("pokemon", 11)->rowOpacity(), RouteMap::dimmed);
}

TEST_F(RouteMapTest, ClicksOnTheMarkOrTheCaptionTextSelect) {
    StationButton* b = map->station("pokemon", 12);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->markRect().center().toPoint());
    // The text rectangles cover the drawn words only, while `captionRect` spans the full caption
    // width. The short name "Set" leaves room between the two for the third click.
    const QRectF name = b->textRects().first();
    QTest::mouseClick(b, Qt::LeftButton, {}, name.center().toPoint());
    // The caption block's empty right part is not the button.
    const QRectF block = b->captionRect();
    QTest::mouseClick(
        b, Qt::LeftButton, {},
        QPoint(static_cast<int>(block.right()) - 2, static_cast<int>(name.center().y())));
    // Three clicks but two picks: the one beside the text must not count.
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0], (Home::Station{"pokemon", 12}));
    EXPECT_FALSE(b->isSelected());  // the owner decides
}

TEST_F(RouteMapTest, StationsTellTheirNameTooltipAndState) {
    map->setSelected(Home::Station{"mtg", 22});
    StationButton* b = map->station("mtg", 22);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(iface, nullptr);
    // The spoken name joins set, game, card count and the arriving state, whereas the tooltip
    // holds the set name alone.
    EXPECT_EQ(iface->text(QAccessible::Name),
              QStringLiteral("Set, Magic: The Gathering, 120 cards, prices arriving"));
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_TRUE(iface->state().checked);
    EXPECT_EQ(b->toolTip(), QStringLiteral("Set"));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(map->station("mtg", 21))->state().checked);
}

TEST_F(RouteMapTest, RebuildsKeepStationsSoHoverSurvives) {
    StationButton* b = map->station("pokemon", 12);
    map->setSelected(Home::Station{"pokemon", 11});
    map->setFocusLine("mtg");
    // Comparing pointers proves that the same widget is still in use after both changes; a new
    // button in its place would lose the hover state.
    EXPECT_EQ(map->station("pokemon", 12), b);
}

// All stops share one date, so only the names decide who meets, and "X" equals "x" because case is
// ignored.
TEST(StripMapChoice, ShownLineAndPartner) {
    // b and c meet; a meets nobody.
    const std::vector<Home::Line> lines{line("a", {set(1, "A")}), line("b", {set(2, "X")}),
                                        line("c", {set(3, "x")}), line("d", {set(4, "x")})};
    struct Case {
        std::optional<std::string> focus;
        std::size_t shown;
        std::optional<std::size_t> partner;
    };
    // No focus and an unknown slug both fall back to the first line. Line c matches the lines on
    // both sides and takes the one below, index 3; d has none below and takes the one above, index
    // 2.
    for (const auto& c : {Case{std::nullopt, 0, std::nullopt}, Case{"zzz", 0, std::nullopt},
                          Case{"b", 1, 2}, Case{"c", 2, 3}, Case{"d", 3, 2}}) {
        const auto shown = StripMap::shownIndex(lines, c.focus);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(StripMap::partner(lines, shown), c.partner);
    }
}

TEST(StripMapView, NewestFirstWithTheChangeButtonUnderTheFirstRow) {
    std::vector<std::string> switched;
    std::vector<Home::Station> picked;
    StripMap strip([&](const Home::Station& s) { picked.push_back(s); },
                   [&](const std::string& slug) { switched.push_back(slug); });
    const std::vector<Home::Line> lines{
        line("pokemon-jp", {set(1), set(2), set(3), set(4, "Édition")}),
        line("pokemon", {set(13, "Edition")})};
    // The selected station has the id of the top stop but the other game's slug, so nothing on the
    // shown line may appear selected.
    strip.setState(lines, Home::Station{"pokemon", 4}, std::string("pokemon-jp"));
    strip.resize(strip.sizeHint());
    // Qt reports a child as visible only when its parents are shown, so the button checks below
    // depend on this call.
    strip.show();
    const auto stations = strip.stations();
    ASSERT_EQ(stations.size(), 4);
    // The strip reverses the line: it was given 1 to 4 and shows 4 at the top.
    EXPECT_EQ(stations[0]->look().stop.id(), 4);
    EXPECT_EQ(stations[3]->look().stop.id(), 1);
    EXPECT_TRUE(stations[0]->look().interchange);
    EXPECT_FALSE(stations[1]->look().interchange);
    EXPECT_FALSE(stations[0]->isSelected());  // another game's station
    for (auto* s : stations) EXPECT_EQ(s->look().labelWidth, StripMap::captionWidth);
    ASSERT_TRUE(strip.changeButton()->isVisible());
    EXPECT_EQ(strip.changeButton()->text(), QStringLiteral("Change here for Pokémon"));
    EXPECT_GT(strip.changeButton()->y(), stations[0]->y());
    EXPECT_LT(strip.changeButton()->y(), stations[1]->y());
    QTest::mouseClick(strip.changeButton(), Qt::LeftButton);
    // The button reports the partner's slug and leaves the switch to the owner, which is why the
    // next click still picks a pokemon-jp station.
    EXPECT_EQ(switched, std::vector<std::string>{"pokemon"});
    QTest::mouseClick(stations[1], Qt::LeftButton, {}, stations[1]->markRect().center().toPoint());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], (Home::Station{"pokemon-jp", 3}));

    // A single-stop line: one station, no button.
    strip.setState(lines, std::nullopt, std::string("pokemon"));
    // The stations are fetched anew after each `setState` instead of reusing the earlier list,
    // which belongs to the previous line.
    EXPECT_EQ(strip.stations().size(), 1);
    EXPECT_TRUE(strip.changeButton()->isVisible());  // pokemon meets pokemon-jp above
    // With no other line there is no partner to change to, so the button has to disappear again.
    strip.setState({line("solo", {set(7)})}, std::nullopt, std::nullopt);
    EXPECT_EQ(strip.stations().size(), 1);
    EXPECT_FALSE(strip.changeButton()->isVisible());
}

TEST(MapLegendLayout, OneRowWhenWideWrappedWholeWhenNarrow) {
    struct Case {
        int width;
        bool oneRow;
    };
    for (const Case c : {Case{900, true}, Case{300, false}}) {
        MapLegend legend;
        legend.resize(c.width, legend.heightForWidth(c.width));
        legend.show();
        // Lets pending layout events run, so that the positions read below are final.
        QApplication::processEvents();
        const auto entries = legend.entryWidgets();
        ASSERT_EQ(entries.size(), 4);
        QSet<int> rows;
        for (QWidget* entry : entries) {
            // Entries in one row share a y value, so the size of this set is the number of rows.
            rows.insert(entry->y());
            // Whole: each at its ideal size, inside the legend.
            EXPECT_EQ(entry->size(), entry->sizeHint()) << c.width;
            // `QRect::right` is x + width - 1, so 299 is the last column inside a width of 300. An
            // entry wider than the legend is measured against its own width instead.
            EXPECT_LE(entry->geometry().right(), std::max(c.width, entry->width()) - 1) << c.width;
        }
        EXPECT_EQ(rows.size() == 1, c.oneRow) << c.width;
        if (c.oneRow) {
            // The extra 1 makes up for the inclusive right edge: an entry ending at 99 and a next
            // one at 118 are 18 apart.
            EXPECT_EQ(entries[1]->x() - entries[0]->geometry().right() - 1, 18);
        } else {
            EXPECT_GT(rows.size(), 1);
        }
    }
}

}  // namespace
}  // namespace marrowby::test
