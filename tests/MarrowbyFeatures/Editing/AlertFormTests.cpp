// The price alert form without widgets: prefill, typed amount and percentage, what is sent.
#include "MarrowbyFeatures/Editing/AlertForm.h"

#include <gtest/gtest.h>

#include <limits>

namespace marrowby {
namespace {

using Kind = PriceAlert::Kind;

// The order matters: a form that is given no printing starts on the first entry, 71.
const std::vector<PrintingChoice> twoChoices{{71, "Holo"}, {72, "Reverse"}};

TEST(AlertForm, PrefillRoundsHalvesAwayFromZero) {
    struct Case {
        std::int64_t minor;
        std::string currency;
        std::string below;
        std::string above;
    };
    const Case cases[] = {
        {1234, "USD", "11.11", "13.57"},
        {1000, "JPY", "900", "1100"},
        {5, "USD", "0.05", "0.06"},  // 4.5 and 5.5 minor units
        {5, "JPY", "5", "6"},
        {15, "KRW", "14", "17"},  // 13.5 and 16.5
        {0, "EUR", "0.00", "0.00"},
    };
    for (const Case& c : cases) {
        // No kind is chosen before the first check: a new form starts on below and fills in that
        // amount at once.
        AlertForm form(twoChoices, Money{c.minor, c.currency}, 71, Market::us);
        EXPECT_EQ(form.amount, c.below) << c.minor << c.currency;
        form.choose(Kind::above);
        EXPECT_EQ(form.amount, c.above) << c.minor << c.currency;
        form.amount = "typed";
        form.choose(Kind::above);  // the same kind again still overwrites
        EXPECT_EQ(form.amount, c.above) << c.minor << c.currency;
        // A percentage move has no amount of its own, so the text from the last price limit stays
        // in place.
        form.choose(Kind::pctMove);
        EXPECT_EQ(form.amount, c.above) << c.minor << c.currency;
        form.choose(Kind::below);
        EXPECT_EQ(form.amount, c.below) << c.minor << c.currency;
    }
}

// Adding ten percent to the largest or smallest 64-bit value leaves the range, and prefill then
// answers nullopt instead of a wrapped number. Taking ten percent off still fits.
TEST(AlertForm, PrefillBeyondSixtyFourBitsLeavesTheAmount) {
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(AlertForm::prefill(big, Kind::above), std::nullopt);
    EXPECT_EQ(AlertForm::prefill(std::numeric_limits<std::int64_t>::min(), Kind::above),
              std::nullopt);
    EXPECT_TRUE(AlertForm::prefill(big, Kind::below).has_value());
    EXPECT_EQ(AlertForm::prefill(-5, Kind::below), -5);  // -4.5 away from zero

    AlertForm form(twoChoices, Money{big, "USD"}, 71, Market::us);
    const std::string below = form.amount;
    EXPECT_FALSE(below.empty());
    // The kind changes even though no new amount can be worked out, and the amount of the earlier
    // kind is kept.
    form.choose(Kind::above);
    EXPECT_EQ(form.kind, Kind::above);
    EXPECT_EQ(form.amount, below);
}

TEST(AlertForm, WithoutAPriceOnlyTheKindChanges) {
    // With no price there is nothing to work out a prefill from, so the currency comes from the
    // market and follows it when it changes. With a price, the price's own currency wins: GBP
    // stays GBP on the Japanese market.
    AlertForm form(twoChoices, std::nullopt, std::nullopt, Market::jp);
    EXPECT_EQ(form.amount, "");
    EXPECT_EQ(form.printingId, 71);
    EXPECT_EQ(form.currency(), "JPY");
    form.amount = "500";
    form.choose(Kind::above);
    EXPECT_EQ(form.kind, Kind::above);
    EXPECT_EQ(form.amount, "500");
    form.market = Market::eu;
    EXPECT_EQ(form.currency(), "EUR");

    const AlertForm priced(twoChoices, Money{100, "GBP"}, 72, Market::jp);
    EXPECT_EQ(priced.currency(), "GBP");
    EXPECT_EQ(priced.printingId, 72);
    EXPECT_EQ(priced.condition, Condition::nm);
    EXPECT_EQ(priced.pct, "10");
    EXPECT_EQ(priced.window, 7);
    // Without any printings the id is 0, and a form with that id cannot be saved.
    EXPECT_EQ(AlertForm({}, std::nullopt, std::nullopt, Market::us).printingId, 0);
}

// Reading and saving are separate steps. percent() gives back a number it could read even when
// that is out of range, as with 0 or 1000.5, and canSave then asks for more than 0 and at most
// 1000. A comma counts as the decimal sign, one leading plus is allowed, and spaces or leftover
// characters make the text unreadable.
TEST(AlertForm, PercentReading) {
    struct Case {
        std::string text;
        std::optional<double> value;
        bool canSave;
    };
    const Case cases[] = {
        {"10", 10, true},
        {"12,5", 12.5, true},
        {"+7", 7, true},
        {"1000", 1000, true},
        {"0.01", 0.01, true},
        {"1e2", 100, true},
        {"1000.5", 1000.5, false},
        {"0", 0, false},
        {"-3", std::nullopt, false},
        {" 10", std::nullopt, false},
        {"10 ", std::nullopt, false},
        {"abc", std::nullopt, false},
        {"", std::nullopt, false},
        {"1.000,5", std::nullopt, false},
        {"++1", std::nullopt, false},
        {"+-1", std::nullopt, false},
        {"0x10", std::nullopt, false},
    };
    for (const Case& c : cases) {
        AlertForm form(twoChoices, std::nullopt, 71, Market::us);
        form.choose(Kind::pctMove);
        form.pct = c.text;
        EXPECT_EQ(form.percent(), c.value) << '"' << c.text << '"';
        EXPECT_EQ(form.canSave(), c.canSave) << '"' << c.text << '"';
    }
    // Only the refusal to save is fixed for these texts, not what percent() returns for them.
    for (const char* text : {"inf", "nan", "infinity", "1e400"}) {
        AlertForm form(twoChoices, std::nullopt, 71, Market::us);
        form.choose(Kind::pctMove);
        form.pct = text;
        EXPECT_FALSE(form.canSave()) << text;
    }
}

TEST(AlertForm, CanSaveAnAmount) {
    struct Case {
        std::string amount;
        std::int64_t printingId;
        bool canSave;
    };
    const Case cases[] = {
        {"11.11", 71, true}, {"11.11", 0, false}, {"0", 71, false},
        {"", 71, false},     {"-4", 71, false},   {"abc", 71, false},
    };
    // The form stays on below, the kind it starts with, so the amount decides. It must be a number
    // above zero, and a valid amount still needs a printing.
    for (const Case& c : cases) {
        AlertForm form(twoChoices, std::nullopt, c.printingId, Market::us);
        form.amount = c.amount;
        EXPECT_EQ(form.canSave(), c.canSave) << c.amount << ' ' << c.printingId;
    }
}

TEST(AlertForm, InputSent) {
    // Market and currency are independent: the alert watches EU while the threshold stays in the
    // price's USD.
    AlertForm form(twoChoices, Money{1234, "USD"}, 72, Market::eu);
    form.window = 30;  // chosen earlier under "Moves by %": not sent for a price limit
    form.condition = Condition::lp;
    PriceAlertInput below;
    below.printingId = 72;
    below.kind = Kind::below;
    below.market = "EU";
    below.condition = "LP";
    below.threshold = Money{1111, "USD"};
    below.windowDays = 7;
    below.active = true;
    EXPECT_EQ(form.input(), below);

    form.choose(Kind::pctMove);
    form.pct = "12,5";
    // Built from the first input to show what differs. The threshold is dropped, the percentage
    // takes its place, and the window chosen earlier now counts.
    PriceAlertInput move = below;
    move.kind = Kind::pctMove;
    move.threshold.reset();
    move.pct = 12.5;
    move.windowDays = 30;
    EXPECT_EQ(form.input(), move);

    EXPECT_EQ(AlertForm::windowTitle(1), "1 day");
    EXPECT_EQ(AlertForm::windowTitle(7), "7 days");
    EXPECT_EQ(AlertForm::windowTitle(30), "30 days");
}

}  // namespace
}  // namespace marrowby
