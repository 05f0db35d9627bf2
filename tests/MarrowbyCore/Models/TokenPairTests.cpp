#include "MarrowbyCore/Crypto/Base64.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Models/TokenPair.h"

#include <gtest/gtest.h>

using namespace marrowby;

namespace {

std::string token(std::string_view claims) {
    return "eyJhbGciOiJub25lIn0." + Base64URL::encode(claims) + ".sig";
}

DecodeError decodeError(const std::string& json) {
    try {
        JSON::decode<TokenPair>(json);
    } catch (const DecodeError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded: " << json;
    return DecodeError(DecodeError::Kind::dataCorrupted, {}, "");
}

}  // namespace

TEST(TokenPairRecord, DefaultsForAbsentAndNullKeys) {
    const auto pair = JSON::decode<TokenPair>(R"({"refresh_token": "r"})");
    EXPECT_EQ(pair, (TokenPair{"", "r", 900, "", std::nullopt}));
    const auto nulls = JSON::decode<TokenPair>(
        R"({"access_token": null, "refresh_token": "r", "expires_in": null, "scope": null})");
    EXPECT_EQ(nulls, pair);
    EXPECT_EQ(JSON::decode<TokenPair>(R"({"refresh_token": "r", "expires_in": 3600})").expiresIn,
              3600);
    EXPECT_EQ(JSON::decode<TokenPair>(R"({"accessToken": "a", "refreshToken": "r"})").accessToken,
              "a");
}

TEST(TokenPairRecord, UserIdFromTheAccessToken) {
    const auto fromSub = [](std::string_view claims) {
        return JSON::decode<TokenPair>(R"({"refresh_token": "r", "access_token": ")" +
                                       token(claims) + "\"}")
            .userId;
    };
    EXPECT_EQ(fromSub(R"({"sub": "user-1", "exp": 1})"), "user-1");
    EXPECT_EQ(fromSub(R"({"sub": 42})"), "");
    EXPECT_EQ(fromSub(R"({"exp": 1})"), "");
    EXPECT_EQ(fromSub(R"([1, 2])"), "");
    EXPECT_EQ(
        JSON::decode<TokenPair>(R"({"refresh_token": "r", "access_token": "not.a-token"})").userId,
        "");
    // A user id that is present wins over the claim, even an empty one.
    const std::string withSub = token(R"({"sub": "claim"})");
    EXPECT_EQ(
        JSON::decode<TokenPair>(R"({"refresh_token": "r", "user_id": "given", "access_token": ")" +
                                withSub + "\"}")
            .userId,
        "given");
    EXPECT_EQ(JSON::decode<TokenPair>(R"({"refresh_token": "r", "user_id": "", "access_token": ")" +
                                      withSub + "\"}")
                  .userId,
              "");
}

TEST(TokenPairRecord, FailuresInReadOrder) {
    struct Case {
        const char* json;
        DecodeError::Kind kind;
        const char* path;
    };
    const Case cases[] = {
        {R"({})", DecodeError::Kind::keyNotFound, "refreshToken"},
        {R"({"refresh_token": null})", DecodeError::Kind::valueNotFound, "refreshToken"},
        {R"({"access_token": 5, "refresh_token": 6})", DecodeError::Kind::typeMismatch,
         "accessToken"},
        {R"({"refresh_token": "r", "expires_in": "900"})", DecodeError::Kind::typeMismatch,
         "expiresIn"},
        // The scope is read before the user id.
        {R"({"refresh_token": "r", "scope": 1, "user_id": 2})", DecodeError::Kind::typeMismatch,
         "scope"},
        {R"({"refresh_token": "r", "user_id": 2})", DecodeError::Kind::typeMismatch, "userId"},
    };
    for (const auto& c : cases) {
        const auto error = decodeError(c.json);
        EXPECT_EQ(error.kind(), c.kind) << c.json;
        EXPECT_EQ(error.pathText(), c.path) << c.json;
    }
}

TEST(TokenPairRecord, RoundTrip) {
    for (const TokenPair& pair : {TokenPair{"a", "r", 60, "", std::nullopt},
                                  TokenPair{token(R"({"sub":"x"})"), "r", 0, "u", "read write"}}) {
        const std::string written = JSON::encode(pair);
        EXPECT_NE(written.find("\"user_id\""), std::string::npos);
        EXPECT_EQ(written.find("\"scope\"") != std::string::npos, pair.scope.has_value());
        EXPECT_EQ(JSON::decode<TokenPair>(written), pair);
    }
}
