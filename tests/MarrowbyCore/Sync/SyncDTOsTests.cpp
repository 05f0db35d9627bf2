// The sync bodies: what we send for each record, and how the service's records become local ones.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Sync/SyncDTOs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace marrowby;
using nlohmann::json;

namespace {

const Date kStamp = *JSON::parseDate("2026-12-15T09:30:00.123Z");

CollectionItem holding(std::optional<Condition> condition, std::optional<Grader> grader) {
    return CollectionItem("h1", 1001, 7, 2, condition, grader, 9.5, "OC", "123", "p1", 1250, "USD",
                          "2026-01-02", "note", false, "Holo", kStamp, false);
}

json sent(const CollectionItem& item) {
    SyncPayloadDTO payload{{}, {SyncItemDTO::from(item)}, {}};
    return json::parse(JSON::encode(payload))["items"][0];
}

std::optional<CollectionItem> received(const std::string& extra) {
    const std::string body = R"({"cursor": 1, "watch": [], "items": [{"id": "h", "printing_id": 5,
        "qty": 1, "updated_at": "2026-12-15", "deleted": false)" +
                             extra + "}]}";
    return JSON::decode<SyncResponseDTO>(body).items.at(0).collectionItem();
}

}  // namespace

TEST(SyncWireFormat, WhatWeSendForAHolding) {
    const json ungraded = sent(holding(std::nullopt, std::nullopt));
    EXPECT_EQ(ungraded["condition"], "NM");
    EXPECT_FALSE(ungraded.contains("grader"));
    EXPECT_EQ(ungraded["qualifier"], "");  // the ungraded holding lost its qualifier
    EXPECT_EQ(ungraded["for_trade"], false);
    for (const char* never : {"rev", "card_id", "printing_label"}) {
        EXPECT_FALSE(ungraded.contains(never)) << never;
    }
    EXPECT_EQ(ungraded["updated_at"], "2026-12-15T09:30:00.123Z");
    EXPECT_EQ(ungraded["cost_minor"], 1250);

    const json graded = sent(holding(Condition::lp, Grader::psa));
    EXPECT_EQ(graded["grader"], "PSA");
    EXPECT_FALSE(graded.contains("condition"));
    EXPECT_EQ(graded["grade"], 9.5);
    EXPECT_EQ(graded["qualifier"], "OC");
    EXPECT_EQ(graded["cert"], "123");

    const json watch = json::parse(JSON::encode(
        SyncPayloadDTO{{}, {}, {SyncWatchDTO::from(WatchItem{"w", 5, 9, kStamp, true})}}));
    EXPECT_EQ(watch["watch"][0], json::parse(R"({"id": "w", "printing_id": 5,
        "updated_at": "2026-12-15T09:30:00.123Z", "deleted": true})"));
    EXPECT_EQ(json::parse(JSON::encode(SyncPayloadDTO{})),
              json::parse(R"({"portfolios": [], "items": [], "watch": []})"));
}

TEST(SyncWireFormat, HowServiceHoldingsAreRead) {
    EXPECT_FALSE(received(""));  // no card id: skipped

    auto item = *received(R"(, "card_id": 9)");
    EXPECT_EQ(item.condition, Condition::nm);
    EXPECT_FALSE(item.forTrade);
    EXPECT_EQ(item.printingLabel, "");
    EXPECT_EQ(item.updatedAt, *dateFromDay("2026-12-15"));

    item = *received(R"(, "card_id": 9, "grader": "psa", "condition": "LP", "grade": 9,
                       "cert": "55", "qualifier": "OC")");
    EXPECT_FALSE(item.grader);
    EXPECT_EQ(item.condition, Condition::lp);
    EXPECT_FALSE(item.grade || item.cert);
    EXPECT_EQ(item.qualifier, "");

    item = *received(R"(, "card_id": 9, "grader": "PSA", "grade": 9.5, "cert": " \t\u3000")");
    EXPECT_EQ(item.grader, Grader::psa);
    EXPECT_EQ(item.grade, 9.5);
    EXPECT_FALSE(item.cert);
    item = *received(R"(, "card_id": 9, "grader": "BGS", "cert": " 12 ", "condition": "NM")");
    EXPECT_EQ(item.cert, " 12 ");
    EXPECT_FALSE(item.condition);
    item = *received(R"(, "card_id": 9, "grader": "BGS", "cert": "\n")");
    EXPECT_EQ(item.cert, "\n");  // line breaks are not blanks

    item = *received(R"(, "card_id": 9, "condition": "Mint", "cost_currency": "EUR")");
    EXPECT_EQ(item.condition, Condition::nm);
    EXPECT_FALSE(item.costCurrency);
    item = *received(R"(, "card_id": 9, "cost_minor": 100, "cost_currency": "EUR",
                       "for_trade": true, "printing_label": "Holo", "rev": 4)");
    EXPECT_EQ(item.costCurrency, "EUR");
    EXPECT_TRUE(item.forTrade);
    EXPECT_EQ(item.printingLabel, "Holo");
}

TEST(SyncWireFormat, ResponseBodyRules) {
    const auto ok = JSON::decode<SyncResponseDTO>(R"({"cursor": 3, "items": [], "watch": [
        {"id": "w1", "printing_id": 5, "updated_at": "2026-12-15T00:00:00Z", "deleted": false},
        {"id": "w2", "printing_id": 6, "card_id": 60, "updated_at": "2026-12-15T00:00:00Z",
         "deleted": true}], "rejected": ["x"], "conflicts": ["y"], "applied": 2})");
    EXPECT_FALSE(ok.portfolios);
    EXPECT_FALSE(ok.watch[0].watchItem());
    EXPECT_EQ(ok.watch[1].watchItem(), (WatchItem{"w2", 6, 60, *dateFromDay("2026-12-15"), true}));
    EXPECT_EQ(ok.rejected, std::vector<std::string>{"x"});

    for (const char* bad : {
             R"({"items": [], "watch": []})",
             R"({"cursor": 1, "items": []})",
             R"({"cursor": 1, "items": [], "watch": [], "applied": "2"})",
             R"({"cursor": 1, "watch": [], "items": [{"id": "h", "qty": 1,
                 "updated_at": "2026-12-15", "deleted": false}]})",
             R"({"cursor": 1, "watch": [], "items": [{"printing_id": 1, "qty": 1,
                 "updated_at": "2026-12-15", "deleted": false}]})",
             R"({"cursor": 1, "items": [], "watch": [], "portfolios": [{"id": "p",
                 "name": "B", "sort": 0, "updated_at": "2026-12-15", "deleted": false,
                 "rev": "1"}]})",
         }) {
        EXPECT_THROW(JSON::decode<SyncResponseDTO>(bad), DecodeError) << bad;
    }
}
