/*
 * Checks how holdings, cached card summaries and an optional valuation become the rows of the
 * collection table, and how those rows are filtered, sorted and summed up. The table tests pass
 * their input through rebuild, then read rows() directly or ask order() for a list of indexes into
 * rows(). Valuations go in as an index made by indexValues; its lookups return pointers into the
 * valuation, so the valuation has to stay alive while the index is used. The functions for games,
 * movers, binder counts and table height are called on plain lists, without any rows.
 */
#include "../AppModel/ModelFixture.h"

#include "MarrowbyFeatures/Collection/HoldingRows.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace marrowby::test {
namespace {

// Field order matters, because some tests fill this by position, as in build({items, cards,
// valuation}). A holding whose card id has no entry in cards stands for an uncached card.
struct RowsInput {
    std::vector<CollectionItem> items;
    std::unordered_map<std::int64_t, CardSummary> cards;
    std::optional<Valuation> valuation;
};

// Starts from card() and overwrites the fields that the text and game filters look at. Without a
// number the id is used, so named(7, "A") gets number "7" and cards left at the default have
// distinct numbers.
CardSummary named(std::int64_t id, std::string name, std::string game = "pokemon",
                  std::string setName = "Base", std::string number = "") {
    CardSummary summary = card(id, std::move(name));
    summary.game = std::move(game);
    summary.setName = std::move(setName);
    summary.number = number.empty() ? std::to_string(id) : std::move(number);
    return summary;
}

// order() answers with positions in rows(), so this turns them into holding ids, which lets
// expectations name holdings instead of positions.
std::vector<std::string> ids(const HoldingRows& rows, const std::vector<int>& order) {
    std::vector<std::string> out;
    for (int index : order) out.push_back(rows.rows()[std::size_t(index)].id);
    return out;
}

// The locale is fixed to US English so that results do not depend on the machine running the
// tests. Callers may pass a temporary input and read the rows after it is gone, so the rows must
// not refer back to it.
HoldingRows build(const RowsInput& input, HoldingRows::BinderNames binders = {}) {
    HoldingRows rows{QLocale(QLocale::English, QLocale::UnitedStates)};
    rows.rebuild(input.items, input.cards, indexValues(input.valuation), binders);
    return rows;
}

// The query is trimmed and case is ignored, and part of a name is enough: "  PIKA\t" finds
// Pikachu. A collector number must match in full, so "25" finds neither "025" nor "25/102".
// Holding u has no cached card, hence no set to match, and is found through its fallback name
// "Card 1234".
TEST(HoldingRows, FilterTextMatchesNameSetOrWholeNumber) {
    RowsInput input;
    input.cards = {{1, named(1, "Pikachu", "pokemon", "Jungle", "25")},
                   {2, named(2, "Raichu", "pokemon", "Fossil", "025")},
                   {3, named(3, "Mew", "pokemon", "Jungle", "25/102")}};
    input.items = {holding("a", 1), holding("b", 2), holding("c", 3), holding("u", 1234)};
    const HoldingRows rows = build(input);
    const struct {
        QString query;
        std::vector<std::string> expected;
    } cases[] = {
        {QStringLiteral("  PIKA\t"), {"a"}},
        {QStringLiteral("25"), {"a"}},  // a number matches whole only
        {QStringLiteral("jungle"), {"a", "c"}},
        {QStringLiteral("card"), {"u"}},  // an uncached card only by its fallback name
        {QStringLiteral("1234"), {"u"}},
        {QStringLiteral("card 1234"), {"u"}},
        {QStringLiteral("base"), {}},
        {QStringLiteral(""), {"a", "b", "c", "u"}},
    };
    // No game filter and no sort chain are given, so the hits come back in item order.
    for (const auto& c : cases)
        EXPECT_EQ(ids(rows, rows.order(c.query, std::nullopt, {})), c.expected)
            << c.query.toStdString();
}

// "pokemon" must not let "pokemon-jp" through, and the prefix "poke" finds nothing. Holding u has
// no cached card and so no known game, which means that any game filter here leaves it out.
TEST(HoldingRows, GameFilterIsExactAndDropsUncachedCards) {
    RowsInput input;
    input.cards = {{1, named(1, "A", "pokemon")}, {2, named(2, "B", "pokemon-jp")}};
    input.items = {holding("a", 1), holding("b", 2), holding("u", 9)};
    const HoldingRows rows = build(input);
    EXPECT_EQ(ids(rows, rows.order({}, std::string("pokemon"), {})), std::vector<std::string>{"a"});
    EXPECT_EQ(ids(rows, rows.order({}, std::string("poke"), {})), std::vector<std::string>{});
}

// Three holdings cover the cases: a has a price, a value, a cost and a named binder; b has a
// valuation entry without an amount; u has no cached card, no valuation entry and a binder id that
// is missing from the names.
TEST(HoldingRows, RowFieldsFollowTheirRules) {
    RowsInput input;
    CardSummary priced = named(1, "Priced");
    priced.change7d = -40;
    priced.marketPrice = Money{1000, "USD"};
    CardSummary noPrice = named(2, "NoPrice");
    noPrice.change7d = 50;  // a change without a market price gives no move
    input.cards = {{1, priced}, {2, noPrice}};
    // The quantity of 3 separates per-card figures from per-holding ones: the weekly change
    // becomes -40 * 3 = -120, while the cost of 700 stays as stored.
    CollectionItem paid = holding("a", 1, 3, std::string("b1"));
    paid.costMinor = 700;
    paid.costCurrency = "USD";
    input.items = {paid, holding("b", 2), holding("u", 77, 1, std::string("gone"))};
    Valuation valuation;
    valuation.currency = "USD";
    // Both flags are set here, and the row must show "other market"; the first flag alone, as in
    // the entry for b, gives "estimated".
    ItemValue both{"a", Money{900, "USD"}, {}, {}, true, true, {}};
    // A second entry for the same id. If it replaced the first, the row would show 1 instead of
    // 900 and lose its flag.
    ItemValue later{"a", Money{1, "USD"}, {}, {}, false, false, {}};
    ItemValue estimated{"b", std::nullopt, {}, {}, true, false, {}};
    valuation.items = {both, later, estimated};
    input.valuation = valuation;
    const HoldingRows rows = build(input, {{"b1", "Trade"}});
    const auto& r = rows.rows();
    EXPECT_EQ(r[0].valueMinor, 900);  // the first entry of an id wins
    EXPECT_EQ(r[0].flag, QStringLiteral("other market"));
    EXPECT_EQ(r[0].change7dMinor, -120);
    EXPECT_EQ(r[0].paidMinor, 700);  // the stored cost, not times the quantity
    EXPECT_EQ(r[0].binder, QStringLiteral("Trade"));
    // -1 marks a missing amount and keeps it apart from a real value of 0. The flag is still
    // shown, because the entry exists even though it holds no amount.
    EXPECT_EQ(r[1].valueMinor, -1);
    EXPECT_EQ(r[1].flag, QStringLiteral("estimated"));
    EXPECT_FALSE(r[1].change7d);
    // The missing move is 0 here, not -1, since a negative number would be a real loss.
    EXPECT_EQ(r[1].change7dMinor, 0);
    EXPECT_EQ(r[2].card->name, QStringLiteral("Card 77"));
    EXPECT_EQ(r[2].card->setLine, QString());
    // An id without a name in the binder map gives an empty text rather than the raw id.
    EXPECT_EQ(r[2].binder, QString());
    EXPECT_FALSE(r[2].flag);
    EXPECT_EQ(r[2].paidMinor, -1);
}

// Each link of the chain is a column and whether it sorts ascending; a later link only decides
// between rows that the earlier ones leave equal.
TEST(HoldingRows, SortChainsSentinelsAndNaturalOrder) {
    RowsInput input;
    input.cards = {{1, named(1, "card 10")},
                   {2, named(2, "Card 2")},
                   {3, named(3, "card 2")},
                   {4, named(4, "Alpha")}};
    input.items = {holding("a", 1), holding("b", 2), holding("c", 3), holding("d", 4)};
    Valuation valuation;
    valuation.currency = "USD";
    // Holdings a and d are worth the same and b and c have no value, so sorting by value alone
    // leaves two ties. With name as the second link, "Alpha" puts d before a, while b and c are
    // equal by name too and stay in item order.
    valuation.items = {{"a", Money{500, "USD"}, {}, {}, false, false, {}},
                       {"d", Money{500, "USD"}, {}, {}, false, false, {}}};
    input.valuation = valuation;
    const HoldingRows rows = build(input);
    using C = HoldingColumn;
    const struct {
        HoldingSortChain chain;
        std::vector<std::string> expected;
    } cases[] = {
        // Case ignored, digit runs by value, ties in item order.
        {{{C::name, true}}, {"d", "b", "c", "a"}},
        {{{C::name, false}}, {"a", "b", "c", "d"}},
        // Missing values last descending, first ascending.
        {{{C::value, false}}, {"a", "d", "b", "c"}},
        {{{C::value, true}}, {"b", "c", "a", "d"}},
        {{{C::value, false}, {C::name, true}}, {"d", "a", "b", "c"}},
    };
    // Descending order must not be made by reversing the ascending list: that would also swap b
    // and c, which have to stay in item order both ways.
    for (const auto& c : cases)
        EXPECT_EQ(ids(rows, rows.order({}, std::nullopt, c.chain)), c.expected);
}

// Clicking a column that is not yet in the chain puts it in front, here ascending, and keeps the
// earlier sort as the tie-breaker. Clicking the front column again flips its direction. Clicking a
// column further back moves it to the front without leaving its old link behind.
TEST(HoldingRows, HeaderClicksBuildTheChain) {
    using C = HoldingColumn;
    HoldingSortChain chain{{C::value, false}};
    chain = clickedHeader(chain, C::name);
    EXPECT_EQ(chain, (HoldingSortChain{{C::name, true}, {C::value, false}}));
    chain = clickedHeader(chain, C::name);
    EXPECT_EQ(chain, (HoldingSortChain{{C::name, false}, {C::value, false}}));
    chain = clickedHeader(chain, C::value);
    EXPECT_EQ(chain, (HoldingSortChain{{C::value, true}, {C::name, false}}));
}

TEST(HoldingRows, ARebuildComputesNoKeyAgain) {
    RowsInput input;
    input.cards = {{1, named(1, "A")}, {2, named(2, "B")}};
    input.items = {holding("a", 1), holding("b", 2)};
    HoldingRows rows{QLocale(QLocale::English, QLocale::UnitedStates)};
    rows.rebuild(input.items, input.cards, {}, {});
    const std::size_t computed = rows.keysComputed();
    // The quantity changes the row but none of the card's texts, so the second rebuild must reuse
    // the stored keys. keysComputed() is a running total, so an equal count means no new work.
    input.items[0].qty = 5;
    rows.rebuild(input.items, input.cards, {}, {});
    EXPECT_EQ(rows.keysComputed(), computed);
}

// Each image text is resolved once, however many holdings and rebuilds show it.
TEST(HoldingRows, ImagesAreResolvedOncePerText) {
    RowsInput input;
    CardSummary a = named(1, "A");
    a.image = "img/a.png";
    CardSummary b = named(2, "B");
    b.image = "img/a.png";
    input.cards = {{1, a}, {2, b}, {3, named(3, "C")}};
    input.items = {holding("a", 1), holding("b", 2), holding("c", 3), holding("u", 9)};
    int calls = 0;
    // The resolver dereferences the text unchecked, so it must not be called for c, which has no
    // image, or for u, which has no card.
    HoldingRows rows{QLocale(QLocale::English, QLocale::UnitedStates),
                     [&calls](const std::optional<std::string>& text) {
                         ++calls;
                         return std::optional("https://host/" + *text);
                     }};
    rows.rebuild(input.items, input.cards, {}, {});
    rows.rebuild(input.items, input.cards, {}, {});
    // Two cards share one text and the rows are built twice, yet one call has to serve all four
    // uses.
    EXPECT_EQ(calls, 1);
    const std::optional<std::string> resolved("https://host/img/a.png");
    EXPECT_EQ(rows.rows()[0].card->image, resolved);
    EXPECT_EQ(rows.rows()[1].card->image, resolved);
    EXPECT_FALSE(rows.rows()[2].card->image);  // no image text
    EXPECT_FALSE(rows.rows()[3].card->image);  // no card
}

// Known games come first in a fixed order: pokemon-jp precedes mtg although mtg is held earlier.
// The others follow unsorted, zeta before alpha. Uncached card 99 adds no game, and mtg is listed
// once despite its two holdings.
TEST(HoldingRows, GamesInViewPutTheShelfLineFirst) {
    std::unordered_map<std::int64_t, CardSummary> cards{{1, named(1, "A", "zeta")},
                                                        {2, named(2, "B", "mtg")},
                                                        {3, named(3, "C", "pokemon-jp")},
                                                        {4, named(4, "D", "alpha")}};
    const std::vector<CollectionItem> items{holding("a", 1), holding("b", 2), holding("u", 99),
                                            holding("c", 3), holding("d", 4), holding("e", 2)};
    EXPECT_EQ(gamesInView(items, cards),
              (std::vector<std::string>{"pokemon-jp", "mtg", "zeta", "alpha"}));
}

TEST(HoldingRows, GameTotalsAndShares) {
    std::unordered_map<std::int64_t, CardSummary> cards{
        {1, named(1, "A", "pokemon")}, {2, named(2, "B", "mtg")}, {3, named(3, "C", "lorcana")}};
    const std::vector<CollectionItem> items{holding("a", 1), holding("b", 2), holding("c", 3),
                                            holding("d", 1)};
    Valuation valuation;
    valuation.currency = "USD";
    valuation.items = {{"a", Money{1, "USD"}, {}, {}, false, false, {}},
                       {"b", Money{2, "USD"}, {}, {}, false, false, {}},
                       {"c", Money{50, "EUR"}, {}, {}, false, false, {}},
                       {"a", Money{99, "USD"}, {}, {}, false, false, {}}};
    // The pointer and the index passed below must describe the same valuation object, so both are
    // taken from this one optional.
    const std::optional<Valuation> v = valuation;
    // Pokemon gets 1 from the first entry for a, since the later 99 is ignored and holding d has
    // no entry; mtg gets 2. The total is therefore 3, with the larger game first. "EUR" is only
    // the fallback currency and gives way to the valuation's own.
    const GameTotals totals = gameTotals(items, cards, &*v, indexValues(v), "EUR");
    EXPECT_EQ(totals.currency, "USD");
    ASSERT_EQ(totals.games.size(), 2u);  // lorcana's only value is in another currency
    EXPECT_EQ(totals.games[0].game, "mtg");
    EXPECT_EQ(totals.denominator, 3);
    EXPECT_EQ(sharePercent(1, 3), 33);
    EXPECT_EQ(sharePercent(2, 3), 67);
    EXPECT_EQ(sharePercent(1, 2), 50);
    // 1 of 200 is 0.5 percent and shows as 1, so a small share does not vanish, while a true zero
    // stays 0.
    EXPECT_EQ(sharePercent(1, 200), 1);
    EXPECT_EQ(sharePercent(0, 1), 0);
    EXPECT_TRUE(gameTotals(items, cards, nullptr, {}, "EUR").games.empty());
    EXPECT_EQ(gameTotals(items, cards, nullptr, {}, "EUR").currency, "EUR");
}

// Sorted by size without the sign, the moves are 900, 500, 300, 300, 100, 100, 50 and 0. The cut
// after five falls between 100 and -100, so the tie must keep item order for 100 to be the one
// that stays.
TEST(HoldingRows, MoversByAbsoluteMoveStableTopFive) {
    const std::int64_t moves[] = {500, -900, 100, -100, 300, -300, 50, 0};
    std::unordered_map<std::int64_t, CardSummary> cards;
    std::vector<CollectionItem> items;
    for (std::int64_t i = 0; i < std::int64_t(std::size(moves)); ++i) {
        CardSummary summary = named(i + 1, "C");
        summary.change7d = moves[i];
        cards.emplace(i + 1, summary);
        items.push_back(holding("h" + std::to_string(i), i + 1));
    }
    items[1].qty = 1;
    std::vector<std::int64_t> got;
    for (const Mover& mover : movers(items, cards)) got.push_back(mover.move);
    EXPECT_EQ(got, (std::vector<std::int64_t>{-900, 500, 300, -300, 100}));
    items.resize(1);
    items[0].qty = 3;
    // Card id 1 belongs to the one holding left, whose quantity is now 3: -40 * 3 = -120.
    cards[1].change7d = -40;
    ASSERT_EQ(movers(items, cards).size(), 1u);
    EXPECT_EQ(movers(items, cards)[0].move, -120);
}

// A move is converted at the rate implied by the holding's own value. Two of card 1 cost 400 in
// euros and are valued at 440 in dollars, so the change of 10 * 2 = 20 becomes 20 * 440 / 400 =
// 22. Without a value the move stays in the price's currency, and without a price it has neither
// base nor currency.
TEST(HoldingRows, MoversSpeakTheValuationsCurrencyWhenItValuesTheHolding) {
    // Card 1 is priced in euros and valued in dollars; card 2 in dollars both ways; card 3 has
    // no value in the valuation; card 4 no price at all.
    std::unordered_map<std::int64_t, CardSummary> cards;
    const struct {
        std::optional<Money> price;
        std::int64_t change;
    } priced[] = {{Money{200, "EUR"}, 10},
                  {Money{300, "USD"}, -30},
                  {Money{100, "EUR"}, 5},
                  {std::nullopt, 7}};
    std::vector<CollectionItem> items;
    for (std::int64_t i = 0; i < 4; ++i) {
        CardSummary summary = named(i + 1, "C");
        summary.marketPrice = priced[i].price;
        summary.change7d = priced[i].change;
        cards.emplace(i + 1, summary);
        items.push_back(holding("h" + std::to_string(i + 1), i + 1, 2));
    }
    Valuation valuation;
    valuation.currency = "USD";
    valuation.items = {{"h1", Money{440, "USD"}, {}, {}, false, false, {}},
                       {"h2", Money{600, "USD"}, {}, {}, false, false, {}}};
    const std::optional<Valuation> v = valuation;

    const struct {
        const char* name;
        const Valuation* valuation;
        // Rows are ranked by the bare number, even across currencies: h4 with 14 and no currency
        // stands before h3 with 10 euros.
        std::vector<std::tuple<std::string, std::int64_t, std::optional<std::int64_t>, std::string>>
            want;  // holding, move, base, currency; by absolute move
    } cases[] = {
        {"valued",
         &*v,
         {{"h2", -60, 600, "USD"},
          {"h1", 22, 440, "USD"},
          {"h4", 14, std::nullopt, ""},
          {"h3", 10, 200, "EUR"}}},
        {"no valuation",
         nullptr,
         {{"h2", -60, 600, "USD"},
          {"h1", 20, 400, "EUR"},
          {"h4", 14, std::nullopt, ""},
          {"h3", 10, 200, "EUR"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The valuation and its index go together: when one is absent the other is empty. The last
        // argument does not become the currency of a move, as h3 and h4 show.
        const auto got = breakdowns(items, cards, c.valuation,
                                    c.valuation ? indexValues(v) : ItemValueIndex(), "USD")
                             .movers;
        // Stops here on a size mismatch, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].item.id, std::get<0>(c.want[i]));
            EXPECT_EQ(got[i].move, std::get<1>(c.want[i]));
            EXPECT_EQ(got[i].base, std::get<2>(c.want[i]));
            EXPECT_EQ(got[i].currency, std::get<3>(c.want[i]));
        }
    }
    // The table's 7-day column agrees with the movers.
    const HoldingRows rows = build({items, cards, valuation});
    // The last holding is where the two views differ: movers list it with 14, but the table leaves
    // the column blank because its card has no market price.
    const std::optional<Money> want[] = {Money{22, "USD"}, Money{-60, "USD"}, Money{10, "EUR"},
                                         std::nullopt};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rows.rows()[i].change7d, want[i]) << i;
}

// revalue updates only what depends on the valuation, and the result must equal a full rebuild
// with that valuation. The steps run on the same rows, so a value, flag or converted move left
// over from the step before would show up as a difference.
TEST(HoldingRows, ARevalueGivesTheRowsARebuildWould) {
    // Card 1 is priced in euros, card 2 in dollars, card 3 has no price.
    std::unordered_map<std::int64_t, CardSummary> cards;
    const std::optional<Money> prices[] = {Money{200, "EUR"}, Money{300, "USD"}, std::nullopt};
    std::vector<CollectionItem> items;
    for (std::int64_t i = 0; i < 3; ++i) {
        CardSummary summary = named(i + 1, "C");
        summary.marketPrice = prices[i];
        summary.change7d = 10 * (i + 1);
        cards.emplace(i + 1, summary);
        items.push_back(holding("h" + std::to_string(i + 1), i + 1, 2));
    }
    const auto valued = [](std::vector<ItemValue> entries) {
        Valuation valuation;
        valuation.currency = "USD";
        valuation.items = std::move(entries);
        return std::optional<Valuation>(std::move(valuation));
    };
    // The steps include an empty valuation as well as none at all. In the second one h1 doubles to
    // 880, which also doubles its converted move from 22 to 44, so the move has to be worked out
    // again along with the value.
    const std::optional<Valuation> valuations[] = {
        valued({{"h1", Money{440, "USD"}, {}, {}, false, false, {}},
                {"h2", Money{600, "USD"}, {}, {}, false, false, {}}}),
        // Other figures, flags, an entry gone and one new, out of order.
        valued({{"h3", Money{90, "USD"}, {}, {}, false, true, {}},
                {"h1", Money{880, "USD"}, {}, {}, true, false, {}}}),
        valued({}),
        std::nullopt,
        valued({{"h2", Money{500, "EUR"}, {}, {}, false, false, {}}}),
    };
    HoldingRows rows{QLocale(QLocale::English, QLocale::UnitedStates)};
    rows.rebuild(items, cards, indexValues(valuations[0]), {});
    for (std::size_t k = 1; k < std::size(valuations); ++k) {
        SCOPED_TRACE(k);
        // Items and cards are the same ones the rows were last built from, so row i still belongs
        // to item i.
        rows.revalue(items, cards, indexValues(valuations[k]));
        const HoldingRows fresh = build({items, cards, valuations[k]});
        ASSERT_EQ(rows.rows().size(), fresh.rows().size());
        for (std::size_t i = 0; i < rows.rows().size(); ++i) {
            const HoldingRowData& got = rows.rows()[i];
            const HoldingRowData& want = fresh.rows()[i];
            EXPECT_EQ(got.value, want.value) << i;
            EXPECT_EQ(got.valueMinor, want.valueMinor) << i;
            EXPECT_EQ(got.flag, want.flag) << i;
            EXPECT_EQ(got.change7d, want.change7d) << i;
            EXPECT_EQ(got.change7dMinor, want.change7dMinor) << i;
        }
    }
}

// A lookup with a cursor must give the same entry as one without it, whatever the order of the
// questions. In the first case the third question is "a" again: the answer is still entry 0,
// although the list has another "a" at that very place.
TEST(HoldingRows, ValueLookupsAgreeInAnyOrder) {
    Valuation valuation;
    valuation.currency = "USD";
    for (const char* id : {"a", "b", "a", "c", "d", "b", "e"})
        valuation.items.push_back(
            {id, Money{std::int64_t(valuation.items.size()), "USD"}, {}, {}, false, false, {}});
    const std::optional<Valuation> v = valuation;
    const ItemValueIndex index = indexValues(v);
    const struct {
        std::vector<std::string> asked;
    } cases[] = {
        {{"a", "b", "a", "c", "d", "b", "e"}},  // the valuation's order, duplicates included
        {{"e", "d", "c", "b", "a"}},
        {{"b", "x", "a", "b", "c", "", "e"}},
    };
    for (const auto& c : cases) {
        // One cursor is carried through all lookups of a case, so misses such as "x" must not
        // spoil the ones after them.
        std::size_t cursor = 0;
        for (const std::string& id : c.asked) {
            const ItemValue* direct = index.find(id);
            EXPECT_EQ(index.find(id, cursor), direct) << id;
            // The first entry of an id wins.
            const auto first = std::find_if(valuation.items.begin(), valuation.items.end(),
                                            [&](const ItemValue& e) { return e.id == id; });
            if (first == valuation.items.end())
                EXPECT_EQ(direct, nullptr) << id;
            else
                EXPECT_EQ(direct, &v->items[std::size_t(first - valuation.items.begin())]) << id;
        }
    }
    // An index with no valuation behind it answers null rather than reading an entry.
    std::size_t cursor = 0;
    EXPECT_EQ(ItemValueIndex().find("a", cursor), nullptr);
}

// The first rebuild fills nearly every optional field, and the second puts a bare holding of an
// uncached card in the same row. Anything the second one fails to reset would be shown for the
// wrong holding.
TEST(HoldingRows, ARebuildInPlaceLeavesNothingOfTheRowBefore) {
    RowsInput input;
    CardSummary priced = named(1, "Priced", "mtg");
    priced.change7d = 5;
    priced.marketPrice = Money{100, "USD"};
    priced.image = "/img/1.png";
    input.cards = {{1, priced}};
    CollectionItem full = holding("a", 1, 2, std::string("b1"));
    full.costMinor = 300;
    full.costCurrency = "USD";
    full.forTrade = true;
    input.items = {full};
    Valuation valuation;
    valuation.currency = "USD";
    valuation.items = {{"a", Money{900, "USD"}, {}, {}, true, false, {}}};
    input.valuation = valuation;
    HoldingRows rows{QLocale(QLocale::English, QLocale::UnitedStates)};
    rows.rebuild(input.items, input.cards, indexValues(input.valuation), {{"b1", "Trade"}});
    CollectionItem bare = holding("b", 2);
    // Card 1 is still in the map, but the new holding is of card 2, so the row must fall back to
    // "Card 2" and drop the old card's game, set and image.
    rows.rebuild({bare}, input.cards, {}, {});
    const HoldingRowData& r = rows.rows().at(0);
    EXPECT_EQ(r.id, "b");
    EXPECT_EQ(r.card->name, QStringLiteral("Card 2"));
    EXPECT_FALSE(r.card->cached);
    EXPECT_TRUE(r.card->game.empty());
    EXPECT_TRUE(r.card->setLine.isEmpty());
    EXPECT_FALSE(r.card->image);
    EXPECT_FALSE(r.value);
    EXPECT_EQ(r.valueMinor, -1);
    EXPECT_FALSE(r.flag);
    EXPECT_FALSE(r.change7d);
    EXPECT_EQ(r.change7dMinor, 0);
    EXPECT_FALSE(r.paid);
    EXPECT_EQ(r.paidMinor, -1);
    EXPECT_TRUE(r.binder.isEmpty());
    EXPECT_FALSE(r.forTrade);
    EXPECT_EQ(r.qty, 1);
}

TEST(HoldingRows, ChangedCardsAndNewTextsSortAndFilterAfresh) {
    // More than a few dozen names at first, then a handful more: both ways of ranking the keys.
    RowsInput input;
    for (int i = 1; i <= 90; ++i) {
        input.cards.emplace(i, named(i, "Card " + std::to_string(i)));
        input.items.push_back(holding("h" + std::to_string(i), i));
    }
    HoldingRows rows{QLocale(QLocale::English, QLocale::UnitedStates)};
    rows.rebuild(input.items, input.cards, {}, {});
    const auto byName = [&] {
        std::vector<std::string> names;
        for (int index : rows.order({}, std::nullopt, {{HoldingColumn::name, true}}))
            names.push_back(rows.rows()[std::size_t(index)].card->name.toStdString());
        return names;
    };
    EXPECT_EQ(byName().front(), "Card 1");
    EXPECT_EQ(byName()[1], "Card 2");  // digit runs by value
    EXPECT_EQ(byName().back(), "Card 90");

    // Assigning through the brackets replaces the existing entry; emplace would leave the old card
    // 5 in place.
    input.cards[5] = named(5, "Aardvark", "pokemon", "Jungle");  // renamed
    input.cards.emplace(200, named(200, "card 3"));              // ties with "Card 3"
    input.items.push_back(holding("h200", 200));
    input.items.push_back(holding("u", 999));  // not cached: "Card 999"
    // Three texts are new: the renamed card 5, card 200 and the fallback for card 999. The other
    // 89 cards must keep their keys, so the running total may grow by exactly 3.
    const std::size_t before = rows.keysComputed();
    rows.rebuild(input.items, input.cards, {}, {});
    EXPECT_EQ(rows.keysComputed(), before + 3);
    const std::vector<std::string> names = byName();
    EXPECT_EQ(names.front(), "Aardvark");
    EXPECT_EQ(names[3], "Card 3");  // ties keep item order
    EXPECT_EQ(names[4], "card 3");
    EXPECT_EQ(names.back(), "Card 999");
    EXPECT_EQ(ids(rows, rows.order(QStringLiteral("jungle"), std::nullopt, {})),
              std::vector<std::string>{"h5"});
    // Holding h5 was "Card 5" before the rename, so finding it here would mean that its old filter
    // text was still in use.
    EXPECT_EQ(ids(rows, rows.order(QStringLiteral("card 5"), std::nullopt, {})),
              (std::vector<std::string>{"h50", "h51", "h52", "h53", "h54", "h55", "h56", "h57",
                                        "h58", "h59"}));

    input.cards.erase(200);  // no longer cached: back to its fallback name
    rows.rebuild(input.items, input.cards, {}, {});
    // Position 90 is h200, the first holding added after the original ninety.
    EXPECT_EQ(rows.rows()[90].card->name, QStringLiteral("Card 200"));
    EXPECT_FALSE(rows.rows()[90].card->cached);
}

// Holdings are counted, not quantities or distinct cards. Holding d has no binder and is left out,
// so the counts add up to five of the six.
TEST(HoldingRows, BinderCountsCountEveryHoldingOfABinder) {
    const std::vector<CollectionItem> items{
        holding("a", 1, 1, std::string("x")), holding("b", 1, 1, std::string("x")),
        holding("c", 1, 1, std::string("y")), holding("d", 1),
        holding("e", 1, 1, std::string("x")), holding("f", 1, 1, std::string(""))};
    const auto counts = binderCounts(items);
    EXPECT_EQ(counts, (std::unordered_map<std::string, std::size_t>{{"x", 3}, {"y", 1}, {"", 1}}));
    EXPECT_TRUE(binderCounts({}).empty());
}

// Few rows do not shrink the table below 180, and many rows are cut off at a limit that depends on
// the page: 20 rows get 420 on a page of 719 and 680 from 720 on. Five rows fall between the
// bounds and get 264.
TEST(HoldingRows, TableHeight) {
    const struct {
        int rows, page, height;
    } cases[] = {{3, 820, 180},  {0, 820, 180},  {20, 820, 680},
                 {20, 719, 420}, {20, 720, 680}, {5, 700, 264}};
    for (const auto& c : cases)
        EXPECT_EQ(holdingsTableHeight(c.rows, c.page), c.height) << c.rows << " " << c.page;
}

}  // namespace
}  // namespace marrowby::test
