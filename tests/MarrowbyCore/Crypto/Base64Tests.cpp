#include "MarrowbyCore/Crypto/Base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace marrowby {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes randomBytes(std::mt19937& engine, std::size_t count) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(count);
    for (auto& b : out) b = static_cast<std::uint8_t>(byte(engine));
    return out;
}

TEST(Base64, KnownVectorsRoundTrip) {
    // RFC 4648 section 10.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Base64::encode(bytesOf(plain)), coded);
        EXPECT_EQ(Base64::decode(coded), bytesOf(plain));
    }
}

TEST(Base64, DecodeRefusesMalformedText) {
    const std::vector<std::string> cases = {
        "Zg=",         // length not a multiple of 4
        "Zg",          // padding missing
        "Z===",        // three "="
        "====",        // padding only
        "Zm=v",        // "=" followed by data
        "=Zm9",        // "=" at the start
        "Zg==Zg==",    // padding in the middle
        "Zm9-",        // URL-safe characters are not standard
        "Zm9_",        // ditto
        "Zm9 ",        // whitespace
        "Zm9\n",       // ditto
        "Zm\xc3\xa9",  // non-ASCII
        std::string("Zm9\0", 4),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64::decode(text), std::nullopt);
    }
}

TEST(Base64, DecodeIgnoresBitsUnderPadding) {
    EXPECT_EQ(Base64::decode("Zh=="), bytesOf("f"));
    EXPECT_EQ(Base64::decode("Zm9="), bytesOf("fo"));
}

TEST(Base64URL, EncodeSwapsCharactersAndDropsPadding) {
    const Bytes bytes = {0xfb, 0xff};
    ASSERT_EQ(Base64::encode(bytes), "+/8=");
    EXPECT_EQ(Base64URL::encode(bytes), "-_8");
    EXPECT_EQ(Base64URL::decode("-_8"), bytes);
}

TEST(Base64URL, EmptyIsEmptyBothWays) {
    EXPECT_EQ(Base64URL::encode(Bytes{}), "");
    EXPECT_EQ(Base64URL::encode(std::string_view{}), "");
    const auto decoded = Base64URL::decode("");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->empty());
}

TEST(Base64URL, DecodeReversesEncodeForEveryLength) {
    std::mt19937 engine(20240611);
    for (std::size_t length = 0; length <= 64; ++length) {
        SCOPED_TRACE(length);
        const Bytes bytes = randomBytes(engine, length);
        const std::string coded = Base64URL::encode(bytes);
        EXPECT_EQ(coded.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(Base64URL::decode(coded), bytes);
    }

    Bytes everyByte(256);
    for (std::size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Base64URL::decode(Base64URL::encode(everyByte)), everyByte);
}

TEST(Base64URL, DecodeRefusesForeignCharactersAndImpossibleLengths) {
    const std::vector<std::string> cases = {
        "Zg==",        // padding is not part of this form
        "Zm9v=",       // ditto
        "+_8",         // standard alphabet
        "-/8",         // ditto
        "Zm 9",        // whitespace
        "Zm9v\n",      // ditto
        "Zm\xc3\xa9",  // non-ASCII
        "Zm9.",        // other punctuation
        std::string("Zm\0", 3),
        "Zm9vY",  // five characters
        "A",      // one character
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64URL::decode(text), std::nullopt);
    }
}

TEST(Base64URL, DecodesUnpaddedLengths) {
    EXPECT_EQ(Base64URL::decode("Zg"), bytesOf("f"));
    EXPECT_EQ(Base64URL::decode("Zm8"), bytesOf("fo"));

    const auto sixteen = Base64URL::decode("AAECAwQFBgcICQoLDA0ODw");
    const Bytes expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(sixteen, expected);
}

TEST(Base64URL, EncodeAcceptsContainersAndText) {
    const Bytes vector = {'h', 'i', 0xff};
    const std::array<std::uint8_t, 3> array = {'h', 'i', 0xff};
    EXPECT_EQ(Base64URL::encode(vector), "aGn_");
    EXPECT_EQ(Base64URL::encode(array), "aGn_");

    // Text is taken as its UTF-8 bytes.
    EXPECT_EQ(Base64URL::encode("hi"), "aGk");
    EXPECT_EQ(Base64URL::encode(std::string("\xc3\xa9")), "w6k");
    EXPECT_EQ(Base64URL::encode(std::string_view("a\0b", 3)), "YQBi");
}

}  // namespace
}  // namespace marrowby
