/*
 * Pins the wording and the order of the rows in the market and currency pickers. The functions
 * take the locale as an argument, so neither a model nor a window is needed and the machine's own
 * locale plays no part. Labels are checked first, then sorting by localized name, and last the
 * full option list, which puts certain currencies in front of the sorted rest.
 */
#include "MarrowbyFeatures/Settings/SettingsLabels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marrowby {
namespace {

using Codes = std::vector<std::string>;

TEST(SettingsLabels, MarketRowsArePlainNames) {
    EXPECT_EQ(marketPickerLabel(Market::us), QLatin1String("US market"));
    EXPECT_EQ(marketPickerLabel(Market::eu), QLatin1String("EU market"));
    EXPECT_EQ(marketPickerLabel(Market::jp), QLatin1String("Japan market"));
}

TEST(SettingsLabels, CurrencyRowsJoinCodeAndLocalName) {
    struct Case {
        const char* locale;
        const char* code;
        QString label;
    };
    // A label is the code, a middle dot and the name in the locale's own language. When no name
    // exists the code fills both halves, so an empty code leaves just the separator with its
    // spaces.
    for (const Case& c : {Case{"en_US", "EUR", QStringLiteral("EUR \u00B7 Euro")},
                          Case{"en_US", "USD", QStringLiteral("USD \u00B7 US Dollar")},
                          Case{"de_DE", "USD", QStringLiteral("USD \u00B7 US-Dollar")},
                          Case{"fr_FR", "GBP", QStringLiteral("GBP \u00B7 livre sterling")},
                          // No name in any locale: the code stands in.
                          Case{"en_US", "XQQ", QStringLiteral("XQQ \u00B7 XQQ")},
                          Case{"en_US", "", QStringLiteral(" \u00B7 ")}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.code);
        EXPECT_EQ(currencyPickerLabel(c.code, AppLocale::named(c.locale)), c.label);
    }
}

TEST(SettingsLabels, SortsByNameInCodePointOrderNotCollation) {
    const AppLocale en = AppLocale::named("en_US");
    // Swiss Franc, Euro, British Pound, Japanese Yen, US Dollar.
    EXPECT_EQ(sortCurrencyCodesByLocalizedName({"USD", "JPY", "GBP", "EUR", "CHF"}, en),
              (Codes{"GBP", "EUR", "JPY", "CHF", "USD"}));
    // The same codes change places with the language: euro, franc suisse, livre sterling, yen
    // japonais.
    const AppLocale fr = AppLocale::named("fr_FR");
    EXPECT_EQ(sortCurrencyCodesByLocalizedName({"JPY", "GBP", "EUR", "CHF"}, fr),
              (Codes{"EUR", "CHF", "GBP", "JPY"}));
    // Upper case before lower case: the nameless "XQQ" goes before "euro", unlike collation.
    EXPECT_EQ(sortCurrencyCodesByLocalizedName({"EUR", "XQQ"}, fr), (Codes{"XQQ", "EUR"}));
    // Codes without a name sort by the code itself, and equal names keep their order.
    EXPECT_EQ(sortCurrencyCodesByLocalizedName({"XQQ", "XQA", "EUR", "EUR"}, en),
              (Codes{"EUR", "EUR", "XQA", "XQQ"}));
    // No codes in means no codes out, with nothing added.
    EXPECT_TRUE(sortCurrencyCodesByLocalizedName({}, en).empty());
}

TEST(SettingsLabels, JapaneseNamesSortByCodePoint) {
    // "ユーロ" (U+30E6...) before "韓国ウォン" (U+97D3...), not in reading order.
    const AppLocale ja = AppLocale::named("ja_JP");
    EXPECT_EQ(sortCurrencyCodesByLocalizedName({"KRW", "EUR"}, ja), (Codes{"EUR", "KRW"}));
}

TEST(SettingsLabels, CurrencyOptionsPinTheLocaleUsdAndEurFirst) {
    struct Case {
        const char* name;
        const char* locale;
        Codes supported;
        std::string current;
        Codes expected;
    };
    const Codes five{"USD", "EUR", "JPY", "GBP", "CHF"};
    // The locale's currency comes first if it is supported, then USD and EUR, then the rest by
    // name; a code appears once even when two rules name it. The krona is not in the list of five,
    // so sv_SE gains no row for it unless it is the current currency, which then leads so that the
    // picker can show it. A supported current currency is not moved: GBP stays last in the "en"
    // case. An empty list still offers the current currency.
    for (const Case& c : {
             // "スイス フラン" (U+30B9...) before "英国ポンド" (U+82F1...).
             Case{"yen locale", "ja_JP", five, "JPY", {"JPY", "USD", "EUR", "CHF", "GBP"}},
             Case{"dollar locale", "en_US", five, "USD", {"USD", "EUR", "GBP", "JPY", "CHF"}},
             Case{"unsupported locale currency",
                  "sv_SE",
                  five,
                  "USD",
                  {"USD", "EUR", "GBP", "JPY", "CHF"}},
             Case{"unsupported current first",
                  "sv_SE",
                  five,
                  "SEK",
                  {"SEK", "USD", "EUR", "GBP", "JPY", "CHF"}},
             Case{"no locale currency", "en", {"EUR", "GBP", "USD"}, "GBP", {"USD", "EUR", "GBP"}},
             Case{"empty list", "en_US", {}, "USD", {"USD"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(currencyOptions(c.supported, c.current, AppLocale::named(c.locale)), c.expected);
    }
}

}  // namespace
}  // namespace marrowby
