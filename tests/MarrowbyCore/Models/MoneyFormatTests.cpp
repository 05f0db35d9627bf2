#include "MarrowbyCore/Models/MoneyFormat.h"

#include "MarrowbyCore/Models/MoneyFormatDetail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace marrowby {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct FormatCase {
    std::int64_t minor;
    const char* currency;
    bool compact;
    const char* locale;
    const char* expected;
};

// Checks both overloads and the uncached path against one expected text.
void expectFormat(const FormatCase& c) {
    SCOPED_TRACE(::testing::Message() << c.minor << ' ' << '"' << c.currency << '"'
                                      << (c.compact ? " compact " : " ") << c.locale);
    EXPECT_EQ(MoneyFormat::format(c.minor, c.currency, c.compact, c.locale), c.expected);
    EXPECT_EQ(MoneyFormat::format(Money{c.minor, c.currency}, c.compact, c.locale), c.expected);
    EXPECT_EQ(MoneyFormat::detail::formatUncached(c.minor, c.currency, c.compact, c.locale),
              c.expected);
}

TEST(MoneyFormatTest, FormatsInTheLocaleCurrencyStyle) {
    const FormatCase cases[] = {
        {1234, "USD", false, "en_US", "$12.34"},
        {1234, "JPY", false, "en_US", "\u00A51,234"},
        {1234, "EUR", false, "en_US", "\u20AC12.34"},
        {5, "USD", false, "en_US", "$0.05"},
        {0, "USD", false, "en_US", "$0.00"},
        {-1234, "USD", false, "en_US", "-$12.34"},
        {-5, "EUR", false, "en_US", "-\u20AC0.05"},
        {123456789, "USD", false, "en_US", "$1,234,567.89"},
        {1234, "EUR", false, "de_DE", "12,34\u00A0\u20AC"},
        {1234, "USD", false, "de_DE", "12,34\u00A0$"},
        {1234, "JPY", false, "de_DE", "1.234\u00A0\u00A5"},
        {-123456, "EUR", false, "de_DE", "-1.234,56\u00A0\u20AC"},
        {kMax, "USD", false, "en_US", "$92,233,720,368,547,758.07"},
        {kMin, "USD", false, "en_US", "-$92,233,720,368,547,758.08"},
        {kMin, "JPY", false, "de_DE", "-9.223.372.036.854.775.808\u00A0\u00A5"},
    };
    for (const auto& c : cases) expectFormat(c);
}

TEST(MoneyFormatTest, CompactDropsTheFractionFromAThousandUnits) {
    const FormatCase cases[] = {
        {99999, "EUR", true, "en_US", "\u20AC999.99"},
        {100000, "EUR", true, "en_US", "\u20AC1,000"},
        {123456, "EUR", true, "en_US", "\u20AC1,235"},
        {-99999, "EUR", true, "en_US", "-\u20AC999.99"},
        {-100000, "EUR", true, "en_US", "-\u20AC1,000"},
        {-123456, "EUR", true, "en_US", "-\u20AC1,235"},
        // Ties go to the even whole unit.
        {123450, "EUR", true, "en_US", "\u20AC1,234"},
        {123550, "EUR", true, "en_US", "\u20AC1,236"},
        {-123450, "EUR", true, "en_US", "-\u20AC1,234"},
        {99999999, "USD", true, "en_US", "$1,000,000"},
        {123456, "EUR", true, "de_DE", "1.235\u00A0\u20AC"},
        {123456, "EUR", false, "de_DE", "1.234,56\u00A0\u20AC"},
        // Never a compact suffix such as "K".
        {123456789, "JPY", true, "en_US", "\u00A5123,456,789"},
        {999, "JPY", true, "en_US", "\u00A5999"},
        {kMin, "USD", true, "en_US", "-$92,233,720,368,547,758"},
        {kMax, "USD", true, "en_US", "$92,233,720,368,547,758"},
    };
    for (const auto& c : cases) expectFormat(c);
}

TEST(MoneyFormatTest, UsesTheTwoCodeDigitRuleNotIcus) {
    const FormatCase cases[] = {
        // ICU gives the krona no fraction digits; the amounts here have two.
        {1234, "ISK", false, "en_US", "ISK\u00A012.34"},
        {1234, "ISK", false, "de_DE", "12,34\u00A0ISK"},
        {123456, "ISK", true, "en_US", "ISK\u00A01,235"},
        {1234, "HUF", false, "en_US", "HUF\u00A012.34"},
        {1234, "KRW", false, "en_US", "\u20A91,234"},
    };
    for (const auto& c : cases) expectFormat(c);
}

TEST(MoneyFormatTest, LowerCaseCodesReadLikeUpperCase) {
    const FormatCase cases[] = {
        {1234, "jpy", false, "en_US", "\u00A51,234"},
        {1234, "usd", false, "en_US", "$12.34"},
        {1234, "eur", false, "de_DE", "12,34\u00A0\u20AC"},
        {1234, "Krw", false, "de_DE", "1.234\u00A0\u20A9"},
        {1234, "xyz", false, "en_US", "XYZ\u00A012.34"},
    };
    for (const auto& c : cases) expectFormat(c);
    EXPECT_EQ(MoneyFormat::formatSigned(1234, "jpy", "en_US"),
              MoneyFormat::formatSigned(1234, "JPY", "en_US"));
}

TEST(MoneyFormatTest, UnknownAndMalformedCodes) {
    const FormatCase cases[] = {
        // A well-formed code ICU does not know shows the code itself.
        {1234, "XYZ", false, "en_US", "XYZ\u00A012.34"},
        {1234, "XYZ", false, "de_DE", "12,34\u00A0XYZ"},
        // Anything else: the plain amount, then the code as given.
        {123456, "EURO", false, "en_US", "1,234.56 EURO"},
        {123456, "EURO", true, "en_US", "1,235 EURO"},
        {-123456, "E1", false, "de_DE", "-1.234,56 E1"},
        {1234, "", false, "en_US", "12.34"},
        {1234, "JPYX", false, "en_US", "12.34 JPYX"},
        {1234, "jp", false, "en_US", "12.34 jp"},
        {1234, "U D", false, "en_US", "12.34 U D"},
        {1234, "\u20AC", false, "de_DE", "12,34 \u20AC"},
    };
    for (const auto& c : cases) expectFormat(c);
    EXPECT_EQ(MoneyFormat::formatSigned(1234, "EURO", "en_US"), "+12.34 EURO");
    EXPECT_EQ(MoneyFormat::formatSigned(-1234, "E1", "de_DE"), "-12,34 E1");
    EXPECT_EQ(MoneyFormat::formatSigned(0, "EURO", "en_US"), "0.00 EURO");
}

TEST(MoneyFormatTest, FormatSignedMarksEveryNonZeroAmount) {
    const struct {
        std::int64_t minor;
        const char* currency;
        const char* locale;
        const char* expected;
    } cases[] = {
        {1234, "USD", "en_US", "+$12.34"},
        {-1234, "USD", "en_US", "-$12.34"},
        {0, "USD", "en_US", "$0.00"},
        {1, "EUR", "en_US", "+\u20AC0.01"},
        {-1234, "JPY", "en_US", "-\u00A51,234"},
        {0, "JPY", "en_US", "\u00A50"},
        {1234, "EUR", "de_DE", "+12,34\u00A0\u20AC"},
        {-123456, "EUR", "de_DE", "-1.234,56\u00A0\u20AC"},
        {0, "EUR", "de_DE", "0,00\u00A0\u20AC"},
        // Never compact.
        {123456789, "USD", "en_US", "+$1,234,567.89"},
        {kMin, "USD", "en_US", "-$92,233,720,368,547,758.08"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyFormat::formatSigned(c.minor, c.currency, c.locale), c.expected)
            << c.minor << ' ' << c.currency << ' ' << c.locale;
    }
}

TEST(MoneyFormatTest, CachedFormattersKeepTheirOwnSettings) {
    // One locale and currency in every style, twice over, so later calls hit the cache.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(MoneyFormat::format(123456, "EUR", false, "de_DE"), "1.234,56\u00A0\u20AC");
        EXPECT_EQ(MoneyFormat::format(123456, "EUR", true, "de_DE"), "1.235\u00A0\u20AC");
        EXPECT_EQ(MoneyFormat::formatSigned(123456, "EUR", "de_DE"), "+1.234,56\u00A0\u20AC");
        EXPECT_EQ(MoneyFormat::format(123456, "EURO", false, "de_DE"), "1.234,56 EURO");
        EXPECT_EQ(MoneyFormat::formatSigned(123456, "EURO", "de_DE"), "+1.234,56 EURO");
        EXPECT_EQ(MoneyFormat::format(123456, "EUR", false, "en_US"), "\u20AC1,234.56");
        EXPECT_EQ(MoneyFormat::format(123456, "USD", false, "de_DE"), "1.234,56\u00A0$");
        EXPECT_EQ(MoneyFormat::percent(0.25, "de_DE"), "+25\u00A0%");
        EXPECT_EQ(MoneyFormat::percent(0.025, "de_DE"), "+2,5\u00A0%");
        EXPECT_EQ(MoneyFormat::number(2.25, 0, "de_DE"), "2");
        EXPECT_EQ(MoneyFormat::number(2.25, 2, "de_DE"), "2,25");
    }
}

TEST(MoneyFormatTest, FractionDigitsAndDecimal) {
    EXPECT_EQ(MoneyFormat::fractionDigits("JPY"), 0);
    EXPECT_EQ(MoneyFormat::fractionDigits("krw"), 0);
    EXPECT_EQ(MoneyFormat::fractionDigits("ISK"), 2);
    EXPECT_EQ(MoneyFormat::decimal(1234, "USD").toString(), "12.34");
    EXPECT_EQ(MoneyFormat::decimal(1234, "jpy").toString(), "1234");
    EXPECT_EQ(MoneyFormat::decimal(-5, "EUR").toString(), "-0.05");
    EXPECT_EQ(MoneyFormat::decimal(kMin, "USD").toString(), "-92233720368547758.08");
}

TEST(MoneyFormatTest, PercentDigitsAndSign) {
    const struct {
        double value;
        const char* locale;
        const char* expected;
    } cases[] = {
        {0.053, "en_US", "+5.3%"},
        {0.25, "en_US", "+25%"},
        {-0.004, "en_US", "-0.4%"},
        {0.0, "en_US", "0.0%"},
        {-0.0, "en_US", "0.0%"},
        // One digit below ten per cent, none from ten on.
        {0.1, "en_US", "+10%"},
        {-0.1, "en_US", "-10%"},
        {0.0999, "en_US", "+10.0%"},
        {-0.0999, "en_US", "-10.0%"},
        // Rounds to zero: no sign.
        {-0.00004, "en_US", "0.0%"},
        // Ties to even on the value as written.
        {0.0025, "en_US", "+0.2%"},
        {0.0035, "en_US", "+0.4%"},
        {-0.0025, "en_US", "-0.2%"},
        {0.125, "en_US", "+12%"},
        {0.135, "en_US", "+14%"},
        {1.5, "en_US", "+150%"},
        {12.345, "en_US", "+1,234%"},
        {std::nan(""), "en_US", "NaN%"},
        {0.053, "de_DE", "+5,3\u00A0%"},
        {-0.25, "de_DE", "-25\u00A0%"},
        {0.0, "de_DE", "0,0\u00A0%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyFormat::percent(c.value, c.locale), c.expected)
            << c.value << ' ' << c.locale;
    }
}

TEST(MoneyFormatTest, NumberIsAPlainLocaleNumber) {
    const struct {
        double value;
        int maxFractionDigits;
        const char* locale;
        const char* expected;
    } cases[] = {
        {12.5, 1, "en_US", "12.5"},      {10.0, 1, "en_US", "10"},
        {12.34, 1, "en_US", "12.3"},     {12.35, 1, "en_US", "12.4"},
        {12.45, 1, "en_US", "12.4"},     {-3.0, 1, "en_US", "-3"},
        {2.5, 0, "en_US", "2"},          {3.5, 0, "en_US", "4"},
        {1234.5, 1, "en_US", "1,234.5"}, {1234.5, 1, "de_DE", "1.234,5"},
        {0.125, 2, "de_DE", "0,12"},     {2.7, -1, "en_US", "3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyFormat::number(c.value, c.maxFractionDigits, c.locale), c.expected)
            << c.value << ' ' << c.maxFractionDigits << ' ' << c.locale;
    }
}

TEST(MoneyFormatTest, ChangeRatio) {
    EXPECT_EQ(MoneyFormat::changeRatio(0, 100), std::nullopt);
    EXPECT_EQ(MoneyFormat::changeRatio(0, 0), std::nullopt);
    const struct {
        std::int64_t from;
        std::int64_t to;
        double expected;
    } cases[] = {
        {200, 250, 0.25},
        {200, 150, -0.25},
        {200, 200, 0.0},
        {-100, -50, -0.5},
        {-100, 100, -2.0},
        {1, kMax, 9223372036854775806.0},
        {kMax, kMin, -18446744073709551615.0 / 9223372036854775807.0},
        {kMin, kMax, 18446744073709551615.0 / -9223372036854775808.0},
        {kMin, kMin, 0.0},
        {-1, kMin, 9223372036854775807.0},
    };
    for (const auto& c : cases) {
        const auto ratio = MoneyFormat::changeRatio(c.from, c.to);
        ASSERT_TRUE(ratio) << c.from << " -> " << c.to;
        EXPECT_DOUBLE_EQ(*ratio, c.expected) << c.from << " -> " << c.to;
    }
}

TEST(MoneyFormatTest, MinorUnitsRoundsHalfEvenOverAllDroppedDigits) {
    const struct {
        const char* amount;
        const char* currency;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"12.34", "USD", 1234},
        {"12.3", "USD", 1230},
        {"12", "USD", 1200},
        {"12.345", "USD", 1234},
        {"12.355", "USD", 1236},
        {"12.3451", "USD", 1235},
        {"12.34500000000000000000001", "USD", 1235},
        {"12.3449999", "USD", 1234},
        {"-12.345", "USD", -1234},
        {"-12.355", "USD", -1236},
        {"-12.3451", "USD", -1235},
        {"0.005", "USD", 0},
        {"0.015", "USD", 2},
        {"0.0051", "USD", 1},
        {"0.009", "USD", 1},
        {"0.0009", "USD", 0},
        {"-0.004", "USD", 0},
        {"12.5", "JPY", 12},
        {"13.5", "JPY", 14},
        {"12.5", "jpy", 12},
        {"12.51", "JPY", 13},
        {"1234", "JPY", 1234},
        {"12.5", "ISK", 1250},
        {"92233720368547758.07", "USD", kMax},
        {"92233720368547758.0749", "USD", kMax},
        {"-92233720368547758.08", "USD", kMin},
        {"9223372036854775807", "JPY", kMax},
        {"-9223372036854775808", "JPY", kMin},
        {"-9223372036854775808.5", "JPY", kMin},
        {"-9223372036854775807.5", "JPY", kMin},
        {"000000000000000000000000001", "JPY", 1},
        // Not representable in 64 bits.
        {"92233720368547758.08", "USD", std::nullopt},
        {"92233720368547758.075", "USD", std::nullopt},
        {"-92233720368547758.09", "USD", std::nullopt},
        {"9223372036854775808", "JPY", std::nullopt},
        {"-9223372036854775809", "JPY", std::nullopt},
        {"9223372036854775807.5", "JPY", std::nullopt},
        {"100000000000000000000", "USD", std::nullopt},
        {"184467440737095516160", "JPY", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto amount = Decimal::parse(c.amount);
        ASSERT_TRUE(amount) << c.amount;
        EXPECT_EQ(MoneyFormat::minorUnits(*amount, c.currency), c.expected)
            << c.amount << ' ' << c.currency;
    }
}

TEST(MoneyFormatTest, MinorUnitsCopesWithHandBuiltDecimals) {
    EXPECT_EQ(MoneyFormat::minorUnits(Decimal{false, "12", -3}, "USD"), 1200000);
    EXPECT_EQ(MoneyFormat::minorUnits(Decimal{false, "0", -100}, "USD"), 0);
    EXPECT_EQ(MoneyFormat::minorUnits(Decimal{false, "1", -30}, "USD"), std::nullopt);
    EXPECT_EQ(MoneyFormat::minorUnits(Decimal{false, "5", 1000}, "USD"), 0);
    EXPECT_EQ(MoneyFormat::minorUnits(Decimal{false, "1x", 0}, "USD"), std::nullopt);
    EXPECT_EQ(MoneyFormat::minorUnits(Decimal{false, "12x", 3}, "USD"), std::nullopt);
    EXPECT_EQ(MoneyFormat::minorUnits(Decimal{false, "-5", 9}, "USD"), std::nullopt);
}

TEST(MoneyFormatTest, FormattingFromManyThreadsAgreesWithOneThread) {
    // Locales no other test uses, so the threads also race to build the cached formatters.
    const std::vector<const char*> locales{"fr_FR", "ja_JP", "de_CH", "en_IN", "es_ES", "pt_BR"};
    const std::vector<const char*> currencies{"EUR", "USD", "JPY", "CHF", "ISK", "EURO"};
    const std::vector<std::int64_t> amounts{0, 1, -5, 123456, -99999, 100000, kMin, kMax};

    const auto formatAll = [&](std::size_t offset) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < locales.size(); ++i) {
            const char* locale = locales[(i + offset) % locales.size()];
            for (const char* currency : currencies) {
                for (const std::int64_t minor : amounts) {
                    texts.push_back(MoneyFormat::format(minor, currency, minor % 2 == 0, locale));
                    texts.push_back(MoneyFormat::formatSigned(minor, currency, locale));
                }
            }
            texts.push_back(MoneyFormat::percent(0.053, locale));
            texts.push_back(MoneyFormat::number(1234.56, 1, locale));
        }
        return texts;
    };

    constexpr std::size_t kThreads = 8;
    constexpr int kRounds = 20;
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                auto texts = formatAll(t);
                if (round > 0 && texts != results[t]) {
                    results[t] = {"changed between rounds"};
                    return;
                }
                results[t] = std::move(texts);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    for (std::size_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], formatAll(t)) << "thread " << t;
    }
    // The uncached path agrees with what the shared formatters produced.
    for (const char* locale : locales) {
        for (const char* currency : currencies) {
            for (const std::int64_t minor : amounts) {
                EXPECT_EQ(MoneyFormat::format(minor, currency, true, locale),
                          MoneyFormat::detail::formatUncached(minor, currency, true, locale));
            }
        }
    }
}

}  // namespace
}  // namespace marrowby
