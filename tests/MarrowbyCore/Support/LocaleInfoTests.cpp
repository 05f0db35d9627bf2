#include "MarrowbyCore/Support/LocaleInfo.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <gtest/gtest.h>

namespace marrowby {
namespace {

TEST(LocaleInfo, CurrencyAndRegionComeFromTheRegion) {
    struct Case {
        const char* name;
        std::optional<std::string> currency;
        std::optional<std::string> region;
    };
    const Case cases[] = {
        {"en_US", "USD", "US"},
        {"de_DE", "EUR", "DE"},
        {"ja_JP", "JPY", "JP"},
        {"fr_CH", "CHF", "CH"},
        {"de", std::nullopt, std::nullopt},  // a language says nothing about money
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocaleInfo info = localeInfo(c.name);
        EXPECT_EQ(info.currency, c.currency);
        EXPECT_EQ(info.region, c.region);
    }
}

TEST(UnicodeTrimWhitespace, TrimsBlanksAndLineBreaksOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"  a b \n", "a b"},    {"\u3000\t\u2028x\u0085\r\n", "x"},
        {"\u200Bx", "\u200Bx"},  // a zero-width space is not white space
        {" \xFF ", "\xFF"},      // a broken sequence stays
        {"\n\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Unicode::trimWhitespace(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace marrowby
