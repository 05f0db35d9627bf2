// The home map's values: floors, lines and their stops, the shelf of the day, name keys and
// interchanges.
#include "MarrowbyFeatures/Home/Home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unordered_set>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

// Checks the static functions of Home against hand-written tables, without a model, a network or a
// widget. The builders fill a set or game with defaults that pass the floor's filter (100 cards,
// no date), so a case spells out only the value it is about. Further down, ids, stopIds and
// arriving reduce a result to a plain vector that keeps its order, so a comparison checks order as
// well as content. The day is handed in as a string or a Date, so no result depends on the
// machine's clock, and the tests share no state.
CardSet makeSet(std::int64_t id, std::int64_t cards = 100,
                std::optional<std::string> date = std::nullopt, std::string name = "Set",
                std::string code = "") {
    CardSet set;
    set.id = id;
    set.cards = cards;
    set.releaseDate = std::move(date);
    set.name = std::move(name);
    set.code = std::move(code);
    return set;
}

// Two games built from the same arguments compare equal, which lets a test check that a floor
// carries its game through unchanged.
Game makeGame(std::string slug, std::int64_t cards = 1000) {
    Game game;
    game.slug = std::move(slug);
    game.cards = cards;
    return game;
}

// Takes the ids in the order given and neither sorts nor removes duplicates, so a wrong order
// fails a test just as a wrong set does.
std::vector<std::int64_t> ids(const std::vector<CardSet>& sets) {
    std::vector<std::int64_t> out;
    for (const auto& s : sets) out.push_back(s.id);
    return out;
}

std::vector<std::int64_t> stopIds(const Home::Line& line) {
    std::vector<std::int64_t> out;
    for (const auto& s : line.stops) out.push_back(s.id());
    return out;
}

// Walks the stops in the same order as stopIds, so position i in both vectors describes the same
// stop.
std::vector<bool> arriving(const Home::Line& line) {
    std::vector<bool> out;
    for (const auto& s : line.stops) out.push_back(s.arriving);
    return out;
}

TEST(HomeFloor, KeepsSetsWithTwentyCardsNotDatedAfterToday) {
    struct Case {
        const char* name;
        std::vector<CardSet> sets;
        std::vector<std::int64_t> expected;
    };
    // Each limit is tried from both sides: 20 cards against 19, the 16th against the 17th. The
    // limit of four counts qualifying sets only: in the last row set 1 has 5 cards and is dropped,
    // and sets 2 and 3 move up.
    const std::vector<Case> cases{
        {"twenty cards dated today qualify", {makeSet(1, 20, "2026-12-16")}, {1}},
        {"nineteen cards do not", {makeSet(1, 19, "2026-12-01")}, {}},
        {"a day after today is skipped", {makeSet(1, 50, "2026-12-17"), makeSet(2)}, {2}},
        {"no date qualifies", {makeSet(1, 50)}, {1}},
        {"six qualifying sets give the first four",
         {makeSet(1), makeSet(2), makeSet(3), makeSet(4), makeSet(5), makeSet(6)},
         {1, 2, 3, 4}},
        {"a short set does not take a place", {makeSet(1, 5), makeSet(2), makeSet(3)}, {2, 3}},
    };
    for (const auto& c : cases) {
        const auto f = Home::floor(makeGame("pokemon"), c.sets, "2026-12-16");
        EXPECT_EQ(ids(f.newest), c.expected) << c.name;
        EXPECT_EQ(f.game, makeGame("pokemon")) << c.name;
    }
}

TEST(HomeFloor, UndatedOnePieceSetsFollowShelfOrderBeforeTheFilter) {
    // No set has a date, so the order must come from the codes: OP from the highest number down,
    // then EB, then ST. OP09 would stand first but has only 10 cards. Taking four sets before the
    // card filter would leave 5, 2, 4; filtering first leaves room for ST10 and gives 5, 2, 4, 1.
    const std::vector<CardSet> sets{
        makeSet(1, 100, std::nullopt, "S", "ST10"), makeSet(2, 100, std::nullopt, "S", "OP03"),
        makeSet(3, 10, std::nullopt, "S", "OP09"), makeSet(4, 100, std::nullopt, "S", "EB01"),
        makeSet(5, 100, std::nullopt, "S", "OP05")};
    EXPECT_EQ(ids(Home::floor(makeGame("onepiece"), sets, "2026-12-16").newest),
              (std::vector<std::int64_t>{5, 2, 4, 1}));
    // Any other game keeps the service's order.
    EXPECT_EQ(ids(Home::floor(makeGame("mtg"), sets, "2026-12-16").newest),
              (std::vector<std::int64_t>{1, 2, 4, 5}));
}

TEST(HomeLines, FollowTheGameOrderStablyAndDropEmptyFloors) {
    // zeta and alpha are both unknown to the game order and tie behind yugioh. They must keep
    // their input order, zeta first, so an unstable sort or an alphabetical tie-break would fail
    // here. The pokemon floor has no sets and gives no line at all.
    const std::vector<Home::Floor> floors{
        {makeGame("zeta"), {makeSet(1)}},       {makeGame("yugioh"), {makeSet(2)}},
        {makeGame("alpha"), {makeSet(3)}},      {makeGame("pokemon"), {}},
        {makeGame("pokemon-jp"), {makeSet(4)}}, {makeGame("mtg"), {makeSet(5)}},
    };
    std::vector<std::string> slugs;
    for (const auto& l : Home::lines(floors, {})) slugs.push_back(l.slug);
    EXPECT_EQ(slugs, (std::vector<std::string>{"pokemon-jp", "mtg", "yugioh", "zeta", "alpha"}));
    EXPECT_TRUE(Home::lines({}, {}).empty());
    EXPECT_EQ(Home::gameIndex("pokemon-jp"), 0);
    EXPECT_EQ(Home::gameIndex("yugioh"), 5);
    // An unknown slug gets an index instead of an error, one above yugioh's 5, which is what sends
    // such games to the end of the lines.
    EXPECT_EQ(Home::gameIndex("unknown"), 6);
}

TEST(HomeLine, StopsFollowTheShelf) {
    // A floor lists its sets newest first, while a line runs from old to new. Set 10 is therefore
    // the first entry here and the last stop in the expected values below.
    const Home::Floor four{makeGame("mtg"), {makeSet(10), makeSet(11), makeSet(12), makeSet(13)}};
    const Home::Floor two{makeGame("mtg"), {makeSet(10), makeSet(11)}};
    // The list arr holds the ids that the shelf names as arriving. The shelf's cards stay empty,
    // since no expected value here rests on them.
    const auto shelf = [](std::int64_t setId, bool priced, std::vector<std::int64_t> arr,
                          std::string game = "mtg") {
        return Home::Shelf{std::move(game), makeSet(setId), priced, {}, std::move(arr)};
    };
    struct Case {
        const char* name;
        Home::Floor floor;
        std::vector<Home::Shelf> shelves;
        std::vector<std::int64_t> stops;
        std::vector<bool> arriving;
    };
    // A line shows the three newest sets unless the shelf is on the fourth: with set 13 priced,
    // stops 12, 11, 10 would leave the shelf's own set off, so the line grows to four. An unpriced
    // shelf marks every stop even though its arriving list is empty. In the row with three shelves
    // the pokemon one is passed over and the first mtg one decides; the later unpriced mtg shelf
    // would have marked all the stops.
    const std::vector<Case> cases{
        {"no shelf: three newest, none arriving", four, {}, {12, 11, 10}, {false, false, false}},
        {"priced on the newest", four, {shelf(10, true, {})}, {12, 11, 10}, {false, false, false}},
        {"priced on the third: newer ones arriving",
         four,
         {shelf(12, true, {10, 11})},
         {12, 11, 10},
         {false, true, true}},
        {"priced on the fourth shows four stops",
         four,
         {shelf(13, true, {10, 11, 12})},
         {13, 12, 11, 10},
         {false, true, true, true}},
        {"a shelf set outside the floor marks its arriving ids",
         four,
         {shelf(99, true, {11})},
         {12, 11, 10},
         {false, true, false}},
        {"an unpriced shelf marks every stop",
         four,
         {shelf(10, false, {})},
         {12, 11, 10},
         {true, true, true}},
        {"only the first shelf of the game counts",
         four,
         {shelf(77, true, {}, "pokemon"), shelf(10, true, {}), shelf(10, false, {})},
         {12, 11, 10},
         {false, false, false}},
        {"a short floor shows what it has", two, {}, {11, 10}, {false, false}},
    };
    for (const auto& c : cases) {
        const auto l = Home::line(c.floor, c.shelves);
        EXPECT_EQ(l.slug, "mtg") << c.name;
        EXPECT_EQ(stopIds(l), c.stops) << c.name;
        EXPECT_EQ(arriving(l), c.arriving) << c.name;
    }
}

// A day is 86,400,000 ms counted from the start of 1970, so dayAt(20000) is the first millisecond
// of day 20000. Adding 86,399,999 ms reaches the last one, and a negative day lies before 1970.
Date dayAt(std::int64_t day) {
    return Date{std::chrono::milliseconds{day * 86'400'000}};
}

TEST(HomeShelfOfTheDay, PicksByDayAmongPricedShelves) {
    const auto shelf = [](std::string game, bool priced) {
        return Home::Shelf{std::move(game), makeSet(1), priced, {}, {}};
    };
    const std::vector<Home::Shelf> three{shelf("a", true), shelf("b", true), shelf("c", true)};
    // Only b and d are priced. The pick must count positions among those two, not among all four.
    const std::vector<Home::Shelf> mixed{shelf("a", false), shelf("b", true), shelf("c", false),
                                         shelf("d", true)};
    const std::vector<Home::Shelf> unpriced{shelf("a", false), shelf("b", false)};
    struct Case {
        const char* name;
        std::vector<Home::Shelf> shelves;
        Date now;
        std::optional<std::string> expected;
    };
    // The index is the day number modulo the number of candidates. Day 20000 of three leaves 2, so
    // c; day 20001 of the two priced shelves leaves 1, so d; day 3 of two unpriced ones leaves 1,
    // so b. In C++ -1 % 3 is -1, so a negative remainder has to be wrapped to 2 before it can be
    // used as an index, which gives c for day -1.
    const std::vector<Case> cases{
        {"none", {}, dayAt(20000), std::nullopt},
        {"day 20000 of three", three, dayAt(20000), "c"},
        {"late in the day stays on the day", three, dayAt(20000) + 86'399'999ms, "c"},
        {"unpriced ignored while any is priced", mixed, dayAt(20001), "d"},
        {"all unpriced count", unpriced, dayAt(3), "b"},
        {"a day before 1970 still picks one", three, dayAt(-1), "c"},
        {"day minus three", three, dayAt(-3), "a"},
        // The fraction is dropped towards zero: half a day before 1970 is day 0.
        {"half a day before 1970", three, Date{-43'200'000ms}, "a"},
    };
    for (const auto& c : cases) {
        const auto got = Home::shelfOfTheDay(c.shelves, c.now);
        // This has to be an ASSERT: once both sides agree on having a value, the dereference of
        // c.expected below is valid. An EXPECT would carry on and could read an empty optional.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->game, *c.expected) << c.name;
        }
    }
}

TEST(HomeNameKey, FoldsCaseAccentsAndWidthKeepsAsciiLettersAndDigits) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Composed and decomposed accents must give the same key. A combining accent goes and its
    // letter stays, but the keycap is dropped as a whole; removing marks one code point at a time
    // would give "1deck". Width forms are folded while other compatibility forms are not: full
    // NFKC normalization would turn x² into "x2", where "x" is expected.
    const std::vector<Case> cases{
        {"Édition Spéciale 2", "editionspeciale2"},
        {"E\u0301dition Spe\u0301ciale 2", "editionspeciale2"},  // decomposed accents
        {"\uFF33\uFF34\uFF21\uFF32 \uFF11\uFF12", "star12"},     // full-width Latin and digits
        {"ポケモンカード", ""},                                  // kana only
        {"\uFF8A\uFF9F\uFF6B", ""},                              // half-width kana
        {"Fire 🔥 Set", "fireset"},
        {"1\uFE0F\u20E3 Deck", "deck"},  // a keycap cluster is not a single digit
        {"Line\r\nBreak", "linebreak"},
        {"x²", "x"},            // a superscript is not a width form
        {"①②", ""},             // nor are circled digits
        {"Straße", "strasse"},  // case folding spells out sharp s
        {"OP-05: Awakening!", "op05awakening"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Home::nameKey(c.input), c.expected) << c.input;
}

// Builds a line whose only stop, and so its last, carries the given date and name. Every such set
// has id 1 and the floor's list stays empty, so the date and the name are what differs between two
// lines. The slug is used twice and is therefore copied, not moved.
Home::Line lineEnding(std::string slug, std::optional<std::string> date, std::string name) {
    return Home::Line{slug, {makeGame(slug), {}}, {Home::Stop{makeSet(1, 50, date, name), false}}};
}

TEST(HomeInterchange, NeedsEqualDatesAndNameKeysOfTheLastStops) {
    struct Case {
        const char* name;
        std::vector<Home::Line> lines;
        std::ptrdiff_t at;
        bool expected;
    };
    const auto a = lineEnding("a", "2026-01-01", "Édition");
    // The index at stands for the pair of lines at and at + 1. With two lines only 0 names a pair;
    // 1 has no successor and -1 no line, and both must answer false instead of reading outside the
    // vector. An empty date string is a value and equals another empty one, whereas a missing date
    // does not match a present one. Kana and kanji names both reduce to the empty key, so with
    // equal dates they count as the same release.
    const std::vector<Case> cases{
        {"accent against none", {a, lineEnding("b", "2026-01-01", "edition")}, 0, true},
        {"other date", {a, lineEnding("b", "2026-01-02", "edition")}, 0, false},
        {"other name", {a, lineEnding("b", "2026-01-01", "editions")}, 0, false},
        {"last index", {a, lineEnding("b", "2026-01-01", "edition")}, 1, false},
        {"negative index", {a, lineEnding("b", "2026-01-01", "edition")}, -1, false},
        {"missing date on one side", {a, lineEnding("b", std::nullopt, "edition")}, 0, false},
        {"two empty dates are equal",
         {lineEnding("a", "", "X"), lineEnding("b", "", "x")},
         0,
         true},
        {"names without ASCII are equal (empty keys)",
         {lineEnding("a", "2026-01-01", "ポケモン"), lineEnding("b", "2026-01-01", "遊戯王")},
         0,
         true},
        {"a line without stops", {a, Home::Line{"b", {makeGame("b"), {}}, {}}}, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Home::isInterchange(c.lines, c.at), c.expected) << c.name;
}

TEST(HomeStation, HashesAndComparesSlugAndSetId) {
    // The entries differ in only one part from {"a", 1}. If equality left out the slug or the set
    // id, two of them would merge and the size would be 2.
    std::unordered_set<Home::Station> seen{{"a", 1}, {"a", 2}, {"b", 1}};
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.contains(Home::Station{"a", 2}));
    // Slug b and id 2 both occur in the set, but not together, so a lookup must compare the pair.
    EXPECT_FALSE(seen.contains(Home::Station{"b", 2}));
}

}  // namespace
}  // namespace marrowby
