#include "MarrowbyCore/API/JWT.h"

#include "MarrowbyCore/Crypto/Base64.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

const std::string kHeader = Base64URL::encode(R"({"alg":"RS256","typ":"JWT"})");

std::string token(std::string_view payloadJSON) {
    return kHeader + "." + Base64URL::encode(payloadJSON) + ".c2lnbmF0dXJl";
}

Date at(std::chrono::milliseconds sinceEpoch) {
    return Date{sinceEpoch};
}

TEST(JWT, MalformedTokensGiveNothing) {
    const std::vector<std::string> cases = {
        "",
        ".",
        "..",
        "abc",
        kHeader + "." + Base64URL::encode(R"({"exp":1})"),
        token(R"({"exp":1})") + ".extra",
        kHeader + ".not base64.sig",
        kHeader + "." + Base64URL::encode("{\"exp\":") + ".sig",  // cut-off JSON
        kHeader + "." + Base64URL::encode("exp=1") + ".sig",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(jwtPayload(text), std::nullopt);
        EXPECT_EQ(jwtExpiry(text), distantPast);
    }
}

TEST(JWT, ReadsNumericExpiryAmongOtherClaims) {
    const std::string text = token(R"({"sub":"u-17","iat":1699990000,"exp":1700000000})");
    const auto payload = jwtPayload(text);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->at("sub"), "u-17");
    EXPECT_EQ(jwtExpiry(text), at(1700000000s));
}

TEST(JWT, ExpiryConversion) {
    const std::vector<std::pair<std::string, Date>> cases = {
        {"1700000000", at(1700000000s)},
        {"1700000000.5", at(1700000000s + 500ms)},
        {"1700000000.25", at(1700000000s + 250ms)},
        {"1.7e9", at(1700000000s)},
        {"0", at(0ms)},
        {"0.0015", at(1ms)},
        // Fractions round down, also before 1970.
        {"-1.5", at(-2s + 500ms)},
        {"-0.0015", at(-2ms)},
        {"-86400", at(-24h)},
        // Values no time point holds clamp to the sentinels.
        {"1e300", distantFuture},
        {"-1e300", distantPast},
        {"1e20", distantFuture},
        {"99999999999999", distantFuture},
        {"-99999999999999", distantPast},
        {"9223372036854775807", distantFuture},
        {"18446744073709551615", distantFuture},
        {"-9223372036854775808", distantPast},
        {"253402214400", distantFuture},
        {"253402214399.5", distantFuture - 500ms},
    };
    for (const auto& [exp, expected] : cases) {
        SCOPED_TRACE(exp);
        // Counts rather than time points, so a failure prints readable numbers.
        EXPECT_EQ(jwtExpiry(token(R"({"aud":"x","exp":)" + exp + "}")).time_since_epoch().count(),
                  expected.time_since_epoch().count());
    }
}

TEST(JWT, NonNumericOrMissingExpiryStillHasPayload) {
    const std::vector<std::string> cases = {
        R"({"exp":"1700000000"})", R"({"exp":null})",   R"({"exp":true})",
        R"({"exp":[1700000000]})", R"({"sub":"u-17"})", R"({"EXP":1700000000})",
    };
    for (const auto& json : cases) {
        SCOPED_TRACE(json);
        const std::string text = token(json);
        const auto payload = jwtPayload(text);
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(*payload, nlohmann::json::parse(json));
        EXPECT_EQ(jwtExpiry(text), distantPast);
    }
}

TEST(JWT, PayloadMustBeAnObject) {
    for (const std::string json : {R"([{"exp":1700000000}])", "1700000000", R"("exp")", "null"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(jwtPayload(token(json)), std::nullopt);
        EXPECT_EQ(jwtExpiry(token(json)), distantPast);
    }
}

TEST(JWT, ExpiryIgnoresEmptyPiecesButPayloadDoesNot) {
    const std::string json = R"({"exp":1700000000})";
    const std::string middle = Base64URL::encode(json);
    const std::vector<std::string> cases = {
        token(json) + ".",
        "." + token(json),
        kHeader + ".." + middle + ".sig",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(jwtPayload(text), std::nullopt);
        EXPECT_EQ(jwtExpiry(text), at(1700000000s));
    }
}

TEST(JWT, ExpiryAcceptsAPaddedStandardMiddleButPayloadDoesNot) {
    const std::string json = R"({"exp": 1700000000})";
    const std::string middle =
        Base64::encode(std::span{reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    ASSERT_EQ(middle.back(), '=');
    const std::string text = kHeader + "." + middle + ".sig";
    EXPECT_EQ(jwtPayload(text), std::nullopt);
    EXPECT_EQ(jwtExpiry(text), at(1700000000s));
}

TEST(JWT, MiddleNeedingTwoPadCharactersDecodes) {
    const std::string json = R"({"exp":17000000})";
    const std::string middle = Base64URL::encode(json);
    ASSERT_EQ(middle.size(), 22u);
    const std::string text = kHeader + "." + middle + ".sig";
    EXPECT_EQ(jwtPayload(text), nlohmann::json::parse(json));
    EXPECT_EQ(jwtExpiry(text), at(17000000s));
}

}  // namespace
}  // namespace marrowby
