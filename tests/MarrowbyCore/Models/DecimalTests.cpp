#include "MarrowbyCore/Models/Decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace marrowby {
namespace {

TEST(DecimalTest, ParseAcceptsPlainDecimalText) {
    const struct {
        const char* text;
        const char* printed;
        bool negative;
        const char* digits;
        std::int32_t scale;
    } cases[] = {
        {"12.34", "12.34", false, "1234", 2},
        {"-0.5", "-0.5", true, "5", 1},
        {"+7", "7", false, "7", 0},
        {".25", "0.25", false, "25", 2},
        {"7.", "7", false, "7", 0},
        {"007.50", "7.50", false, "750", 2},
        {"0.05", "0.05", false, "5", 2},
        {"-0", "0", false, "0", 0},
        {"-0.00", "0.00", false, "0", 2},
        {"000", "0", false, "0", 0},
        {"-.5", "-0.5", true, "5", 1},
        {"92233720368547758089", "92233720368547758089", false, "92233720368547758089", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = Decimal::parse(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->negative, c.negative) << c.text;
        EXPECT_EQ(parsed->digits, c.digits) << c.text;
        EXPECT_EQ(parsed->scale, c.scale) << c.text;
        EXPECT_EQ(parsed->toString(), c.printed) << c.text;
    }
}

TEST(DecimalTest, ParseRefusesAnythingElse) {
    for (const char* text :
         {"",    "+",    "-",   ".",   "+.", "-.",  "1.2.3",        "1,5", "1 000", " 1",  "1 ",
          "1e5", "0x10", "--1", "+-1", "1-", "12a", "\u0661\u0662", "inf", "nan",   "1..", "..1"}) {
        EXPECT_FALSE(Decimal::parse(text)) << '"' << text << '"';
    }
    // An embedded NUL must not end the text early.
    EXPECT_FALSE(Decimal::parse(std::string_view("1\0002", 3)));
}

TEST(DecimalTest, EqualValuesWrittenAlikeCompareEqual) {
    EXPECT_EQ(Decimal::parse("007.50"), Decimal::parse("7.50"));
    EXPECT_EQ(Decimal::parse("-0"), Decimal::parse("0"));
    EXPECT_EQ(Decimal::parse("-0.00"), Decimal::parse("+0.00"));
    EXPECT_EQ(Decimal::parse("12.34"), Decimal::fromMinor(1234, 2));
    EXPECT_EQ(Decimal::parse("0.05"), Decimal::fromMinor(5, 2));
    EXPECT_EQ(Decimal::parse("0.00"), Decimal::fromMinor(0, 2));
    EXPECT_EQ(Decimal::parse("-3"), Decimal::fromMinor(-3, 0));
    // The scale is kept as written.
    EXPECT_NE(Decimal::parse("7.5"), Decimal::parse("7.50"));
}

TEST(DecimalTest, FromMinorIsExactOverTheWholeRange) {
    const struct {
        std::int64_t minor;
        int scale;
        const char* text;
    } cases[] = {
        {1234, 2, "12.34"},
        {-1234, 2, "-12.34"},
        {5, 2, "0.05"},
        {-5, 2, "-0.05"},
        {0, 2, "0.00"},
        {1234, 0, "1234"},
        {100, 2, "1.00"},
        {std::numeric_limits<std::int64_t>::max(), 2, "92233720368547758.07"},
        {std::numeric_limits<std::int64_t>::min(), 2, "-92233720368547758.08"},
        {std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::min(), 19, "-0.9223372036854775808"},
        {12, -3, "12000"},
    };
    for (const auto& c : cases) {
        const Decimal value = Decimal::fromMinor(c.minor, c.scale);
        EXPECT_EQ(value.toString(), c.text) << c.minor << " / " << c.scale;
        EXPECT_EQ(Decimal::parse(c.text), value) << c.text;
    }
}

TEST(DecimalTest, ToStringCopesWithHandBuiltValues) {
    EXPECT_EQ((Decimal{false, "0012", 1}).toString(), "1.2");
    EXPECT_EQ((Decimal{false, "0005", 2}).toString(), "0.05");
    EXPECT_EQ((Decimal{true, "000", 1}).toString(), "0.0");
    EXPECT_EQ((Decimal{true, "", 0}).toString(), "0");
    EXPECT_EQ((Decimal{false, "0042", 0}).toString(), "42");
    EXPECT_EQ(Decimal{}.toString(), "0");
}

TEST(DecimalTest, IsZeroLooksAtTheDigitsOnly) {
    EXPECT_TRUE(Decimal{}.isZero());
    EXPECT_TRUE((Decimal{true, "000", 2}).isZero());
    EXPECT_FALSE(Decimal::fromMinor(-1, 2).isZero());
    EXPECT_FALSE(Decimal::parse("0.001")->isZero());
}

}  // namespace
}  // namespace marrowby
