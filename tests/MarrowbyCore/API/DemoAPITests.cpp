// The demo client over its embedded fixtures and over small fixture folders.
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace marrowby;

namespace {

// A fixture folder holding the given files; removed at the end.
class FixtureFolder {
public:
    // A fresh random suffix gives each folder its own path, so a test can hold several at once.
    // Map keys are fixture names without the ".json" ending, and bodies are written as given, so
    // they may be broken JSON on purpose.
    explicit FixtureFolder(const std::map<std::string, std::string>& files)
        : m_path(std::filesystem::temp_directory_path() / ("demo-" + Uuid::random())) {
        std::filesystem::create_directories(m_path);
        // Each stream is a temporary that closes at the end of its statement, so every file is
        // complete on disk before api() hands the folder to a client.
        for (const auto& [name, body] : files) std::ofstream(m_path / (name + ".json")) << body;
    }
    ~FixtureFolder() { std::filesystem::remove_all(m_path); }
    // Builds a new client over the same folder on each call. Keep the FixtureFolder alive while
    // its client is in use, because the destructor deletes the files; the tests declare the folder
    // first for that reason.
    [[nodiscard]] DemoAPI api() const {
        return DemoAPI("https://demo.test/", DemoFixtures::directory(m_path));
    }

private:
    std::filesystem::path m_path;
};

const std::string kSet1 = R"({"id": 1, "game": "pokemon", "code": "emt", "name": "Ember Tide",
    "cards": 2, "rarities": []})";
// The third card has no rarity code, which the filter test relies on. Every card's set name
// contains "Ember" but only one card name does, so a search for "ember" shows which fields are
// matched.
const std::string kCards = R"({"page": {"total": 3, "page": 1, "per_page": 200}, "items": [
    {"id": 1, "game": "pokemon", "set_id": 1, "set_code": "emt", "set_name": "Ember Tide",
     "number": "1", "name": "Cinder Pup", "rarity_code": "C"},
    {"id": 2, "game": "pokemon", "set_id": 1, "set_code": "emt", "set_name": "Ember Tide",
     "number": "24", "name": "Emberwing", "rarity_code": "R"},
    {"id": 3, "game": "pokemon", "set_id": 1, "set_code": "emt", "set_name": "Ember Tide",
     "number": "25", "name": "Nameless"}]})";
// Its card belongs to another set and has an id that kCards lacks, so a result shows which of the
// two fixtures it came from.
const std::string kSearch = R"({"page": {"total": 1, "page": 1, "per_page": 40}, "items": [
    {"id": 9, "game": "pokemon", "set_id": 2, "set_code": "frh", "set_name": "Frost Hollow",
     "number": "3", "name": "Young Emberwing"}]})";

// Builds a price history body with one point per value, on consecutive days from 2026-11-01. An
// empty optional becomes a JSON null, a day without a price: {100, nullopt, 110} gives 100 on the
// 1st, null on the 2nd and 110 on the 3rd.
std::string history(const std::vector<std::optional<int>>& values) {
    std::string points;
    int day = 1;
    for (const auto& value : values) {
        if (!points.empty()) points += ',';
        points += R"({"day": "2026-11-)" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                  R"(", "value": )" + (value ? std::to_string(*value) : "null") + "}";
        ++day;
    }
    // The currency is fixed to EUR, which is why a valuation built on this history answers in EUR
    // even when USD was asked for.
    return R"({"printing_id": 1, "currency": "EUR", "estimated": false, "basis": "trend",
               "range": "3m", "points": [)" +
           points + "]}";
}

// Keeps the order of the list and any repeats, so comparing the result checks ordering and
// duplicates as well as membership.
std::vector<std::int64_t> ids(const CardList& list) {
    std::vector<std::int64_t> out;
    for (const auto& card : list.items) out.push_back(card.id);
    return out;
}

ValuationItemIn item(std::string id, std::int64_t qty) {
    ValuationItemIn in;
    in.id = std::move(id);
    in.printingId = 1;
    in.qty = qty;
    return in;
}

}  // namespace

// Reads the fixtures built into the client, as no folder is passed, and cross-checks them: the
// same set, card and printing must look alike in every answer that mentions them.
TEST(DemoFixtures, EveryEmbeddedFixtureDecodesAndAgrees) {
    DemoAPI api("https://demo.invalid/");
    const auto games = api.fetchGames({});
    const auto pokemon =
        std::find_if(games.begin(), games.end(), [](const Game& g) { return g.slug == "pokemon"; });
    // Fatal, because a demo without this game would make the checks below meaningless.
    ASSERT_NE(pokemon, games.end());
    for (const auto& game : games) {
        if (game.slug != "pokemon") {
            EXPECT_LE(game.cards, 0) << game.slug;  // no sets in the demo
        }
    }

    const auto set = api.fetchSetDetail(1, {});
    const auto sets = api.fetchSets("pokemon", {});
    EXPECT_TRUE(std::any_of(sets.begin(), sets.end(), [&](const CardSet& s) {
        return s.id == set.id && s.code == set.code && s.name == set.name;
    }));

    // Asks for a page of 200 so that the whole set arrives at once; the next check proves it did,
    // since the total must equal the number of items received.
    const auto cards = api.fetchSetCards(1, {}, "number", Market::us, 1, 200, {});
    EXPECT_EQ(cards.page.total, static_cast<std::int64_t>(cards.items.size()));
    EXPECT_EQ(set.cards, cards.page.total);
    std::map<std::string, std::int64_t> perRarity;
    std::set<std::string> numbers;
    for (const auto& card : cards.items) {
        EXPECT_EQ(card.game, "pokemon");
        EXPECT_EQ(card.setId, set.id);
        EXPECT_EQ(card.setCode, set.code);
        EXPECT_EQ(card.setName, set.name);
        EXPECT_FALSE(card.image) << "demo runs never reach the network";
        // insert() reports false in its second member when the number is already there, so two
        // cards sharing a number fail here.
        EXPECT_TRUE(numbers.insert(card.number).second) << card.number;
        ++perRarity[card.rarityCode.value_or("")];
    }
    EXPECT_GE(perRarity.size(), 3u);
    // operator[] yields 0 for a code no card carries, so a rarity that claims cards the list lacks
    // fails instead of being passed over.
    for (const auto& rarity : set.rarities) EXPECT_EQ(perRarity[rarity.code], rarity.cards);

    // The lookup below goes by the id in the answer, not by the 0 asked for, and finds the same
    // card in the set list to compare name, number and price.
    const auto card = api.fetchCardDetail(0, Market::us, {});
    const auto summary = std::find_if(cards.items.begin(), cards.items.end(),
                                      [&](const CardSummary& c) { return c.id == card.id; });
    ASSERT_NE(summary, cards.items.end());
    EXPECT_EQ(summary->name, card.name);
    EXPECT_EQ(summary->number, card.number);
    EXPECT_EQ(summary->marketPrice, card.marketPrice);
    EXPECT_TRUE(card.buyLinks.empty());
    // Fatal, because the default printing is dereferenced from here on.
    ASSERT_TRUE(card.defaultPrinting());
    EXPECT_TRUE(card.defaultPrinting()->isDefault);

    const auto prices =
        api.fetchPriceHistory(card.defaultPrinting()->id, ChartRange::m3, Market::eu, "NM", {});
    EXPECT_EQ(prices.printingId, card.defaultPrinting()->id);
    EXPECT_EQ(prices.currency, "EUR");
    EXPECT_EQ(prices.market, Market::eu);
    EXPECT_NE(prices.historyStatus, "loading");
    // Starting from the opposite extremes lets the first valued point replace both bounds.
    std::int64_t low = INT64_MAX, high = INT64_MIN, valued = 0;
    std::string previousDay;
    for (const auto& point : prices.points) {
        // Days are compared as text, which for year-month-day strings is date order. The
        // comparison is strict, so a repeated day fails too; the empty start value sorts before
        // any day.
        EXPECT_GT(point.day, previousDay);
        previousDay = point.day;
        // A day without a price still takes part in the order check above, but not in the count or
        // the bounds.
        if (!point.value) continue;
        ++valued;
        low = std::min(low, *point.value);
        high = std::max(high, *point.value);
    }
    // A 30-day change needs 31 valued points, the last one and the one thirty steps before it. The
    // next check asks for at least one gap, so the demo chart also covers days without a price.
    EXPECT_GE(valued, 31);
    EXPECT_LT(valued, static_cast<std::int64_t>(prices.points.size()));
    EXPECT_EQ(prices.low, low);
    EXPECT_EQ(prices.high, high);

    // Searching for a piece of the shared word finds every card of the search fixture.
    const auto found = api.searchCards("EMBERW", std::nullopt, Market::us, 1, {});
    EXPECT_GE(found.items.size(), 4u);
    const auto valuation =
        api.fetchValuation({{item("h", 1)}, "EUR", Market::eu, "1m", "actual"}, {});
    // Both changes can only be present because the history holds enough valued points, as counted
    // above.
    EXPECT_TRUE(valuation.change1d && valuation.change30d);
}

TEST(DemoAPIFixtures, SetsAndPages) {
    // The list fixture is a JSON null, so the one set the client reports comes from the "set_1"
    // fixture instead.
    FixtureFolder folder({{"sets_pokemon", "null"}, {"set_1", kSet1}, {"set_1_cards", kCards}});
    DemoAPI api = folder.api();
    // The slug is matched with its case: "Pokemon" is an unknown game and gives an empty list, not
    // an error.
    EXPECT_TRUE(api.fetchSets("Pokemon", {}).empty());
    const auto sets = api.fetchSets("pokemon", {});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].name, "Ember Tide");

    // The filter selects but doesn't reorder: R is asked for first, yet card 1 (C) still precedes
    // card 2 (R), as in the fixture.
    EXPECT_EQ(ids(api.fetchSetCards(1, {"R", "C"}, "", Market::us, 1, 200, {})),
              (std::vector<std::int64_t>{1, 2}));
    // This filter picks the card that has no rarity code at all, card 3.
    EXPECT_EQ(ids(api.fetchSetCards(1, {""}, "", Market::us, 1, 200, {})),
              (std::vector<std::int64_t>{3}));
    // The total stays the fixture's 3 although only one card passes the filter. Searches differ:
    // their total is recounted from the matches.
    EXPECT_EQ(api.fetchSetCards(1, {"R"}, "", Market::us, 1, 200, {}).page.total, 3);

    FixtureFolder empty(std::map<std::string, std::string>{});
    // A missing card list is an empty page, not a failure, and the answer repeats the page and
    // page size that were asked for.
    const auto page2 = empty.api().fetchSetCards(1, {}, "", Market::us, 2, 50, {});
    EXPECT_EQ(page2.page, (Page{0, 2, 50}));
    EXPECT_TRUE(page2.items.empty());
}

TEST(DemoAPIFixtures, Search) {
    FixtureFolder folder({{"search_charizard", kSearch}, {"set_1_cards", kCards}});
    DemoAPI api = folder.api();
    // Matches from the search fixture come first, then those from the set's cards, so 9 precedes
    // 2. Case is ignored and the word may stand anywhere in the name, as in "Young Emberwing".
    EXPECT_EQ(ids(api.searchCards("emberWING", std::nullopt, Market::us, 1, {})),
              (std::vector<std::int64_t>{9, 2}));
    // No card name contains "25", so card 3 can only be found by its number.
    EXPECT_EQ(ids(api.searchCards("25", std::nullopt, Market::us, 1, {})),
              (std::vector<std::int64_t>{3}));
    // The total is the number of matches, and every match is on the first page.
    for (const auto& [query, total] :
         std::vector<std::pair<std::string, std::int64_t>>{{"x", 0}, {"ember", 2}, {"25", 1}}) {
        const auto found = api.searchCards(query, std::nullopt, Market::us, 1, {});
        EXPECT_EQ(found.page.total, total) << query;
        EXPECT_EQ(found.items.size(), static_cast<std::size_t>(total)) << query;
        // As the first page already holds every match, the second is empty even for a query that
        // finds something.
        EXPECT_TRUE(api.searchCards(query, std::nullopt, Market::us, 2, {}).items.empty()) << query;
    }
    // A card in both fixtures is found once.
    const std::string searchWithASetCard = R"({"page": {"total": 2, "page": 1, "per_page": 40},
        "items": [{"id": 2, "game": "pokemon", "set_id": 1, "set_code": "emt",
                   "set_name": "Ember Tide", "number": "24", "name": "Emberwing"}]})";
    FixtureFolder overlapping({{"search_charizard", searchWithASetCard}, {"set_1_cards", kCards}});
    const auto once = overlapping.api().searchCards("emberwing", std::nullopt, Market::us, 1, {});
    EXPECT_EQ(ids(once), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(once.page.total, 1);

    // A set list that doesn't parse is tolerated: the search goes on with the search fixture
    // alone, so only card 9 is left.
    FixtureFolder onlySearch({{"search_charizard", kSearch}, {"set_1_cards", "{"}});
    EXPECT_EQ(ids(onlySearch.api().searchCards("ember", std::nullopt, Market::us, 1, {})),
              (std::vector<std::int64_t>{9}));
    FixtureFolder noSearch({{"set_1_cards", kCards}});
    // The search fixture itself is required. Without it the call fails, even though the set's
    // cards hold a match.
    EXPECT_THROW(noSearch.api().searchCards("ember", std::nullopt, Market::us, 1, {}), APIError);
}

TEST(DemoAPIFixtures, Valuation) {
    FixtureFolder folder({{"history", history({100, std::nullopt, 110})}});
    DemoAPI api = folder.api();
    // The quantities add up to 5, and each priced day is worth 5 times its price: 5 × 100 = 500
    // and 5 × 110 = 550. The day without a price is dropped, which leaves two points.
    const auto v =
        api.fetchValuation({{item("a", 2), item("b", 3)}, "USD", Market::us, "1y", "current"}, {});
    ASSERT_EQ(v.points.size(), 2u);
    EXPECT_EQ(v.points[0].value, 500);
    EXPECT_EQ(v.points[1].value, 550);
    EXPECT_EQ(v.current, (Money{550, "EUR"}));
    EXPECT_EQ(v.costBasis, (Money{0, "EUR"}));
    // The change is taken between the last two points kept, 550 − 500, although an unpriced day
    // lies between them.
    EXPECT_EQ(v.change1d, 50);
    // Two points don't reach thirty steps back, so there is no 30-day change at all, not a zero.
    EXPECT_FALSE(v.change30d);
    EXPECT_EQ(v.range, "1y");
    EXPECT_EQ(v.mode, "current");
    EXPECT_EQ(v.pricedItems, 2);
    EXPECT_EQ(v.backfilledItems, 0);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[1], (ItemValue{"b", Money{550, "EUR"}, "cardmarket", Market::eu, false, false,
                                     "aggregate"}));

    // With no holdings the chart is that of a single copy: 1 × 110.
    EXPECT_EQ(api.fetchValuation({{}, "EUR", Market::eu, "1m", "actual"}, {}).current.minor, 110);

    // Thirty tens and a final 40 make 31 points. Thirty steps back from the last is the first, so
    // the change is 40 − 10 = 30.
    std::vector<std::optional<int>> longer(31, 10);
    longer.back() = 40;
    FixtureFolder month({{"history", history(longer)}});
    EXPECT_EQ(month.api().fetchValuation({{}, "EUR", Market::eu, "1m", "actual"}, {}).change30d,
              30);

    // INT64_MAX / 1000 is about 9.2 × 10^15; times two billion it is far beyond 64 bits. The
    // client must report an error and not a wrapped total.
    FixtureFolder huge({{"history", history({2000000000})}});
    EXPECT_THROW(huge.api().fetchValuation(
                     {{item("a", INT64_MAX / 1000)}, "EUR", Market::eu, "1m", "actual"}, {}),
                 APIError);
}

TEST(DemoAPIFixtures, MissingAndBrokenFixtures) {
    // The card body is valid JSON but an array, so it parses and then fails to decode as a card.
    FixtureFolder folder(std::map<std::string, std::string>{{"card", "[1, 2]"}});
    DemoAPI api = folder.api();
    try {
        api.fetchGames({});
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        // The message names the fixture by its demo path, not by the temporary folder it was
        // looked up in.
        EXPECT_EQ(error.text(), "missing demo/games.json");
    }
    EXPECT_THROW(api.fetchCardDetail(1, Market::us, {}), DecodeError);
    EXPECT_THROW(api.fetchSets("pokemon", {}), APIError);  // no list and no "set_1"
}

// The folder is empty, so nothing checked here can come from a fixture file.
TEST(DemoAPIFixed, Answers) {
    FixtureFolder empty(std::map<std::string, std::string>{});
    DemoAPI api = empty.api();
    const auto currencies = api.fetchCurrencies({});
    ASSERT_EQ(currencies.size(), 30u);
    EXPECT_EQ(currencies.front().code, "AUD");
    EXPECT_EQ(currencies.back().code, "ZAR");
    for (const auto& info : currencies) {
        // These three currencies have no minor unit in this table, so their amounts count whole
        // units; the others use two decimals.
        const bool whole = info.code == "ISK" || info.code == "JPY" || info.code == "KRW";
        EXPECT_EQ(info.minorUnits, whole ? 0 : 2) << info.code;
        EXPECT_FALSE(info.rateDay);
    }
    // Completion is empty even for a set named in the request, but still carries the market's
    // currency.
    EXPECT_EQ(api.fetchCompletion({}, Market::jp, std::vector<std::int64_t>{1}, {}),
              (Completion{"JPY", {}}));
    EXPECT_TRUE(api.fetchCards({1, 2, 3}, Market::us, {}).empty());
    EXPECT_TRUE(api.fetchAlerts({}).empty());
    EXPECT_TRUE(api.fetchAlertEvents("a", {}).empty());
    EXPECT_FALSE(api.fetchSignInOptions({}));
    // Deleting an unknown alert must simply return; an exception would fail the test without any
    // check here.
    api.deleteAlert("nobody", {});
    // Creating and updating must fail alike, so both run through the same check of the full
    // message. Reaching the line after the call means nothing was thrown.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { api.createAlert({}, {}); },
             [&] { api.updateAlert("a", false, std::nullopt, std::nullopt, std::nullopt, {}); }}) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const APIError& error) {
            EXPECT_EQ(error.errorDescription(), "Server error 501: alerts need an account");
        }
    }
    EXPECT_EQ(api.baseURL(), "https://demo.test/");
    EXPECT_EQ(api.resolveURL("img/a.png"), "https://demo.test/img/a.png");
}

TEST(DemoAPISelection, DemoFlagOrNoService) {
    const std::vector<std::string_view> plain{"tesmira"};
    const std::vector<std::string_view> demo{"tesmira", "--demo"};
    // The flag wins even when a service address is given.
    EXPECT_TRUE(useDemoClient(demo, "https://tesmira.example/"));
    EXPECT_TRUE(useDemoClient(plain, ""));
    EXPECT_FALSE(useDemoClient(plain, "https://tesmira.example/"));
    // The argument must match exactly, so "--demo=1" doesn't switch the demo on.
    EXPECT_FALSE(useDemoClient(std::vector<std::string_view>{"tesmira", "--demo=1"},
                               "https://tesmira.example/"));
}
