#include "MarrowbyCore/Models/Money.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marrowby {
namespace {

TEST(MoneyTest, AsciiUpperTouchesOnlyAsciiLetters) {
    EXPECT_EQ(asciiUpper("usd"), "USD");
    EXPECT_EQ(asciiUpper("aZz09-_"), "AZZ09-_");
    EXPECT_EQ(asciiUpper(""), "");
    // "ı" and "ä" stay as they are, byte for byte.
    EXPECT_EQ(asciiUpper("i\u0131\u00e4"), "I\u0131\u00e4");
}

TEST(MoneyTest, MinorDigitsAreZeroOnlyForYenAndWon) {
    const struct {
        const char* code;
        int digits;
    } cases[] = {
        {"JPY", 0}, {"jpy", 0}, {"kRw", 0}, {"KRW", 0},  {"USD", 2}, {"ISK", 2},
        {"HUF", 2}, {"XYZ", 2}, {"", 2},    {"JPYX", 2}, {"JP", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(minorDigits(c.code), c.digits) << c.code;
}

TEST(MoneyTest, CostCurrenciesInPickerOrder) {
    const std::vector<std::string> expected{"USD", "EUR", "GBP", "JPY", "CAD", "AUD",
                                            "CHF", "SEK", "NOK", "DKK", "PLN", "TRY"};
    EXPECT_EQ(CostCurrencies::all(), expected);
    EXPECT_EQ(&CostCurrencies::all(), &CostCurrencies::all());
}

TEST(MoneyTest, DisplayCurrenciesAreTheThirtyBuiltInCodes) {
    const std::vector<std::string> expected{"AUD", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR",
                                            "GBP", "HKD", "HUF", "IDR", "ILS", "INR", "ISK", "JPY",
                                            "KRW", "MXN", "MYR", "NOK", "NZD", "PHP", "PLN", "RON",
                                            "SEK", "SGD", "THB", "TRY", "USD", "ZAR"};
    EXPECT_EQ(Currencies::all(), expected);
    EXPECT_EQ(&Currencies::all(), &Currencies::all());
}

TEST(MoneyTest, ResolvePicksASupportedCodeOrTheMarketDefault) {
    const std::vector<std::string> builtIn = Currencies::all();
    const std::vector<std::string> onlyUsd{"USD"};
    const std::vector<std::string> none;
    const struct {
        std::optional<std::string_view> code;
        Market market;
        const std::vector<std::string>* supported;
        const char* expected;
    } cases[] = {
        {"eur", Market::us, &builtIn, "EUR"},
        {"EUR", Market::jp, &builtIn, "EUR"},
        {"ISK", Market::eu, &builtIn, "ISK"},
        {"XYZ", Market::jp, &builtIn, "JPY"},
        {"", Market::eu, &builtIn, "EUR"},
        {std::nullopt, Market::us, &builtIn, "USD"},
        {std::nullopt, Market::jp, &builtIn, "JPY"},
        // The default is returned even when the list lacks it.
        {"GBP", Market::eu, &onlyUsd, "EUR"},
        {std::nullopt, Market::jp, &none, "JPY"},
        // Only the code is upper-cased, the list is compared as it is.
        {"usd", Market::eu, &onlyUsd, "USD"},
        {" USD", Market::eu, &onlyUsd, "EUR"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Currencies::resolve(c.code, c.market, *c.supported), c.expected)
            << (c.code ? *c.code : "(none)") << " / " << label(c.market);
    }
    const std::vector<std::string> lowerList{"usd"};
    EXPECT_EQ(Currencies::resolve("usd", Market::eu, lowerList), "EUR");
}

}  // namespace
}  // namespace marrowby
