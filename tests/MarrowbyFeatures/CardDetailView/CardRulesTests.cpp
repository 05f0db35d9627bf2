/*
 * Checks the rules that turn a card's data into what its page shows: the quote for a market and
 * condition, the texts around it, the buy link, the printing kept across a reload and the keys of
 * the page's tasks. The tests call these functions directly on small structs, with no page or
 * service running. Two builders make the quotes and printings, and the series id tells which quote
 * a rule picked. Larger rules run through a table of cases in a loop. The readout test alone
 * changes process state, the time zone, and puts it back before it ends.
 */
#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyFeatures/CardDetailView/CardRules.h"
#include "MarrowbyFeatures/CardDetailView/CardSections.h"
#include "TestSupport.h"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace marrowby::cardpage {
namespace {

// Tests compare quotes by series id, so the ids within one printing should differ. The defaults
// make a raw US quote of 10.00. Markets other than EU are priced in USD here, JP included.
PriceQuote quote(std::int64_t series, std::optional<std::string> condition, std::string metric,
                 Market market = Market::us, std::string kind = "raw", std::int64_t minor = 1000) {
    PriceQuote q;
    q.seriesId = series;
    q.source = "justtcg";
    q.market = market;
    q.kind = std::move(kind);
    q.condition = std::move(condition);
    q.metric = std::move(metric);
    q.price = Money{minor, market == Market::eu ? "EUR" : "USD"};
    return q;
}

Printing printing(std::int64_t id, std::vector<PriceQuote> prices, bool isDefault = false) {
    Printing p;
    p.id = id;
    p.label = "P" + std::to_string(id);
    p.isDefault = isDefault;
    p.prices = std::move(prices);
    return p;
}

// The search goes from the chosen condition to a quote without one, then to an explicit NM, and
// otherwise gives nothing. Only raw quotes of the asked market whose metric is not low take part.
// In the first case the bare quote is a low one, so LP passes over it and lands on the NM trend,
// series 1.
TEST(CardRules, CurrentQuoteTakesTheConditionElseTheBareElseNearMint) {
    struct Case {
        const char* name;
        std::vector<PriceQuote> prices;
        Market market;
        Condition condition;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases{
        {"LP falls back to the NM trend",
         {quote(1, "NM", "trend", Market::eu), quote(2, std::nullopt, "low", Market::eu)},
         Market::eu,
         Condition::lp,
         1},
        {"LP has its own quote",
         {quote(1, std::nullopt, "market"), quote(2, "LP", "market")},
         Market::us,
         Condition::lp,
         2},
        {"MP takes the condition-less quote",
         {quote(1, std::nullopt, "market"), quote(2, "LP", "market")},
         Market::us,
         Condition::mp,
         1},
        {"the bare quote beats an earlier explicit NM",
         {quote(1, "NM", "market"), quote(2, std::nullopt, "market")},
         Market::us,
         Condition::hp,
         2},
        {"two LP quotes give nothing for NM",
         {quote(1, "LP", "market"), quote(2, "LP", "market")},
         Market::us,
         Condition::nm,
         std::nullopt},
        {"other markets, graded and low quotes never count",
         {quote(1, "NM", "market", Market::eu), quote(2, "NM", "market", Market::us, "graded"),
          quote(3, "NM", "low")},
         Market::us,
         Condition::nm,
         std::nullopt},
        {"the first of equal quotes wins",
         {quote(1, "NM", "trend"), quote(2, "NM", "market")},
         Market::us,
         Condition::nm,
         1},
    };
    for (const Case& c : cases) {
        const Printing p = printing(1, c.prices);
        const auto shown = currentQuote(&p, c.market, c.condition);
        // Comparing optional ids lets one check cover both the right quote and no quote at all.
        EXPECT_EQ(shown ? std::optional(shown->seriesId) : std::nullopt, c.expected) << c.name;
    }
    EXPECT_FALSE(currentQuote(nullptr, Market::us, Condition::nm));
}

// The caption names the condition the user chose, not the quote's: an NM trend shown for LP still
// reads LP. A price counts as estimated when the quote has no condition, or there is no quote, and
// the choice is not NM. An explicit NM quote standing in for LP is therefore not flagged.
TEST(CardRules, CaptionAndEstimatedFlagFollowTheQuoteShown) {
    struct Case {
        std::optional<PriceQuote> quote;
        Market market;
        Condition condition;
        const char* caption;
        bool estimated;
    };
    const std::vector<Case> cases{
        {quote(1, "NM", "trend", Market::eu), Market::eu, Condition::lp, "market trend · EU · LP",
         false},
        {quote(1, std::nullopt, "market"), Market::us, Condition::mp, "market price · US · MP",
         true},
        {quote(1, std::nullopt, "market"), Market::us, Condition::nm, "market price · US · NM",
         false},
        {std::nullopt, Market::jp, Condition::nm, "JP market", false},
        {std::nullopt, Market::jp, Condition::dmg, "JP market", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoteCaption(c.quote, c.market, c.condition), c.caption);
        EXPECT_EQ(estimated(c.quote, c.condition), c.estimated) << c.caption;
    }
    EXPECT_EQ(emptyPriceText(Market::jp), "No JP price yet");
}

// Series 7 and 8 drop out as EU and graded. The bare 2 ranks as NM and comes first, 3 and 6 are
// both LP and keep their given order, then DMG, then the unknown XX. Series 4 ends last although
// it is NM, because its metric is low.
TEST(CardRules, RawQuotesPutLowLastThenSortByConditionStably) {
    const Printing p = printing(
        1, {quote(1, "DMG", "market"), quote(2, std::nullopt, "market"), quote(3, "LP", "market"),
            quote(4, "NM", "low"), quote(5, "XX", "market"), quote(6, "LP", "trend"),
            quote(7, "NM", "market", Market::eu), quote(8, "NM", "market", Market::us, "graded")});
    EXPECT_EQ(testsupport::collect(rawQuotes(&p, Market::us), &PriceQuote::seriesId),
              (std::vector<std::int64_t>{2, 3, 6, 1, 5, 4}));
    EXPECT_TRUE(rawQuotes(nullptr, Market::us).empty());
    EXPECT_EQ(conditionRank(std::nullopt), conditionRank("NM"));
    // A condition the ranking does not know sorts after the worst known one, so it still appears
    // in the table.
    EXPECT_GT(conditionRank("mint"), conditionRank("DMG"));
}

// A missing condition reads as NM, while a low quote gets a fixed label that leaves its condition
// out. With no alerts the title carries no count.
TEST(CardRules, TableTexts) {
    EXPECT_EQ(quoteLabel(quote(1, std::nullopt, "market")), "NM market");
    EXPECT_EQ(quoteLabel(quote(1, "LP", "trend")), "LP trend");
    EXPECT_EQ(quoteLabel(quote(1, "LP", "low")), "lowest listing");
    EXPECT_EQ(tableHeadings(Market::jp),
              (std::array<std::string, 4>{"JP QUOTE", "PRICE", "7 DAYS", "SOURCE"}));
    EXPECT_EQ(tableName(Market::eu), "Every EU quote for this printing");
    EXPECT_EQ(alertTitle(0), "Price alert");
    EXPECT_EQ(alertTitle(2), "Alerts · 2");
}

// The LP choice falls back to the NM trend at 18.50. The low end is the first low quote of the
// market, here the graded 12.50, even though a raw one at 9.00 follows. The line needs both ends:
// US has no low quote and the last check passes no current quote, so neither gives a line.
TEST(CardRules, RangeLineTakesTheFirstLowQuoteOfAnyKind) {
    const Printing p = printing(1, {quote(1, "NM", "trend", Market::eu, "raw", 1850),
                                    quote(2, "HP", "low", Market::eu, "graded", 1250),
                                    quote(3, "NM", "low", Market::eu, "raw", 900)});
    const auto shown = currentQuote(&p, Market::eu, Condition::lp);
    EXPECT_EQ(rangeLine(&p, Market::eu, shown, "en_US"), "range €12.50 – €18.50");
    EXPECT_FALSE(rangeLine(&p, Market::us, shown, "en_US"));
    EXPECT_FALSE(rangeLine(&p, Market::eu, std::nullopt, "en_US"));
}

// Amounts in one currency are put in ascending order, so a low quote of 17.64 against a price of
// 7.09 still reads upwards. Amounts in two currencies cannot be compared, so the low quote stays
// first even when its number is larger. Equal amounts are printed twice.
TEST(CardRules, RangeLineReadsFromTheLowerAmountWhicheverQuoteHoldsIt) {
    struct Case {
        const char* name;
        Money low;
        Money current;
        const char* expected;
    };
    const Case cases[] = {
        {"low below the price", {709, "USD"}, {1764, "USD"}, "range $7.09 – $17.64"},
        {"low above the price", {1764, "USD"}, {709, "USD"}, "range $7.09 – $17.64"},
        {"equal", {900, "USD"}, {900, "USD"}, "range $9.00 – $9.00"},
        {"a cent above", {1001, "USD"}, {1000, "USD"}, "range $10.00 – $10.01"},
        {"grouped", {123456700, "USD"}, {99, "USD"}, "range $0.99 – $1,234,567.00"},
        {"two currencies keep the low first", {1764, "USD"}, {709, "EUR"}, "range $17.64 – €7.09"},
    };
    for (const Case& c : cases) {
        PriceQuote low = quote(1, "NM", "low");
        low.price = c.low;
        PriceQuote shown = quote(2, "DMG", "market");
        shown.price = c.current;
        // The DMG quote matches the chosen condition exactly, so currentQuote returns it and the
        // low quote serves only as the other end of the range.
        const Printing p = printing(1, {shown, low});
        EXPECT_EQ(rangeLine(&p, Market::us, currentQuote(&p, Market::us, Condition::dmg), "en_US"),
                  c.expected)
            << c.name;
    }
}

// EU has its own link key, while US and JP share one. The ebay entry is used only when that key is
// absent from the map. A key that is present but empty, or holds a script or file link, ends the
// search with no link instead of falling through to ebay.
TEST(CardRules, BuyLinkPrefersTheMarketKeyAndRefusesOtherSchemes) {
    const DemoAPI api(std::string(DemoAPI::placeholderBaseURL));
    // buyURL takes the resolver as a parameter, here the demo API's. The lambda holds api by
    // reference, so api has to outlive it.
    const Resolver resolve = [&api](const std::optional<std::string>& text) {
        return api.resolveURL(text);
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> links;
        Market market;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"EU takes cardmarket",
         {{"cardmarket", "https://cm.example/a"}, {"ebay", "https://eb.example/a"}},
         Market::eu,
         "https://cm.example/a"},
        {"ebay only when the key is missing",
         {{"ebay", "https://eb.example/a"}},
         Market::eu,
         "https://eb.example/a"},
        {"an empty entry gives nothing and no fallback",
         {{"cardmarket", ""}, {"ebay", "https://eb.example/a"}},
         Market::eu,
         std::nullopt},
        {"JP uses tcgplayer",
         {{"tcgplayer", "https://tcg.example/a"}, {"cardmarket", "https://cm.example/a"}},
         Market::jp,
         "https://tcg.example/a"},
        {"a script link is no link, and no fallback",
         {{"tcgplayer", "javascript:alert(1)"}, {"ebay", "https://eb.example/a"}},
         Market::us,
         std::nullopt},
        {"a file link is no link", {{"tcgplayer", "file:///etc/passwd"}}, Market::us, std::nullopt},
        {"no entries", {}, Market::us, std::nullopt},
    };
    for (const Case& c : cases) {
        CardDetail card;
        card.buyLinks = c.links;
        EXPECT_EQ(buyURL(card, c.market, resolve), c.expected) << c.name;
    }
}

// The wanted id wins if the card still has it, then the default printing, then the first. Id 99 is
// not on the card, so both functions fall back to 20, and a reload that drops the chosen printing
// moves to the default.
TEST(CardRules, SelectedPrintingAndTheIdAReloadKeeps) {
    CardDetail card;
    card.printings = {printing(10, {}), printing(20, {}, true), printing(30, {})};
    EXPECT_EQ(selectedPrinting(card, std::nullopt)->id, 20);
    EXPECT_EQ(selectedPrinting(card, 30)->id, 30);
    EXPECT_EQ(selectedPrinting(card, 99)->id, 20);
    EXPECT_EQ(printingAfterLoad(card, 30), 30);
    EXPECT_EQ(printingAfterLoad(card, 99), 20);
    card.printings[1].isDefault = false;
    EXPECT_EQ(printingAfterLoad(card, std::nullopt), 10);
    // With no printings there is nothing to fall back to, so a wanted id gives a null pointer and
    // no id. Callers have to check for both.
    card.printings.clear();
    EXPECT_EQ(selectedPrinting(card, 10), nullptr);
    EXPECT_EQ(printingAfterLoad(card, 10), std::nullopt);
}

// Each key joins its inputs with bars, so a change in one of them gives a different key. A missing
// id is written as 0.
TEST(CardRules, TaskKeysAndPendingHistory) {
    EXPECT_EQ(cardTaskKey(1234, Market::eu), "1234|EU");
    EXPECT_EQ(historyTaskKey(987, ChartRange::m3, Condition::nm, Market::us), "987|3m|NM|US");
    EXPECT_EQ(historyTaskKey(std::nullopt, ChartRange::all, Condition::dmg, Market::jp),
              "0|all|DMG|JP");
    EXPECT_EQ(actionsKey(std::nullopt, std::nullopt, 3), "0|0|3");
    EXPECT_EQ(actionsKey(5, 7, 0), "5|7|0");

    // History is pending when either the card or the history says loading. A null pointer or a
    // status never set counts as not pending, and a card that is ready does not hide a history
    // still loading.
    CardDetail card;
    PriceHistory history;
    EXPECT_FALSE(historyPending(nullptr, nullptr));
    EXPECT_FALSE(historyPending(&card, &history));
    card.historyStatus = "loading";
    EXPECT_TRUE(historyPending(&card, nullptr));
    card.historyStatus = "ready";
    history.historyStatus = "loading";
    EXPECT_TRUE(historyPending(&card, &history));
}

// Parts that are missing leave no separator behind. Without a printed total the number stands
// alone as 12, and with one it becomes 12/165.
TEST(CardRules, SetLineJoinsThePartsPresent) {
    CardDetail card;
    card.setName = "Base";
    card.number = "12";
    EXPECT_EQ(setLine(card), "Base · 12");
    card.printedTotal = 165;
    card.rarity = "Rare";
    card.illustrator = "Mitsu";
    EXPECT_EQ(setLine(card), "Base · 12/165 · Rare · illus. Mitsu");
}

// A running fetch takes precedence: with true the fetching text appears even though the second
// argument is 1. With false, that argument separates a history that has just begun from none at
// all.
TEST(CardRules, HistoryTexts) {
    EXPECT_EQ(emptyHistoryMessage(true, 1),
              "Fetching this card's price history. It appears here in a moment.");
    EXPECT_EQ(emptyHistoryMessage(false, 1),
              "History starts today. Tesmira records every change from now on.");
    EXPECT_EQ(emptyHistoryMessage(false, 0), "No price history for this market yet.");

    PriceHistory history;
    history.currency = "USD";
    EXPECT_FALSE(marketNote(&history, Market::us));
    // The note appears only when the history's market differs from the one asked for, so the same
    // EU history gives a note for US and none for EU.
    history.market = Market::eu;
    EXPECT_EQ(marketNote(&history, Market::us),
              "Showing EU market data: there is no US price history for this printing yet.");
    EXPECT_FALSE(marketNote(&history, Market::eu));
    EXPECT_FALSE(marketNote(nullptr, Market::us));

    history.low = 1250;
    // One end alone gives no line; both low and high have to be set.
    EXPECT_FALSE(lowHighLine(&history, ChartRange::y1, "en_US"));
    history.high = 4000;
    EXPECT_EQ(lowHighLine(&history, ChartRange::y1, "en_US"), "1Y low $12.50 · high $40.00");
}

// The readout's day is the point's UTC day wherever the machine is.
TEST(CardRules, ReadoutTakesTheStrictlyNearerPointInUTC) {
    const auto day = [](int y, unsigned m, unsigned d) {
        return Date(std::chrono::sys_days(std::chrono::year(y) / m / d));
    };
    // The points leave out March 1, so midnight of that day lies exactly 24 hours from both
    // neighbours and tests the tie.
    const std::vector<ChartPoint> points{{day(2024, 2, 28), 1000, std::nullopt},
                                         {day(2024, 2, 29), 1250, std::nullopt},
                                         {day(2024, 3, 2), 1500, std::nullopt}};
    const char* previous = std::getenv("TZ");
    // The value is copied because setenv may overwrite or move the text getenv pointed to.
    // Afterwards the pointer serves only to tell whether TZ was set.
    const std::string saved = previous ? previous : "";
    // Midnight UTC on February 29 is still the evening of February 28 in New York, so a readout
    // formatted in local time would name the wrong day there. Kiritimati lies far on the other
    // side of UTC.
    for (const char* zone : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
        setenv("TZ", zone, 1);
        // The C library and ICU each keep their own idea of the zone, so both are refreshed after
        // TZ changes. adoptDefault takes ownership of the zone it is given.
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
        const auto readout = [&](Date selection) {
            return CardHistoryPanel::readoutText(points, selection, "USD", "en_US").toStdString();
        };
        EXPECT_EQ(readout(day(2024, 2, 29)), "Feb 29, 2024  $12.50") << zone;
        // Halfway between Feb 29 and Mar 2: the earlier point stays.
        EXPECT_EQ(readout(day(2024, 3, 1)), "Feb 29, 2024  $12.50") << zone;
        // One hour past the middle is 25 hours from February 29 and 23 from March 2, so the later
        // point now wins.
        EXPECT_EQ(readout(day(2024, 3, 1) + std::chrono::hours(1)), "Mar 2, 2024  $15.00") << zone;
        // A selection before the first point takes that point, as the nearest.
        EXPECT_EQ(readout(day(2023, 1, 1)), "Feb 28, 2024  $10.00") << zone;
    }
    // A TZ that was not set is removed again, not set to an empty text, so later tests in the
    // process find the environment as it was.
    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    // Without a selection, or without points to pick from, the readout is empty.
    EXPECT_TRUE(CardHistoryPanel::readoutText(points, std::nullopt, "USD", "en_US").isEmpty());
    EXPECT_TRUE(CardHistoryPanel::readoutText({}, day(2024, 1, 1), "USD", "en_US").isEmpty());
}

}  // namespace
}  // namespace marrowby::cardpage
