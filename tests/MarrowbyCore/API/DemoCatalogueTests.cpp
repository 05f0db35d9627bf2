// The demo catalogue client, always through MarrowbyAPI: every card its own, every set its own
// cards, every number adding up, and a collection that survives its own CSV round trip.
#include "ManualClock.h"
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/DemoCatalogue.h"
#include "MarrowbyCore/API/SearchExamples.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Store/CollectionCSV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <set>

using namespace marrowby;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees a client or clock that
// another one used.
class DemoCatalogueTest : public ::testing::Test {
protected:
    // Declared before the client because members are initialised in this order and the client
    // takes the clock.
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::unique_ptr<MarrowbyAPI> api = std::make_unique<DemoCatalogue>("https://demo.test/", clock);
    const std::string today = "2026-12-15";  // the manual clock's day
};

// Turns a call's outcome into one number to compare: 0 when it returns normally, the HTTP status
// for an HTTP error, and -1 for any other kind of APIError. Other exceptions pass through and fail
// the test.
std::int64_t status(const std::function<void()>& call) {
    try {
        call();
    } catch (const APIError& error) {
        return error.kind() == APIError::Kind::http ? error.status() : -1;
    }
    return 0;
}

// The condition is "NM" unless the caller names another; graded() passes none, as a graded card is
// described by its grade.
ValuationItemIn holding(std::string id, std::int64_t printing, std::int64_t qty,
                        std::optional<std::string> condition = "NM") {
    ValuationItemIn item;
    item.id = std::move(id);
    item.printingId = printing;
    item.qty = qty;
    item.condition = std::move(condition);
    return item;
}

// Always a single copy, with a grader and grade in place of the condition.
ValuationItemIn graded(std::string id, std::int64_t printing, std::string grader, double grade) {
    ValuationItemIn item = holding(std::move(id), printing, 1, std::nullopt);
    item.grader = std::move(grader);
    item.grade = grade;
    return item;
}

// The first card of a set (in set order) that `keep` accepts.
CardSummary firstCard(MarrowbyAPI& api, std::int64_t setId, Market market,
                      const std::function<bool(const CardSummary&)>& keep) {
    for (const CardSummary& card : api.fetchAllSetCards(setId, {}, "number", market, 15, {}).items)
        if (keep(card)) return card;
    // A function that returns a value can't use the fatal ASSERT macros, so this records the
    // failure and hands back an empty card.
    ADD_FAILURE() << "no such card in set " << setId;
    return {};
}

// The ids of every card a search finds, all pages.
std::set<std::int64_t> found(MarrowbyAPI& api, const std::string& query) {
    std::set<std::int64_t> ids;
    // Stops once the pages read cover the total: with 41 matches at 40 a page, 40 is too few after
    // page 1 and 80 is enough after page 2. An empty page also ends the loop, so a total that is
    // too high can't keep it running for ever.
    for (std::int64_t page = 1;; ++page) {
        const CardList list = api.searchCards(query, std::nullopt, Market::us, page, {});
        for (const CardSummary& card : list.items) ids.insert(card.id);
        if (list.items.empty() || page * list.page.perPage >= list.page.total) return ids;
    }
}

// The card numbered `number` in every set that `keep` accepts, read through the set pages.
std::set<std::int64_t> numbered(MarrowbyAPI& api, const std::string& number,
                                const std::function<bool(const CardSet&)>& keep) {
    // Collects the expected answer without using the search, so search results are judged against
    // an independent reading of the catalogue.
    std::set<std::int64_t> ids;
    for (const Game& game : api.fetchGames({})) {
        for (const CardSet& set : api.fetchSets(game.slug, {})) {
            if (!keep(set)) continue;
            for (const CardSummary& card :
                 api.fetchAllSetCards(set.id, {}, "number", Market::us, 15, {}).items) {
                // Whole strings are compared, so "24" doesn't take in 124 or 240.
                if (card.number == number) ids.insert(card.id);
            }
        }
    }
    return ids;
}

}  // namespace

// Guards the search examples shown to users: if one is changed, or the catalogue is, so that an
// example finds nothing, this fails and names the query.
TEST_F(DemoCatalogueTest, EverySearchTheAppSuggestsFindsACard) {
    std::vector<std::string_view> suggested(SearchExamples::home.begin(),
                                            SearchExamples::home.end());
    suggested.insert(suggested.end(), {SearchExamples::codeNumber, SearchExamples::printedNumber,
                                       SearchExamples::setCode});
    for (const std::string_view query : suggested) {
        EXPECT_FALSE(found(*api, std::string(query)).empty()) << query;
    }
    // The example name is a card's whole name, and comes first.
    const CardList named = api->searchCards("Charizard ex", std::nullopt, Market::us, 1, {});
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(named.items.empty());
    EXPECT_EQ(named.items.front().displayName(), "Charizard ex");
}

TEST_F(DemoCatalogueTest, ACardNumberFindsThatNumberInTheSetsItNames) {
    // Makes a filter for numbered() that keeps the sets with the given printed total. The number
    // is captured by value because the returned lambda outlives this call.
    const auto total = [](std::int64_t printed) {
        return [printed](const CardSet& set) { return set.printedTotal == printed; };
    };
    // Compares the code with its case, unlike the search: "EMT-24" must find the cards of the set
    // coded "emt", and "op05-0119" those of "OP05".
    const auto code = [](std::string wanted) {
        return [wanted](const CardSet& set) { return set.code == wanted; };
    };
    const auto any = [](const CardSet&) { return true; };
    // One query with the answer it should have: the card number, which sets it may come from, and
    // whether no card at all is expected.
    struct Case {
        std::string query;
        std::string number;
        std::function<bool(const CardSet&)> keep;
        // Set only where no card should match. Comparing it with the expected ids keeps a case
        // from passing just because both sides are empty.
        bool none = false;
    };
    // Leading zeros and spaces around the slash make no difference. A number may exceed the
    // printed total, as in 199/165. In "emt-jp-24" the set code itself has a dash, so only the
    // last dash parts the code from the number.
    const Case cases[] = {
        {"024", "24", any},
        // As printed on the card: its number over its set's printed total.
        {"24/180", "24", total(180)},
        {"024/180", "24", total(180)},
        {"24 / 180", "24", total(180)},
        {"24/ 0180", "24", total(180)},
        {"199/165", "199", total(165)},
        {"4/102", "4", total(102)},
        {"24/181", "24", total(181), true},
        // A set's code and a number, joined by a dash or apart.
        {"OP05-119", "119", code("OP05")},
        {"op05-0119", "119", code("OP05")},
        {"EMT-24", "24", code("emt")},
        {"emt-jp-24", "24", code("emt-jp")},
        {"MEW 25", "25", code("mew")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::set<std::int64_t> expected = numbered(*api, c.number, c.keep);
        // Checks the case itself first: if the catalogue lost the set it relies on, this line
        // fails before the search is blamed.
        EXPECT_EQ(expected.empty(), c.none);
        EXPECT_EQ(found(*api, c.query), expected);
    }
    // A set code beside a printed number narrows the search further: of all the cards numbered 24,
    // only card 124 is left. The next line does the same with a name.
    EXPECT_EQ(found(*api, "emt 24/180"), (std::set<std::int64_t>{124}));
    EXPECT_EQ(found(*api, "Emberwing 24/180"), (std::set<std::int64_t>{124}));
}

// Follows each search hit to the card page and the batch lookup, and expects the same card with
// the same price in all three.
TEST_F(DemoCatalogueTest, EveryIdFromASearchAnswersItsOwnCard) {
    // A minimum of 41 forces a second page, since a page holds 40; smaller minimums only ask that
    // the query finds something.
    struct Case {
        std::string query;
        Market market;
        std::int64_t atLeast;
    };
    const Case cases[] = {
        {"ember", Market::us, 41},          {"EMBERWING", Market::eu, 2},
        {"frost hollow 12", Market::jp, 1}, {"captain", Market::us, 41},
        {"lumen lamp", Market::eu, 1},      {"24", Market::us, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const CardList first = api->searchCards(c.query, std::nullopt, c.market, 1, {});
        EXPECT_GE(first.page.total, c.atLeast);
        EXPECT_EQ(first.page.perPage, 40);
        std::vector<CardSummary> all = first.items;
        // Reads on while earlier pages don't cover the total: with 41 matches page 2 is read, as
        // 40 < 41, but not page 3, as 80 is past it.
        for (std::int64_t page = 2; (page - 1) * 40 < first.page.total; ++page) {
            const CardList next = api->searchCards(c.query, std::nullopt, c.market, page, {});
            EXPECT_EQ(next.page.page, page);
            EXPECT_LE(next.items.size(), 40u);
            all.insert(all.end(), next.items.begin(), next.items.end());
        }
        // Together with the check for repeated ids below, this shows that paging neither drops a
        // card nor lists one twice.
        EXPECT_EQ(static_cast<std::int64_t>(all.size()), first.page.total);
        std::set<std::int64_t> ids;
        for (const CardSummary& found : all) {
            EXPECT_TRUE(ids.insert(found.id).second) << "repeated " << found.id;
            const CardDetail card = api->fetchCardDetail(found.id, c.market, {});
            // The page's card is the tile's card: every shared field, price included.
            EXPECT_EQ(static_cast<const CardBase&>(card), static_cast<const CardBase&>(found))
                << found.id;
            // The printing a tile points at has to be the card's default one, so the price on the
            // tile and the one on the card page belong to the same printing.
            EXPECT_EQ(card.defaultPrinting()->id, found.printingId);
            const auto byId = api->fetchCards({found.id}, c.market, {});
            ASSERT_EQ(byId.size(), 1u);
            // Reducing the full card to a summary must give back the tile exactly, in every field
            // the summary compares.
            EXPECT_EQ(byId.front().summary(), found);
        }
        // A page far past the end is an empty list, not an error.
        EXPECT_TRUE(api->searchCards(c.query, std::nullopt, c.market, 99, {}).items.empty());
    }
    // A blank query finds nothing; it doesn't list the whole catalogue.
    EXPECT_EQ(api->searchCards("  ", std::nullopt, Market::us, 1, {}).page.total, 0);
    EXPECT_EQ(api->searchCards("zzzz", std::nullopt, Market::us, 1, {}).page.total, 0);
    // The guides' card, and the best match first.
    const CardDetail guide = api->fetchCardDetail(124, Market::us, {});
    EXPECT_EQ(guide.displayName(), "Emberwing · Tideborn");
    EXPECT_EQ(guide.setId, 1);
    // The whole name "Emberwing" ranks ahead of longer names that merely contain it.
    EXPECT_EQ(api->searchCards("emberwing", std::nullopt, Market::us, 1, {}).items.front().name,
              "Emberwing");
    const auto mtg = api->searchCards("ember", std::string("mtg"), Market::us, 1, {});
    // Without this the loop below would pass on an empty result and prove nothing about the game
    // filter.
    ASSERT_FALSE(mtg.items.empty());
    for (const CardSummary& card : mtg.items) EXPECT_EQ(card.game, "mtg");
}

// Adds the catalogue up from the bottom: rarities to their set, sets to their game, games to the
// whole. A card miscounted at one level breaks the sum there.
TEST_F(DemoCatalogueTest, ASetsCardsBelongToThatSet) {
    const std::vector<Game> games = api->fetchGames({});
    EXPECT_GE(games.size(), 5u);
    std::int64_t cardsInAll = 0;
    for (const Game& game : games) {
        SCOPED_TRACE(game.slug);
        const std::vector<CardSet> sets = api->fetchSets(game.slug, {});
        EXPECT_EQ(static_cast<std::int64_t>(sets.size()), game.sets);
        EXPECT_GE(sets.size(), 4u);
        EXPECT_LE(sets.size(), 8u);
        std::int64_t cardsInGame = 0;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const CardSet& set = sets[i];
            SCOPED_TRACE(set.name);
            // Dates are compared as text, and equal dates may follow each other in any order.
            if (i > 0) {
                EXPECT_GE(*sets[i - 1].releaseDate, *set.releaseDate) << "newest first";
            }
            // Measured against the manual clock's day, so no set may come out in the future and
            // the test doesn't depend on the real date.
            EXPECT_LE(*set.releaseDate, today);
            EXPECT_GE(set.cards, 60);
            EXPECT_LE(set.cards, 250);
            cardsInGame += set.cards;
            // The set page and the set list must agree on every field they share, so both are
            // compared through that common base.
            const SetDetail detail = api->fetchSetDetail(set.id, {});
            EXPECT_EQ(static_cast<const CardSetFields&>(detail),
                      static_cast<const CardSetFields&>(set));
            const CardList all = api->fetchAllSetCards(set.id, {}, "number", Market::us, 15, {});
            // Fatal, because the loop below checks positions and is only meaningful for a complete
            // list.
            ASSERT_EQ(all.page.total, set.cards);
            ASSERT_EQ(static_cast<std::int64_t>(all.items.size()), set.cards);
            for (std::size_t n = 0; n < all.items.size(); ++n) {
                const CardSummary& card = all.items[n];
                EXPECT_EQ(card.setId, set.id);
                EXPECT_EQ(card.setName, set.name);
                EXPECT_EQ(card.setCode, set.code);
                EXPECT_EQ(card.game, game.slug);
                // Numbers run from 1 without a gap, and the order is numeric: sorted as text, "10"
                // would come before "2" and fail here.
                EXPECT_EQ(card.number, std::to_string(n + 1));
            }
            // Every rarity chip shows exactly its own cards.
            std::int64_t byRarity = 0;
            for (const RarityCount& rarity : detail.rarities) {
                // Here the total counts only the cards that pass the filter, unlike the fixture
                // client, whose total stays that of the whole list.
                const CardList only =
                    api->fetchSetCards(set.id, {rarity.code}, "number", Market::us, 1, 200, {});
                EXPECT_EQ(only.page.total, rarity.cards) << rarity.code;
                for (const CardSummary& card : only.items) EXPECT_EQ(card.rarityCode, rarity.code);
                byRarity += rarity.cards;
            }
            // The rarities must share out the set completely: a card with an unlisted rarity, or
            // one counted under two, would spoil the sum.
            EXPECT_EQ(byRarity, set.cards);
        }
        EXPECT_EQ(cardsInGame, game.cards);
        cardsInAll += cardsInGame;
    }
    EXPECT_GE(cardsInAll, 2000);
    // An unknown set is a 404 both for its page and for its cards, while an unknown game, checked
    // last, just has no sets.
    EXPECT_EQ(status([&] { api->fetchSetDetail(9999, {}); }), 404);
    EXPECT_EQ(status([&] { api->fetchSetCards(0, {}, "number", Market::us, 1, {}); }), 404);
    EXPECT_TRUE(api->fetchSets("nobody", {}).empty());
}

TEST_F(DemoCatalogueTest, SetPagesSortAndPage) {
    using Order = std::function<bool(const CardSummary&, const CardSummary&)>;
    // A card without a price counts as −1, below any real price, so the dearest-first order must
    // put unpriced cards at the end.
    const auto price = [](const CardSummary& c) {
        return c.marketPrice ? c.marketPrice->minor : std::int64_t{-1};
    };
    // Built by a lambda called on the spot, so the map can stay const. It gives each rarity code
    // of set 1 the rank that the rarity order is checked against.
    const std::map<std::string, std::int64_t> rank = [&] {
        std::map<std::string, std::int64_t> ranks;
        for (const RarityCount& r : api->fetchSetDetail(1, {}).rarities) ranks[r.code] = r.rank;
        return ranks;
    }();
    // Each entry pairs a sort name with the test that two neighbours must pass. The tests allow
    // equality, so ties may fall either way. Numbers are compared as integers, and the rarity
    // order puts the highest rank first.
    const std::pair<std::string, Order> cases[] = {
        {"number", [](auto& a, auto& b) { return std::stoi(a.number) <= std::stoi(b.number); }},
        {"price", [&](auto& a, auto& b) { return price(a) >= price(b); }},
        {"name", [](auto& a, auto& b) { return a.displayName() <= b.displayName(); }},
        {"rarity",
         [&](auto& a, auto& b) { return rank.at(*a.rarityCode) >= rank.at(*b.rarityCode); }},
    };
    for (const auto& [sort, ordered] : cases) {
        SCOPED_TRACE(sort);
        const CardList page1 = api->fetchSetCards(1, {}, sort, Market::us, 1, {});
        const CardList page2 = api->fetchSetCards(1, {}, sort, Market::us, 2, {});
        // Without a page size the client uses 120, so the 198 cards split into 120 and 78.
        EXPECT_EQ(page1.page, (Page{198, 1, 120}));
        ASSERT_EQ(page1.items.size(), 120u);
        ASSERT_EQ(page2.items.size(), 78u);
        // The pages are joined before checking, so the pair across the page break, items 120 and
        // 121, is tested as well.
        std::vector<CardSummary> all = page1.items;
        all.insert(all.end(), page2.items.begin(), page2.items.end());
        for (std::size_t i = 1; i < all.size(); ++i)
            EXPECT_TRUE(ordered(all[i - 1], all[i])) << all[i - 1].id << " before " << all[i].id;
    }
    // The home map's shelf: twelve cards by price, the dearest first, all with a price.
    const CardList shelf = api->fetchSetCards(1, {}, "price", Market::eu, 1, 12, {});
    ASSERT_EQ(shelf.items.size(), 12u);
    for (const CardSummary& card : shelf.items) EXPECT_TRUE(card.marketPrice && card.image);
}

// Asks every kind of price answer in each market and expects that market's currency throughout:
// tile, card page, quotes, history, completion and valuation.
TEST_F(DemoCatalogueTest, AMarketSwitchChangesTheCurrency) {
    for (const Market market : allCases<Market>()) {
        const std::string currency(defaultCurrency(market));
        SCOPED_TRACE(currency);
        // Searches for a priced card in each market anew, as a card may lack a price in one of
        // them.
        const CardSummary card = firstCard(
            *api, 3, market, [](const CardSummary& c) { return c.marketPrice.has_value(); });
        EXPECT_EQ(card.marketPrice->currency, currency);
        EXPECT_EQ(card.priceMarket, market);
        const CardDetail detail = api->fetchCardDetail(card.id, market, {});
        EXPECT_EQ(detail.marketPrice, card.marketPrice);
        std::set<Market> quoted;
        const Printing printing = *detail.defaultPrinting();
        for (const PriceQuote& quote : printing.prices) {
            quoted.insert(quote.market);
            // A printing can carry quotes from several markets at once; each stays in its own
            // market's currency, whichever market was asked for.
            EXPECT_EQ(quote.price.currency, std::string(defaultCurrency(quote.market)));
        }
        EXPECT_TRUE(quoted.contains(market));
        const PriceHistory history =
            api->fetchPriceHistory(*card.printingId, ChartRange::m1, market, "NM", {});
        EXPECT_EQ(history.currency, currency);
        EXPECT_EQ(history.market, market);
        EXPECT_EQ(api->fetchCompletion({card.id}, market, std::nullopt, {}).currency, currency);
        // One "NM" copy valued in the market's own currency has to come to exactly the price on
        // the tile.
        const Valuation valuation = api->fetchValuation(
            {{holding("h", *card.printingId, 1)}, currency, market, "1m", "actual"}, {});
        EXPECT_EQ(valuation.current, (Money{card.marketPrice->minor, currency}));
        EXPECT_EQ(valuation.items.front().market, market);
    }
    // The same holding in two markets: its own price in each, not one converted.
    const std::int64_t printing = 1241;
    // Both markets are valued in USD, so a difference can only come from their prices and not from
    // the currency of the answer.
    const auto inUSD = [&](Market market) {
        return api->fetchValuation({{holding("h", printing, 1)}, "USD", market, "1m", "actual"}, {})
            .current.minor;
    };
    EXPECT_NE(inUSD(Market::us), inUSD(Market::eu));
}

// Ties three things together for each market and condition: the quote on the card page, the last
// point of its chart, and the changes shown beside it.
TEST_F(DemoCatalogueTest, PriceHistoriesEndAtTheQuotedPriceAndHonourTheRange) {
    const CardDetail card = api->fetchCardDetail(124, Market::us, {});
    const Printing printing = *card.defaultPrinting();
    // A chart counts both its first day and today: one month is 30 + 1 = 31 points and three
    // months 90 + 1 = 91. The longer ranges would start before the set came out, so all of them
    // stop at 94 + 1 = 95.
    struct Case {
        ChartRange range;
        std::size_t points;
    };
    // Ember Tide came out on 2026-09-12, 94 days before the clock's day.
    const Case cases[] = {{ChartRange::m1, 31},
                          {ChartRange::m3, 91},
                          {ChartRange::m6, 95},
                          {ChartRange::y1, 95},
                          {ChartRange::all, 95}};
    for (const Market market : allCases<Market>()) {
        for (const Condition condition : allCases<Condition>()) {
            // Several quotes can share a market and condition; the "low" metric is passed over
            // because the history follows the other quote.
            const auto quote = std::find_if(
                printing.prices.begin(), printing.prices.end(), [&](const PriceQuote& q) {
                    return q.market == market && q.kind == "raw" &&
                           q.condition == rawValue(condition) && q.metric != "low";
                });
            // Fatal, because the quote is dereferenced in every check below. It also requires a
            // raw quote for each condition in each market.
            ASSERT_NE(quote, printing.prices.end());
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(rawValue(market)) + " " +
                             std::string(rawValue(condition)) + " " +
                             std::string(rawValue(c.range)));
                const PriceHistory history = api->fetchPriceHistory(
                    printing.id, c.range, market, std::string(rawValue(condition)), {});
                // Fatal, because the one-month checks below index straight into the points.
                ASSERT_EQ(history.points.size(), c.points);
                EXPECT_EQ(history.points.back().day, today);
                EXPECT_EQ(history.points.back().value, quote->price.minor);
                // The chart must be drawn from the very series the quote names, not merely end at
                // the same amount.
                EXPECT_EQ(history.seriesId, quote->seriesId);
                if (c.range == ChartRange::all) {
                    EXPECT_EQ(history.points.front().day, "2026-09-12");
                }
                // Each value is dereferenced without a test, so this client's histories must have
                // a price on every day, unlike the embedded fixture, which has gaps.
                std::int64_t low = INT64_MAX, high = 0;
                for (const HistoryPoint& point : history.points) {
                    low = std::min(low, *point.value);
                    high = std::max(high, *point.value);
                }
                EXPECT_EQ(history.low, low);
                EXPECT_EQ(history.high, high);
                if (c.range == ChartRange::m1) {
                    // With 31 points, index 30 is today, so back(7) is today's price less
                    // points[23]. The signs follow: a price that has risen gives a positive
                    // change.
                    const auto back = [&](std::size_t days) {
                        return quote->price.minor - *history.points[30 - days].value;
                    };
                    EXPECT_EQ(quote->change1d, back(1));
                    EXPECT_EQ(quote->change7d, back(7));
                    EXPECT_EQ(quote->change30d, back(30));
                }
            }
        }
    }
    // A printing id that no card has is answered with a 404, not with an empty chart.
    EXPECT_EQ(status([&] { api->fetchPriceHistory(1249, ChartRange::m1, Market::us, "NM", {}); }),
              404);
}

// Values one mixed collection in many ways and expects the headline, the item values and the chart
// to agree to the last minor unit.
TEST_F(DemoCatalogueTest, AValuationsItemsSumToItsTotalInEveryCurrency) {
    const CardSummary cheap = firstCard(*api, 1, Market::us, [](const CardSummary& c) {
        return c.marketPrice && c.rarityCode == "C";
    });
    const CardSummary chase = firstCard(*api, 1, Market::us, [](const CardSummary& c) {
        return c.marketPrice && c.rarityCode == "SIR";
    });
    const CardSummary unpriced =
        firstCard(*api, 4, Market::us, [](const CardSummary& c) { return !c.marketPrice; });
    // Looks for a card that has no price in the EU but has one in the US, which the market
    // fallback checks need. The US lookup runs only for cards already without an EU price.
    const CardSummary notInEU = [&] {
        for (std::int64_t set = 1; set < 30; ++set) {
            for (const CardSummary& card :
                 api->fetchAllSetCards(set, {}, "number", Market::eu, 15, {}).items) {
                if (!card.marketPrice &&
                    api->fetchCards({card.id}, Market::us, {}).front().marketPrice)
                    return card;
            }
        }
        ADD_FAILURE() << "no card priced in the US only";
        return CardSummary{};
    }();

    // The order matters: later lines change or compare entries 0, 1 and 3 by position. Six of the
    // eight can be priced; "unpriced" and "unknown" can't, and "us-only" can, through another
    // market. "reverse" takes the id after the common card's default printing, which is expected
    // to be a second printing of that card.
    std::vector<ValuationItemIn> items{
        holding("nm", *cheap.printingId, 3),
        holding("lp", *cheap.printingId, 1, "LP"),
        holding("reverse", *cheap.printingId + 1, 2, "MP"),
        graded("psa10", *chase.printingId, "PSA", 10),
        graded("psa8", *chase.printingId, "PSA", 8),
        holding("unpriced", *unpriced.printingId, 1),
        holding("unknown", 99, 1),
        holding("us-only", *notInEU.printingId, 1),
    };
    // Bought within the last month, so its cost enters the chart partway along. Both costs are in
    // currencies that usually differ from the requested one and have to be converted; the yen cost
    // counts whole yen.
    items[0].acquiredOn = "2026-12-01";
    items[0].costMinor = 150;
    items[0].costCurrency = "EUR";
    items[3].acquiredOn = "2026-10-20";
    items[3].costMinor = 20000;
    items[3].costCurrency = "JPY";

    for (const std::string mode : {"actual", "current"}) {
        for (const std::string range : {"1m", "1y", "all"}) {
            for (const std::string& currency : Currencies::all()) {
                SCOPED_TRACE(mode + " " + range + " " + currency);
                // Valued in the EU market, so the holding priced only in the US goes through the
                // fallback in every round and still counts as priced.
                const Valuation v =
                    api->fetchValuation({items, currency, Market::eu, range, mode}, {});
                EXPECT_EQ(v.currency, currency);
                EXPECT_EQ(v.currencyFallback, false);
                ASSERT_EQ(v.items.size(), items.size());
                // The sum must be exact in every currency. A total converted and rounded on its
                // own could differ from the rounded items by a unit or more.
                std::int64_t sum = 0;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    EXPECT_EQ(v.items[i].id, items[i].id);
                    // An item without a price has no value at all, so it adds nothing here and is
                    // counted under unpricedItems below.
                    if (!v.items[i].value) continue;
                    EXPECT_EQ(v.items[i].value->currency, currency);
                    sum += v.items[i].value->minor;
                }
                EXPECT_EQ(sum, v.current.minor);
                EXPECT_EQ(v.current.currency, currency);
                EXPECT_EQ(v.pricedItems, 6);
                EXPECT_EQ(v.unpricedItems, 2);
                EXPECT_EQ(v.points.back().day, today);
                // The chart's last point has to match the headline value, and the next line its
                // cost, so the two can't be worked out along separate paths.
                EXPECT_EQ(v.points.back().value, v.current.minor);
                EXPECT_EQ(v.points.back().cost, v.costBasis.minor);
                EXPECT_EQ(v.change1d, v.points.back().value - v.points[v.points.size() - 2].value);
                // The point thirty steps before the last exists only from 31 points on: with
                // exactly 31, size − 31 is index 0.
                if (v.points.size() >= 31) {
                    EXPECT_EQ(v.change30d,
                              v.points.back().value - v.points[v.points.size() - 31].value);
                }
                // "actual" counts the first holding from its day on; "current" all along.
                const auto cost = [&](std::string_view day) {
                    const auto point = std::find_if(v.points.begin(), v.points.end(),
                                                    [&](const auto& p) { return p.day == day; });
                    return point == v.points.end() ? std::int64_t{-1} : point->cost;
                };
                // The first holding was bought on 2026-12-01, so in "actual" mode the cost steps
                // up on that day. In "current" mode it is counted on both days, so there is no
                // step. Both days lie inside even the one-month chart.
                EXPECT_EQ(cost("2026-11-30") < cost("2026-12-01"), mode == "actual");
            }
        }
    }

    // Each holding from its own card, condition, grade and quantity.
    const Valuation us = api->fetchValuation({items, "USD", Market::us, "1m", "actual"}, {});
    const Valuation eu = api->fetchValuation({items, "USD", Market::eu, "1m", "actual"}, {});
    // Returns a reference into the valuation passed in, so that one must outlive its use. The id
    // has to be present, as the result of the search isn't tested.
    const auto value = [](const Valuation& v, std::string_view id) -> const ItemValue& {
        return *std::find_if(v.items.begin(), v.items.end(),
                             [&](const ItemValue& item) { return item.id == id; });
    };
    // "nm" holds three copies and "lp" one, so the single worn copy is scaled by three to compare
    // like with like.
    EXPECT_LT(value(us, "lp").value->minor * 3, value(us, "nm").value->minor);
    EXPECT_NE(value(us, "nm").value, value(us, "reverse").value);
    EXPECT_GT(value(us, "psa10").value->minor, value(us, "psa8").value->minor);
    EXPECT_FALSE(value(us, "psa10").estimated);  // quoted
    EXPECT_TRUE(value(us, "psa8").estimated);    // no quote for the grade
    EXPECT_FALSE(value(us, "unpriced").value);
    EXPECT_FALSE(value(us, "unknown").value);
    EXPECT_FALSE(value(us, "us-only").marketFallback);
    // In the EU the missing price is taken from the US and the item says so; asked for in the US,
    // the same holding isn't marked.
    EXPECT_TRUE(value(eu, "us-only").marketFallback);
    EXPECT_EQ(value(eu, "us-only").market, Market::us);
    EXPECT_FALSE(value(eu, "nm").marketFallback);
    std::vector<ValuationItemIn> doubled = items;
    // Doubles the quantity from 3 to 6: that holding's value must double exactly, and its
    // neighbour must stay as it was.
    doubled[0].qty *= 2;
    const Valuation twice = api->fetchValuation({doubled, "USD", Market::us, "1m", "actual"}, {});
    EXPECT_EQ(twice.items[0].value->minor, 2 * us.items[0].value->minor);
    EXPECT_EQ(twice.items[1].value, us.items[1].value);

    // A currency without a rate: the market's own, and said so.
    const Valuation odd = api->fetchValuation({items, "XTS", Market::jp, "1m", "actual"}, {});
    EXPECT_EQ(odd.currency, "JPY");
    EXPECT_EQ(odd.requestedCurrency, "XTS");
    EXPECT_EQ(odd.currencyFallback, true);
}

// Owns a known share of set 2 and one card of set 1, then checks that each set's counts add up by
// rarity and by what is still missing.
TEST_F(DemoCatalogueTest, CompletionCountsOwnedAgainstEachSetByRarity) {
    const CardList set = api->fetchAllSetCards(2, {}, "number", Market::us, 15, {});
    std::vector<std::int64_t> owned;
    // Every third card from the first on, so both owned and missing cards are spread over the set.
    for (std::size_t i = 0; i < set.items.size(); i += 3) owned.push_back(set.items[i].id);
    owned.push_back(124);     // set 1
    owned.push_back(124);     // once only
    owned.push_back(999999);  // unknown
    const Completion all = api->fetchCompletion(owned, Market::eu, std::nullopt, {});
    EXPECT_EQ(all.currency, "EUR");
    // Only sets with an owned card are listed, and the unknown id adds none.
    ASSERT_EQ(all.items.size(), 2u);
    std::map<std::int64_t, std::int64_t> ownedBySet;
    for (const auto& progress : all.items) {
        SCOPED_TRACE(progress.set.name);
        ownedBySet[progress.set.id] = progress.owned;
        EXPECT_EQ(progress.total, progress.set.cards);
        // Each card of a set is either owned, missing with a price, or missing without one, so the
        // three have to fill the total.
        EXPECT_EQ(progress.owned + progress.missingPriced + progress.missingUnpriced,
                  progress.total);
        // This local hides the outer list of owned ids; inside the loop the name means the count
        // added up from the rarities.
        std::int64_t owned = 0, total = 0;
        for (const auto& rarity : progress.rarities) {
            owned += rarity.owned;
            total += rarity.total;
            EXPECT_FALSE(rarity.tier.empty());
        }
        EXPECT_EQ(owned, progress.owned);
        EXPECT_EQ(total, progress.total);
        ASSERT_TRUE(progress.missingCost);
        EXPECT_EQ(progress.missingCost->currency, "EUR");
    }
    // Three entries don't count toward set 2: card 124 twice and the unknown id. For a set of 60
    // cards the loop would add 20, the list would hold 23, and 23 − 3 = 20 are owned. Card 124
    // counts once for set 1.
    EXPECT_EQ(ownedBySet, (std::map<std::int64_t, std::int64_t>{
                              {1, 1}, {2, static_cast<std::int64_t>(owned.size()) - 3}}));
    const Completion one =
        api->fetchCompletion(owned, Market::us, std::vector<std::int64_t>{2}, {});
    // Naming a set limits the answer to it, so set 1 is left out although one of its cards is
    // owned.
    ASSERT_EQ(one.items.size(), 1u);
    EXPECT_EQ(one.items.front().set.id, 2);
}

// Builds a varied collection from search results, exports it with its values, and expects the
// import to give back every line in the same order.
TEST_F(DemoCatalogueTest, AnExportOfADemoCollectionReimportsWithNoSkippedLine) {
    std::vector<CollectionItem> items;
    std::unordered_map<std::int64_t, CardSummary> cards;
    const std::vector<Portfolio> binders{{"b1", "Trade binder", 1, Date{}, false}};
    int n = 0;
    for (const std::string query : {"ember", "captain", "lumen", "dragon"}) {
        for (const CardSummary& card :
             api->searchCards(query, std::nullopt, Market::us, 1, {}).items) {
            // Takes the last printing, not the default one, so that cards with several printings
            // test whether the exact printing survives.
            const auto full = api->fetchCards({card.id}, Market::us, {}).front();
            CollectionItem item;
            item.id = "h" + std::to_string(++n);
            item.cardId = card.id;
            item.printingId = full.printings.back().id;
            item.printingLabel = full.printings.back().label;
            // Cycles the quantity through 2, 3 and 1 for n = 1, 2 and 3. The other fields below
            // follow different cycles, so many combinations turn up.
            item.qty = 1 + n % 3;
            // Every fifth holding is graded and has no condition. For the others n % 5 is 1 to 4,
            // so the index below stays within those positions and the first condition isn't used.
            if (n % 5 == 0) {
                item.grader = Grader::psa;
                item.grade = 9;
            } else {
                item.condition = allCases<Condition>()[static_cast<std::size_t>(n) % 5];
            }
            if (n % 4 == 0) item.portfolioId = "b1";
            if (n % 3 == 0) {
                item.costMinor = 100 * n;
                item.costCurrency = "GBP";
            }
            // 1 + n % 9 lies between 1 and 9, so the literal zero in front keeps the day at two
            // digits.
            item.acquiredOn = "2026-11-0" + std::to_string(1 + n % 9);
            // A card found by two queries is stored once, as emplace keeps the first, but it still
            // gives two holdings with different ids.
            cards.emplace(card.id, card);
            items.push_back(std::move(item));
        }
    }
    ASSERT_GE(items.size(), 100u);
    ValuationRequest request{{}, "USD", Market::us, "1m", "actual"};
    for (const CollectionItem& item : items) request.items.push_back(item.valuationItem());
    std::unordered_map<std::string, Money> values;
    for (const ItemValue& value : api->fetchValuation(request, {}).items) {
        // Holdings without a price get no entry, so the export also has to cope with a missing
        // value.
        if (value.value) values.emplace(value.id, *value.value);
    }

    const std::string file = CollectionCSV::exportCsv(items, cards, binders, values);
    const CollectionCSV::ImportResult imported = CollectionCSV::importHoldings(file);
    // The message is evaluated only when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(imported.skipped.empty()) << imported.skipped.front().why;
    // Fatal, because the last loop pairs imported and original holdings by position.
    ASSERT_EQ(imported.holdings.size(), items.size());
    EXPECT_EQ(imported.binderNames, std::vector<std::string>{"Trade binder"});
    std::vector<std::int64_t> ids;
    for (const CollectionItem& holding : imported.holdings) ids.push_back(holding.cardId);
    std::unordered_map<std::int64_t, CardWithPrintings> known;
    for (CardWithPrintings& card : api->fetchCardsChunked(ids, Market::us, {}))
        known.emplace(card.id, std::move(card));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CollectionItem& holding = imported.holdings[i];
        // Fatal, because at() on the next line would throw for a card the lookup didn't return.
        ASSERT_TRUE(known.contains(holding.cardId)) << holding.cardId;
        const auto& printings = known.at(holding.cardId).printings;
        EXPECT_TRUE(std::any_of(printings.begin(), printings.end(),
                                [&](const auto& p) { return p.id == holding.printingId; }));
        // The printing must exist on the card, as checked above, and must also be the very one
        // that was exported.
        EXPECT_EQ(holding.printingId, items[i].printingId);
        EXPECT_EQ(holding.qty, items[i].qty);
    }
}

TEST_F(DemoCatalogueTest, TheSameIdIsTheSameCardInEveryRun) {
    // A second client built separately, sharing only the clock. Equal cards show that the
    // catalogue follows from the id and the day, not from anything drawn per client.
    DemoCatalogue second("https://demo.test/", clock);
    for (const std::int64_t id : {101, 124, 1101, 5180, 15125, 26210}) {
        EXPECT_EQ(api->fetchCardDetail(id, Market::eu, {}),
                  second.fetchCardDetail(id, Market::eu, {}))
            << id;
    }
    // Card 124 is asked for twice and answered once, and the unknown ids 7 and 4000000 are dropped
    // without an error, which leaves 124 and 101.
    EXPECT_EQ(api->fetchCards({124, 7, 101, 124, 4000000}, Market::us, {}).size(), 2u);
    EXPECT_TRUE(api->fetchCards({}, Market::us, {}).empty());
    // Unlike the batch lookup, a single unknown id is an error. 100 lies just below card 101, the
    // others are further gaps, a negative id and one far too large.
    for (const std::int64_t id : {0, 100, 299, 1099, -5, 99999999})
        EXPECT_EQ(status([&] { api->fetchCardDetail(id, Market::us, {}); }), 404) << id;
}

TEST_F(DemoCatalogueTest, AccountAlertAndCurrencyAnswersAreTheFixtureClients) {
    // The plain fixture client serves as the reference for the currency table; the other answers
    // are compared with the values its own tests expect.
    DemoAPI fixed("https://demo.test/");
    EXPECT_EQ(api->fetchCurrencies({}), fixed.fetchCurrencies({}));
    EXPECT_FALSE(api->fetchSignInOptions({}));
    EXPECT_TRUE(api->fetchAlerts({}).empty());
    EXPECT_TRUE(api->fetchAlertEvents("a", {}).empty());
    // Has to return quietly, as an exception here would end the test.
    api->deleteAlert("nobody", {});
    // Demo alerts can't be created or changed, so both calls answer 501 where deleting is simply
    // accepted.
    EXPECT_EQ(status([&] { api->createAlert({}, {}); }), 501);
    EXPECT_EQ(
        status([&] { api->updateAlert("a", true, std::nullopt, std::nullopt, std::nullopt, {}); }),
        501);
    EXPECT_EQ(api->resolveURL("img/a.png"), "https://demo.test/img/a.png");
    // Card pictures are no links: nothing is ever fetched for them.
    EXPECT_FALSE(api->resolveURL(api->fetchCardDetail(124, Market::us, {}).image));
}
