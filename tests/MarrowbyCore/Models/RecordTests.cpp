// Decoding, encoding, equality and hashing of the card-data records.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Models/Records.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

using namespace marrowby;
using nlohmann::json;

namespace {

// A JSON object with one key replaced (or removed when `value` is discarded).
std::string with(json object, const std::string& key, json value) {
    if (value.is_discarded()) {
        object.erase(key);
    } else {
        object[key] = std::move(value);
    }
    return object.dump();
}
const json removed = json(json::value_t::discarded);

template <class T>
bool decodes(const std::string& text) {
    try {
        JSON::decode<T>(text);
        return true;
    } catch (const DecodeError&) {
        return false;
    }
}

const json kSummary = json::parse(R"({"id": 1, "game": "pokemon", "set_id": 2, "set_code": "BS",
    "set_name": "Base Set", "number": "4", "name": "Charizard"})");

const json kSet = json::parse(R"({"id": 1, "game": "pokemon", "code": "base1", "name": "Base Set",
    "cards": 102})");

const json kAlert = json::parse(R"({"id": "a1", "printing_id": 1001, "kind": "below",
    "market": "US", "threshold": {"minor": 1234, "currency": "USD"}, "window_days": 7,
    "active": true})");

}  // namespace

TEST(CardSummaryRecord, RequiredKeysOnly) {
    const auto card = JSON::decode<CardSummary>(kSummary.dump());
    EXPECT_FALSE(card.subtitle || card.rarity || card.rarityCode || card.image ||
                 card.marketPrice || card.change7d || card.priceMarket || card.priceNote ||
                 card.printingId);
    EXPECT_EQ(card.displayName(), "Charizard");
    EXPECT_EQ(json::parse(JSON::encode(card)), kSummary);
}

TEST(CardSummaryRecord, DisplayName) {
    EXPECT_EQ(JSON::decode<CardSummary>(with(kSummary, "subtitle", nullptr)).displayName(),
              "Charizard");
    EXPECT_EQ(JSON::decode<CardSummary>(with(kSummary, "subtitle", "")).displayName(),
              "Charizard \u00B7 ");
    EXPECT_EQ(JSON::decode<CardSummary>(with(kSummary, "subtitle", "ex")).displayName(),
              "Charizard \u00B7 ex");
}

TEST(CardSummaryRecord, FieldRules) {
    EXPECT_EQ(JSON::decode<CardSummary>(with(kSummary, "change_7d", 5)).change7d, 5);
    EXPECT_EQ(JSON::decode<CardSummary>(with(kSummary, "change7d", -5)).change7d, -5);
    EXPECT_EQ(JSON::decode<CardSummary>(with(kSummary, "price_market", "EU")).priceMarket,
              Market::eu);
    EXPECT_EQ(JSON::decode<CardSummary>(with(kSummary, "priceMarket", nullptr)).priceMarket,
              std::nullopt);
    EXPECT_FALSE(decodes<CardSummary>(with(kSummary, "price_market", "eu")));
    EXPECT_FALSE(decodes<CardSummary>(with(kSummary, "set_code", removed)));
    EXPECT_FALSE(decodes<CardSummary>(with(kSummary, "id", "1")));
}

TEST(CardListRecord, PagesAndTheirItems) {
    EXPECT_TRUE(decodes<CardList>(R"({"page": {"total": 0, "page": 1, "per_page": 40},
                                      "items": []})"));
    EXPECT_FALSE(decodes<CardList>(R"({"items": []})"));
    const json bad = json::parse(with(kSummary, "price_market", "eu"));
    json list = {{"page", {{"total", 2}, {"page", 1}, {"per_page", 40}}},
                 {"items", json::array({kSummary, bad})}};
    EXPECT_FALSE(decodes<CardList>(list.dump()));
}

TEST(CardWithPrintingsRecord, SummaryAndPrintings) {
    EXPECT_FALSE(decodes<CardWithPrintings>(kSummary.dump()));
    const auto empty = JSON::decode<CardWithPrintings>(with(kSummary, "printings", json::array()));
    EXPECT_EQ(empty.summary(), JSON::decode<CardSummary>(kSummary.dump()));

    const json a = {{"id", 1}, {"label", "Holo"}, {"is_default", true}};
    const json b = {{"id", 2}, {"label", "Reverse"}, {"is_default", false}};
    const auto ab = JSON::decode<CardWithPrintings>(with(kSummary, "printings", {a, b}));
    const auto ba = JSON::decode<CardWithPrintings>(with(kSummary, "printings", {b, a}));
    EXPECT_NE(ab, ba);
    EXPECT_EQ(ab.printings.front().label, "Holo");
}

TEST(CardDetailRecord, DecodesTheFixture) {
    const auto card = JSON::decode<CardDetail>(testsupport::readFixture("models/card_detail.json"));
    EXPECT_EQ(card.displayName(), "Charizard \u00B7 Holo");
    EXPECT_EQ(card.change7d, -1250);
    EXPECT_EQ(card.historyStatus, "loading");
    ASSERT_EQ(card.printings.size(), 3u);
    const auto& quote = card.printings[0].prices[0];
    EXPECT_EQ(quote.market, Market::eu);
    EXPECT_EQ(quote.change1d, 100);
    EXPECT_EQ(quote.change30d, 2000);
    // Six fraction digits and an offset: the instant, cut to milliseconds.
    EXPECT_EQ(formatISOFractional(quote.observedAt), "2026-12-14T05:00:00.123Z");
    const auto& graded = card.printings[0].prices[1];
    EXPECT_EQ(graded.grade, 9.5);
    EXPECT_EQ(graded.grader, "PSA");
    EXPECT_FALSE(graded.condition);
    EXPECT_TRUE(graded.thinMarket);
    // Buy-link keys stay exactly as sent, in both directions.
    EXPECT_EQ(card.buyLinks.count("tcg_player"), 1u);
    EXPECT_EQ(card.buyLinks.count("eBay"), 1u);
    EXPECT_EQ(JSON::decode<CardDetail>(JSON::encode(card)), card);
    EXPECT_NE(JSON::encode(card).find("\"tcg_player\""), std::string::npos);
}

TEST(CardDetailRecord, DefaultPrintingAndSummary) {
    const json detail = json::parse(testsupport::readFixture("models/card_detail.json"));
    auto card = JSON::decode<CardDetail>(detail.dump());
    EXPECT_EQ(card.defaultPrinting()->id, 1002);  // the first of two defaults
    for (auto& p : card.printings) p.isDefault = false;
    EXPECT_EQ(card.defaultPrinting()->id, 1001);
    card.printings.clear();
    EXPECT_FALSE(card.defaultPrinting());

    const auto summary = card.summary();
    EXPECT_EQ(summary.marketPrice, (Money{45000, "USD"}));
    EXPECT_EQ(summary.change7d, -1250);
    EXPECT_FALSE(summary.priceMarket || summary.priceNote || summary.printingId);
    EXPECT_EQ(summary.subtitle, "Holo");
}

TEST(CardDetailRecord, RequiredListsAndQuoteRules) {
    const json detail = json::parse(testsupport::readFixture("models/card_detail.json"));
    for (const char* key : {"other_printings", "attribution", "buy_links", "printings"}) {
        EXPECT_FALSE(decodes<CardDetail>(with(detail, key, removed))) << key;
        const bool isMap = std::string_view(key) == "buy_links";
        EXPECT_TRUE(decodes<CardDetail>(with(detail, key, isMap ? json::object() : json::array())))
            << key;
    }
    const auto sparse = JSON::decode<CardDetail>(
        with(json::parse(with(detail, "printed_total", nullptr)), "history_status", removed));
    EXPECT_FALSE(sparse.printedTotal || sparse.historyStatus);

    const auto quoteEdit = [&](const std::string& key, json value) {
        json copy = detail;
        auto& quote = copy["printings"][0]["prices"][0];
        if (value.is_discarded()) {
            quote.erase(key);
        } else {
            quote[key] = std::move(value);
        }
        return copy.dump();
    };
    EXPECT_EQ(
        JSON::decode<CardDetail>(quoteEdit("condition", "Mint")).printings[0].prices[0].condition,
        "Mint");
    EXPECT_FALSE(decodes<CardDetail>(quoteEdit("market", "us")));
    EXPECT_FALSE(decodes<CardDetail>(quoteEdit("thin_market", removed)));
    EXPECT_FALSE(decodes<CardDetail>(quoteEdit("observed_at", 1765700000)));
    EXPECT_FALSE(decodes<CardDetail>(quoteEdit("observed_at", "yesterday")));
}

TEST(MarketConditionGrader, RawValuesAreExact) {
    EXPECT_EQ(fromRawValue<Market>("US"), Market::us);
    for (const char* text : {"us", "Us", " US", "US ", ""}) {
        EXPECT_FALSE(fromRawValue<Market>(text)) << text;
    }
    EXPECT_EQ(fromRawValue<Condition>("DMG"), Condition::dmg);
    EXPECT_FALSE(fromRawValue<Condition>("nm"));
    EXPECT_FALSE(fromRawValue<Condition>("Nm"));
    EXPECT_FALSE(fromRawValue<Grader>("psa"));
    EXPECT_EQ(fromRawValue<Grader>("ACE"), Grader::ace);

    EXPECT_EQ(allCases<Condition>().front(), Condition::nm);
    EXPECT_EQ(allCases<Condition>().back(), Condition::dmg);
    EXPECT_EQ(label(allCases<Condition>().front()), "Near Mint");
    EXPECT_EQ(allCases<Grader>().size(), 6u);
    EXPECT_EQ(label(Market::jp), "Japan market");
    EXPECT_EQ(defaultCurrency(Market::eu), "EUR");
}

TEST(GamesAndSets, Records) {
    const json game = json::parse(R"({"slug": "pokemon", "name": "Pokemon", "short_name": "PKM",
        "sets": 150, "cards": 15000, "images_enabled": true})");
    EXPECT_TRUE(decodes<Game>(with(game, "brand_new", json::array({1, 2}))));
    EXPECT_FALSE(decodes<Game>(with(game, "images_enabled", removed)));

    const auto set = JSON::decode<CardSet>(
        with(json::parse(with(kSet, "printed_total", nullptr)), "total", nullptr));
    EXPECT_FALSE(set.printedTotal || set.total);
    EXPECT_EQ(JSON::decode<CardSet>(with(kSet, "logoUrl", "/l.png")).logoUrl, "/l.png");
    EXPECT_EQ(JSON::decode<CardSet>(with(kSet, "release_date", "")).releaseDate, "");
    EXPECT_NE(JSON::decode<CardSet>(with(kSet, "symbol", "/a.png")),
              JSON::decode<CardSet>(with(kSet, "symbol", "/b.png")));

    EXPECT_FALSE(decodes<SetDetail>(kSet.dump()));
    EXPECT_TRUE(JSON::decode<SetDetail>(with(kSet, "rarities", json::array())).rarities.empty());
    const json common = {
        {"code", "C"}, {"name", "Common"}, {"rank", 1}, {"tier", "low"}, {"cards", 40}};
    const json rare = {
        {"code", "R"}, {"name", "Rare"}, {"rank", 3}, {"tier", "chase"}, {"cards", 10}};
    EXPECT_NE(JSON::decode<SetDetail>(with(kSet, "rarities", {common, rare})),
              JSON::decode<SetDetail>(with(kSet, "rarities", {rare, common})));
}

TEST(PriceHistoryRecord, RangesAndPoints) {
    EXPECT_EQ(fromRawValue<ChartRange>("1m"), ChartRange::m1);
    EXPECT_EQ(fromRawValue<ChartRange>("all"), ChartRange::all);
    for (const char* text : {"1M", "All", "1w", ""}) {
        EXPECT_FALSE(fromRawValue<ChartRange>(text)) << text;
    }
    std::string labels;
    for (auto range : allCases<ChartRange>()) labels += std::string(label(range)) + " ";
    EXPECT_EQ(labels, "1M 3M 6M 1Y All ");

    const json history = json::parse(R"({"printing_id": 1001, "currency": "USD",
        "estimated": false, "basis": "market", "range": "1m",
        "points": [{"day": "2026-12-14", "value": 100}, {"day": "2026-12-15", "value": null}]})");
    const auto decoded = JSON::decode<PriceHistory>(history.dump());
    EXPECT_FALSE(decoded.points[1].value);
    EXPECT_FALSE(decoded.low || decoded.high || decoded.market);
    EXPECT_FALSE(JSON::decode<PriceHistory>(with(history, "market", nullptr)).market);
    EXPECT_FALSE(decodes<PriceHistory>(with(history, "market", "eu")));
    EXPECT_FALSE(decodes<PriceHistory>(with(history, "estimated", removed)));
    EXPECT_FALSE(decodes<PriceHistory>(with(history, "basis", removed)));

    auto swapped = history;
    std::swap(swapped["points"][0], swapped["points"][1]);
    EXPECT_NE(JSON::decode<PriceHistory>(swapped.dump()), decoded);
}

TEST(CompletionRecord, ProgressAndFraction) {
    EXPECT_TRUE(JSON::decode<Completion>(R"({"currency": "USD", "items": []})").items.empty());
    EXPECT_FALSE(decodes<Completion>(R"({"items": []})"));

    const json progress = {{"set", kSet},
                           {"owned", 30},
                           {"total", 120},
                           {"missing_cost", nullptr},
                           {"missing_priced", 80},
                           {"missing_unpriced", 10},
                           {"rarities", json::array()},
                           {"surprise", "ignored"}};
    const auto decoded =
        JSON::decode<Completion>(json{{"currency", "USD"}, {"items", {progress}}}.dump());
    EXPECT_FALSE(decoded.items[0].missingCost);
    EXPECT_DOUBLE_EQ(decoded.items[0].fraction(), 0.25);

    auto noCards = progress;
    noCards["set"].erase("cards");
    EXPECT_FALSE(decodes<Completion>(json{{"currency", "USD"}, {"items", {noCards}}}.dump()));

    const std::tuple<int, int, double> fractions[] = {
        {30, 120, 0.25}, {0, 0, 0}, {5, 4, 1.25}, {3, -1, 0}};
    for (const auto& [owned, total, expected] : fractions) {
        Completion::SetProgress p;
        p.owned = owned;
        p.total = total;
        EXPECT_DOUBLE_EQ(p.fraction(), expected) << owned << "/" << total;
    }
}

TEST(PriceAlertRecord, Coding) {
    const auto alert = JSON::decode<PriceAlert>(kAlert.dump());
    EXPECT_EQ(alert.kind, PriceAlert::Kind::below);
    EXPECT_FALSE(alert.pct);
    EXPECT_FALSE(JSON::decode<PriceAlert>(with(kAlert, "pct", nullptr)).pct);
    EXPECT_FALSE(decodes<PriceAlert>(with(kAlert, "window_days", removed)));
    EXPECT_FALSE(decodes<PriceAlert>(with(kAlert, "active", nullptr)));
    EXPECT_EQ(JSON::decode<PriceAlert>(with(kAlert, "kind", "pct_move")).kind,
              PriceAlert::Kind::pctMove);
    EXPECT_FALSE(decodes<PriceAlert>(with(kAlert, "kind", "PCT_MOVE")));
    EXPECT_FALSE(decodes<PriceAlert>(with(kAlert, "kind", "pctMove")));
    const json list = json::array({kAlert, json::parse(with(kAlert, "kind", "sideways"))});
    EXPECT_FALSE(decodes<std::vector<PriceAlert>>(list.dump()));

    const auto fired = JSON::decode<PriceAlert>(with(kAlert, "last_fired_at", "2026-12-15"));
    EXPECT_NE(fired, alert);
    EXPECT_EQ(JSON::decode<PriceAlert>(JSON::encode(fired)), fired);

    EXPECT_FALSE(decodes<AlertEvent>(
        R"({"fired_at": "2026-12-15T10:00:00Z", "value": {"minor": 1, "currency": "USD"}})"));
}

TEST(PriceAlertRecord, InputWritesOnlyGivenKeys) {
    PriceAlertInput input{
        1001, PriceAlert::Kind::above, "US", std::nullopt, std::nullopt, std::nullopt, 7, true};
    json written = json::parse(JSON::encode(input));
    EXPECT_EQ(written, json::parse(R"({"printing_id": 1001, "kind": "above", "market": "US",
                                       "window_days": 7, "active": true})"));
    input.threshold = Money{1234, "USD"};
    written = json::parse(JSON::encode(input));
    EXPECT_EQ(written["threshold"], json::parse(R"({"minor": 1234, "currency": "USD"})"));
}

TEST(ValuationRecord, DecodesAndRoundTrips) {
    const std::string text = testsupport::readFixture("models/valuation.json");
    const auto valuation = JSON::decode<Valuation>(text);
    EXPECT_EQ(valuation.costBasis, (Money{90000, "EUR"}));
    EXPECT_EQ(valuation.change1d, -1500);
    EXPECT_TRUE(valuation.items[1].marketFallback);
    EXPECT_EQ(valuation.items[1].market, Market::us);
    EXPECT_FALSE(valuation.items[2].value);
    EXPECT_EQ(JSON::decode<Valuation>(JSON::encode(valuation)), valuation);

    const json object = json::parse(text);
    json sparse = object;
    for (const char* key :
         {"requested_currency", "currency_fallback", "backfilled_items", "change1d", "change30d"}) {
        sparse.erase(key);
    }
    sparse["items"] = json::array();
    sparse["points"] = json::array();
    const auto decoded = JSON::decode<Valuation>(sparse.dump());
    EXPECT_FALSE(decoded.requestedCurrency || decoded.currencyFallback || decoded.backfilledItems ||
                 decoded.change1d || decoded.change30d);
    EXPECT_EQ(JSON::encode(decoded).find("currency_fallback"), std::string::npos);
    EXPECT_EQ(JSON::decode<Valuation>(JSON::encode(decoded)), decoded);

    EXPECT_FALSE(decodes<Valuation>(with(object, "items", removed)));
    EXPECT_FALSE(decodes<Valuation>(with(object, "current", nullptr)));
    json item = object;
    item["items"][0]["market"] = "us";
    EXPECT_FALSE(decodes<Valuation>(item.dump()));
    item["items"][0]["market"] = nullptr;
    EXPECT_FALSE(JSON::decode<Valuation>(item.dump()).items[0].market);
    item["items"][0].erase("market_fallback");
    EXPECT_FALSE(decodes<Valuation>(item.dump()));
    json point = object;
    point["points"][1].erase("cost");
    EXPECT_FALSE(decodes<Valuation>(point.dump()));
}

TEST(ValuationRecord, RequestBody) {
    const ValuationItemIn graded{"h1",         1001,         1,           std::nullopt, "PSA", 10.0,
                                 std::nullopt, std::nullopt, std::nullopt};
    const ValuationItemIn raw{"h2",         1002, 3,     "NM",        std::nullopt,
                              std::nullopt, 1250, "USD", "2026-01-02"};
    const ValuationRequest request{{graded, raw}, "EUR", Market::jp, "1y", "actual"};
    const json written = json::parse(JSON::encode(request));
    EXPECT_EQ(written["market"], "JP");
    EXPECT_EQ(written["items"][0], json::parse(R"({"id": "h1", "printing_id": 1001, "qty": 1,
                                                    "grader": "PSA", "grade": 10.0})"));
    EXPECT_EQ(written["items"][1]["cost_minor"], 1250);
    EXPECT_FALSE(written["items"][1].contains("grader"));

    const json empty =
        json::parse(JSON::encode(ValuationRequest{{}, "USD", Market::us, "all", "current"}));
    EXPECT_EQ(empty, json::parse(R"({"items": [], "currency": "USD", "market": "US",
                                     "range": "all", "mode": "current"})"));
}

TEST(CurrencyInfoRecord, Coding) {
    const auto info = JSON::decode<std::vector<CurrencyInfo>>(
        R"([{"code": "EUR", "minor_units": 2, "rate_day": "2026-12-15"},
            {"code": "JPY", "minorUnits": 0}])");
    EXPECT_EQ(info[0].rateDay, "2026-12-15");
    EXPECT_FALSE(info[1].rateDay);
    EXPECT_FALSE(decodes<CurrencyInfo>(R"({"code": "EUR"})"));
}

TEST(RecordEquality, OneFieldMakesADifferenceAndEqualValuesHashAlike) {
    const auto card = JSON::decode<CardDetail>(testsupport::readFixture("models/card_detail.json"));
    auto other = card;
    EXPECT_EQ(card, other);
    EXPECT_EQ(std::hash<CardDetail>{}(card), std::hash<CardDetail>{}(other));
    other.printings[0].prices[0].observedAt += std::chrono::milliseconds{1};
    EXPECT_NE(card, other);
    EXPECT_NE(std::hash<CardDetail>{}(card), std::hash<CardDetail>{}(other));

    auto summary = JSON::decode<CardSummary>(kSummary.dump());
    auto noted = summary;
    noted.priceNote = "";
    EXPECT_NE(summary, noted);  // absent differs from empty

    std::unordered_set<Valuation> set;
    const auto valuation =
        JSON::decode<Valuation>(testsupport::readFixture("models/valuation.json"));
    set.insert(valuation);
    set.insert(JSON::decode<Valuation>(JSON::encode(valuation)));
    EXPECT_EQ(set.size(), 1u);

    Money zero{0, "USD"};
    Money lower{0, "usd"};
    EXPECT_NE(zero, lower);
    EXPECT_EQ(std::hash<Money>{}(Money{-5, "EUR"}), std::hash<Money>{}(Money{-5, "EUR"}));
}
