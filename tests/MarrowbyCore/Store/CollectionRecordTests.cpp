// Holdings, binders and watch entries: normalisation, JSON form, derived texts and equality.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyCore/Store/WatchItem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_set>

using namespace marrowby;
using nlohmann::json;

namespace {

constexpr Date kStamp{std::chrono::milliseconds(1'765'000'000'123)};

CollectionItem build(std::optional<Condition> condition, std::optional<Grader> grader,
                     std::optional<double> grade, std::string qualifier,
                     std::optional<std::string> cert, std::optional<std::int64_t> costMinor,
                     std::optional<std::string> costCurrency) {
    return CollectionItem("h1", 11, 1, 2, condition, grader, grade, std::move(qualifier),
                          std::move(cert), "p1", costMinor, std::move(costCurrency), "2025-01-02",
                          "notes", true, "Holo", kStamp, false);
}

template <class T>
bool decodes(const json& object) {
    try {
        JSON::decode<T>(object.dump());
        return true;
    } catch (const DecodeError&) {
        return false;
    }
}

json without(json object, const std::string& key) {
    object.erase(key);
    return object;
}

json with(json object, const std::string& key, json value) {
    object[key] = std::move(value);
    return object;
}

const json kMinimalHolding = {
    {"id", "h1"}, {"printing_id", 11}, {"card_id", 1}, {"updated_at", "2025-12-06T05:46:40.123Z"}};

}  // namespace

TEST(CollectionItemRecord, UngradedDropsGradeQualifierAndCertificate) {
    const auto item = build(Condition::lp, std::nullopt, 9.5, "OC", "12345", 500, "USD");
    EXPECT_EQ(item.condition, Condition::lp);
    EXPECT_FALSE(item.grade);
    EXPECT_EQ(item.qualifier, "");
    EXPECT_FALSE(item.cert);
    // The fields that need no normalising are kept as given.
    EXPECT_EQ(item.portfolioId, "p1");
    EXPECT_EQ(item.acquiredOn, "2025-01-02");
    EXPECT_TRUE(item.forTrade);
    EXPECT_EQ(item.printingLabel, "Holo");
    EXPECT_EQ(item.updatedAt, kStamp);
}

TEST(CollectionItemRecord, GradedDropsConditionAndBlankCertificates) {
    struct Case {
        std::optional<std::string> cert;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t\n", std::nullopt},
        {"\u00A0\u3000", std::nullopt},  // no-break and ideographic spaces are white space too
        {" 12 ", " 12 "},                // kept untrimmed
        {"A-7", "A-7"},
    };
    for (const auto& c : cases) {
        const auto item = build(Condition::lp, Grader::psa, std::nullopt, "OC", c.cert, 1, "USD");
        EXPECT_FALSE(item.condition);
        EXPECT_EQ(item.grader, Grader::psa);
        EXPECT_FALSE(item.grade);
        EXPECT_EQ(item.qualifier, "OC");
        EXPECT_EQ(item.cert, c.kept) << (c.cert ? *c.cert : "(none)");
    }
}

TEST(CollectionItemRecord, CurrencyNeedsAPricePaid) {
    EXPECT_FALSE(build(std::nullopt, std::nullopt, {}, "", {}, std::nullopt, "EUR").costCurrency);
    EXPECT_EQ(build(std::nullopt, std::nullopt, {}, "", {}, 0, "EUR").costCurrency, "EUR");
    EXPECT_FALSE(build(std::nullopt, std::nullopt, {}, "", {}, 0, std::nullopt).costCurrency);
}

TEST(CollectionItemRecord, MinimalBodyReadsWithDefaults) {
    const auto item = JSON::decode<CollectionItem>(kMinimalHolding.dump());
    EXPECT_EQ(item.id, "h1");
    EXPECT_EQ(item.printingId, 11);
    EXPECT_EQ(item.cardId, 1);
    EXPECT_EQ(item.qty, 1);
    EXPECT_EQ(item.qualifier, "");
    EXPECT_EQ(item.printingLabel, "");
    EXPECT_FALSE(item.forTrade);
    EXPECT_FALSE(item.deleted);
    EXPECT_FALSE(item.condition || item.grader || item.grade || item.cert || item.portfolioId ||
                 item.costMinor || item.costCurrency || item.acquiredOn || item.notes);
    EXPECT_EQ(item.updatedAt, kStamp);
}

TEST(CollectionItemRecord, UnreadableBodies) {
    const json unreadable[] = {
        without(kMinimalHolding, "id"),
        without(kMinimalHolding, "printing_id"),
        without(kMinimalHolding, "card_id"),
        without(kMinimalHolding, "updated_at"),
        with(kMinimalHolding, "grader", "psa"),  // raw values match exactly
        with(kMinimalHolding, "condition", "Near Mint"),
        with(kMinimalHolding, "qty", "2"),
        with(kMinimalHolding, "for_trade", 1),
        with(kMinimalHolding, "updated_at", "yesterday"),
    };
    for (const auto& body : unreadable) EXPECT_FALSE(decodes<CollectionItem>(body)) << body;
    // Stored values are read as they are: a graded holding that kept its condition stays so.
    const auto odd = JSON::decode<CollectionItem>(
        with(with(kMinimalHolding, "grader", "PSA"), "condition", "LP").dump());
    EXPECT_EQ(odd.condition, Condition::lp);
    EXPECT_EQ(odd.grader, Grader::psa);
}

TEST(CollectionItemRecord, WritesSnakeCaseKeysAndLeavesAbsentOnesOut) {
    const auto item = build(std::nullopt, Grader::bgs, 9.5, "OC", "77", 1234, "USD");
    const json body = json::parse(JSON::encode(item));
    EXPECT_EQ(body, json::parse(R"({"id": "h1", "printing_id": 11, "card_id": 1, "qty": 2,
        "grader": "BGS", "grade": 9.5, "qualifier": "OC", "cert": "77", "portfolio_id": "p1",
        "cost_minor": 1234, "cost_currency": "USD", "acquired_on": "2025-01-02",
        "notes": "notes", "for_trade": true, "printing_label": "Holo",
        "updated_at": "2025-12-06T05:46:40.123Z", "deleted": false})"));
    EXPECT_EQ(JSON::decode<CollectionItem>(body.dump()), item);
}

TEST(PortfolioAndWatchRecords, EveryKeyIsRequired) {
    const json binder = {{"id", "p1"},
                         {"name", "Binder"},
                         {"sort", 3},
                         {"updated_at", "2025-12-06T05:46:40.123Z"},
                         {"deleted", false}};
    const json watch = {{"id", "w1"},
                        {"printing_id", 5},
                        {"card_id", 6},
                        {"updated_at", "2025-12-06T05:46:40.123Z"},
                        {"deleted", true}};
    EXPECT_EQ(JSON::decode<Portfolio>(binder.dump()),
              (Portfolio{"p1", "Binder", 3, kStamp, false}));
    EXPECT_EQ(JSON::decode<WatchItem>(watch.dump()), (WatchItem{"w1", 5, 6, kStamp, true}));
    for (const auto& [key, _] : binder.items()) {
        EXPECT_FALSE(decodes<Portfolio>(without(binder, key))) << key;
    }
    for (const auto& [key, _] : watch.items()) {
        EXPECT_FALSE(decodes<WatchItem>(without(watch, key))) << key;
    }
}

TEST(CollectionItemRecord, GradeLabel) {
    struct Case {
        std::optional<Condition> condition;
        std::optional<Grader> grader;
        std::optional<double> grade;
        std::string qualifier;
        std::string label;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "", "NM"},
        {Condition::dmg, std::nullopt, std::nullopt, "", "DMG"},
        {std::nullopt, Grader::psa, std::nullopt, "", "NM"},  // graded without a grade
        {std::nullopt, Grader::psa, 9.0, "", "PSA 9"},
        {std::nullopt, Grader::psa, 10.0, "", "PSA 10"},
        {std::nullopt, Grader::bgs, 9.5, "OC", "BGS 9.5 OC"},
        {std::nullopt, Grader::cgc, 9.25, "", "CGC 9.2"},  // "%.1f" of the binary value
        {std::nullopt, Grader::ace, -0.0, "", "ACE 0"},
        // Whole grades far outside 64 bits are written in full, never cast to an integer.
        {std::nullopt, Grader::tag, 1e20, "", "TAG 100000000000000000000"},
    };
    for (const auto& c : cases) {
        const auto item = build(c.condition, c.grader, c.grade, c.qualifier, {}, {}, {});
        EXPECT_EQ(item.gradeLabel(), c.label);
    }
    EXPECT_EQ(gradeText(-std::numeric_limits<double>::max()).size(), 310u);
}

TEST(CollectionItemRecord, ValuationItem) {
    const auto ungraded =
        build(std::nullopt, std::nullopt, std::nullopt, "", {}, 250, "EUR").valuationItem();
    EXPECT_EQ(ungraded, (ValuationItemIn{"h1", 11, 2, "NM", std::nullopt, std::nullopt, 250, "EUR",
                                         "2025-01-02"}));
    const auto graded =
        build(Condition::lp, Grader::sgc, 8.5, "Q", "c", std::nullopt, "EUR").valuationItem();
    EXPECT_EQ(graded, (ValuationItemIn{"h1", 11, 2, std::nullopt, "SGC", 8.5, std::nullopt,
                                       std::nullopt, "2025-01-02"}));
}

TEST(CollectionRecords, TextsCompareByCanonicalEquivalence) {
    const std::string composed = "Pok\u00E9mon";     // é as one code point
    const std::string decomposed = "Poke\u0301mon";  // e + combining acute accent
    auto a = build(std::nullopt, std::nullopt, {}, "", {}, {}, {});
    auto b = a;
    a.notes = composed;
    b.notes = decomposed;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CollectionItem>{}(a), std::hash<CollectionItem>{}(b));
    std::unordered_set<CollectionItem> set{a, b};
    EXPECT_EQ(set.size(), 1u);

    b.notes = "Pokemon";
    EXPECT_NE(a, b);

    const Portfolio binder{"p1", composed, 0, kStamp, false};
    Portfolio same = binder;
    same.name = decomposed;
    EXPECT_EQ(binder, same);
    EXPECT_EQ(std::hash<Portfolio>{}(binder), std::hash<Portfolio>{}(same));
    same.sort = 1;
    EXPECT_NE(binder, same);

    // Times compare exactly.
    WatchItem watch{"w1", 1, 2, kStamp, false};
    WatchItem later = watch;
    later.updatedAt += std::chrono::milliseconds(1);
    EXPECT_NE(watch, later);
}
