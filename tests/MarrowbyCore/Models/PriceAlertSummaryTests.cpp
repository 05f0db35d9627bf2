#include "MarrowbyCore/Models/PriceAlert.h"

#include <gtest/gtest.h>

using namespace marrowby;

namespace {

PriceAlert alert(PriceAlert::Kind kind, std::optional<Money> threshold, std::optional<double> pct,
                 std::int64_t windowDays, std::optional<std::string> condition,
                 std::string market) {
    PriceAlert a;
    a.id = "a1";
    a.printingId = 1;
    a.kind = kind;
    a.threshold = std::move(threshold);
    a.pct = pct;
    a.windowDays = windowDays;
    a.condition = std::move(condition);
    a.market = std::move(market);
    a.active = true;
    return a;
}

}  // namespace

TEST(PriceAlertSummary, EnglishUnitedStates) {
    using K = PriceAlert::Kind;
    const std::pair<PriceAlert, const char*> cases[] = {
        {alert(K::below, Money{1234, "USD"}, {}, 7, {}, "US"), "Falls below $12.34 · NM · US"},
        {alert(K::above, Money{150000, "JPY"}, {}, 7, "LP", "JP"),
         "Rises above ¥150,000 · LP · JP"},
        {alert(K::above, Money{150000, "jpy"}, {}, 7, "LP", "JP"),
         "Rises above ¥150,000 · LP · JP"},
        {alert(K::above, {}, {}, 7, {}, "EU"), "Rises above — · NM · EU"},
        {alert(K::pctMove, {}, 12.5, 1, "MP", "EU"), "Moves ±12.5% within 1 day · MP · EU"},
        {alert(K::pctMove, {}, 10, 7, {}, "US"), "Moves ±10% within 7 days · NM · US"},
        {alert(K::pctMove, {}, 12.34, 7, {}, "US"), "Moves ±12.3% within 7 days · NM · US"},
        {alert(K::pctMove, {}, 12.25, 7, {}, "US"), "Moves ±12.2% within 7 days · NM · US"},
        {alert(K::pctMove, {}, 1500, 7, {}, "US"), "Moves ±1,500% within 7 days · NM · US"},
        {alert(K::pctMove, {}, {}, 30, {}, "US"), "Moves ±?% within 30 days · NM · US"},
        {alert(K::pctMove, {}, 5, 0, {}, "US"), "Moves ±5% within 0 days · NM · US"},
        {alert(K::pctMove, {}, 5, 1000, {}, "US"), "Moves ±5% within 1000 days · NM · US"},
        // The other kind's values are ignored; an empty condition stays empty.
        {alert(K::below, Money{1234, "USD"}, 5, 7, {}, "US"), "Falls below $12.34 · NM · US"},
        {alert(K::pctMove, Money{1234, "USD"}, 10, 7, {}, "US"),
         "Moves ±10% within 7 days · NM · US"},
        {alert(K::below, Money{1234, "USD"}, {}, 7, "", "US"), "Falls below $12.34 ·  · US"},
    };
    for (const auto& [a, expected] : cases) {
        EXPECT_EQ(a.summary("en_US"), expected);
    }
}

TEST(PriceAlertSummary, FollowsTheLocale) {
    const auto a = alert(PriceAlert::Kind::pctMove, {}, 12.5, 2, {}, "EU");
    EXPECT_EQ(a.summary("de_DE"), "Moves ±12,5% within 2 days · NM · EU");
    const auto b = alert(PriceAlert::Kind::below, Money{1234, "EUR"}, {}, 7, {}, "EU");
    EXPECT_EQ(b.summary("de_DE"), "Falls below 12,34\u00A0€ · NM · EU");
}
