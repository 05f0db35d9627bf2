// The failure mapping of refused answers, the user-facing texts, and the error body.
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Accounts/SignInOptions.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <gtest/gtest.h>

using namespace marrowby;

namespace {

HttpResponse withRetryAfter(std::string value) {
    HttpResponse response;
    response.status = 429;
    response.headers.push_back({"retry-after", std::move(value)});  // HTTP/2 sends lower case
    return response;
}

}  // namespace

TEST(APIErrorMapping, RateLimitSeconds) {
    const std::string body12 = R"({"error": "rate_limited", "retry_after": 12})";
    struct Case {
        std::optional<std::string> header;
        std::string body;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"30", R"({"error": "x", "retry_after": 10})", 30},  // the header wins
        {"0", "", 1},
        {"-7", "", 1},
        {"+12", "", 12},
        {" 12", body12, 12},
        {"1.5", body12, 12},
        {"+", body12, 12},
        {"", body12, 12},
        {"Wed, 21 Oct 2026 07:28:00 GMT", body12, 12},
        {"99999999999999999999", body12, 12},  // beyond 64 bits is no integer
        {"9223372036854775807", "", INT64_MAX},
        {"1.5", "not json", 5},
        {std::nullopt, R"({"error": "x", "retry_after": "12"})", 5},
        {std::nullopt, R"({"error": "x", "retry_after": 0})", 1},
        {std::nullopt, "", 5},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        if (c.header) response = withRetryAfter(*c.header);
        const auto error = APIError::fromAnswer(429, c.body, c.header ? &response : nullptr);
        EXPECT_EQ(error.rateLimitSeconds(), c.seconds)
            << c.header.value_or("(none)") << " " << c.body;
    }
}

TEST(APIErrorMapping, LoginWallsAndOtherStatuses) {
    const auto wall = APIError::fromAnswer(
        403, R"({"error": "login_required", "reason": "account_required", "kind": 5})", nullptr);
    ASSERT_EQ(wall.kind(), APIError::Kind::loginRequired);
    EXPECT_EQ(wall.loginWall()->reason, LoginWall::Reason::account);
    EXPECT_FALSE(wall.loginWall()->kind);  // a kind that is not text reads as absent
    EXPECT_FALSE(wall.rateLimitSeconds());

    for (const char* body : {R"({"error": "LOGIN_REQUIRED"})", "not json", R"({"reason": "x"})"}) {
        const auto error = APIError::fromAnswer(403, body, nullptr);
        EXPECT_EQ(error.kind(), APIError::Kind::http) << body;
        EXPECT_EQ(error.errorDescription(), "Server error 403: " + std::string(body));
        EXPECT_FALSE(error.loginWall());
    }
    EXPECT_EQ(APIError::fromAnswer(0, "raw", nullptr).errorDescription(), "Server error 0: raw");
    EXPECT_EQ(APIError::fromAnswer(500, "", nullptr).errorDescription(), "Server error 500: ");
    EXPECT_EQ(APIError::fromAnswer(502, "\xc3\x28", nullptr).text(), "\uFFFD(");
}

TEST(APIErrorTexts, EveryCase) {
    EXPECT_EQ(APIError::decoding("CardList: key not found").errorDescription(),
              "Unexpected response (CardList: key not found)");
    EXPECT_EQ(APIError::loginRequired(LoginWall(LoginWall::Reason::account)).errorDescription(),
              "Sign in to keep browsing.");
    EXPECT_EQ(APIError::rateLimited(1).errorDescription(), "Too many requests. Try again in 1 s.");
    EXPECT_EQ(APIError::rateLimited(12345).errorDescription(),
              "Too many requests. Try again in 12345 s.");
    EXPECT_EQ(APIError::offline().errorDescription(),
              "You're offline. Showing what's saved on this device.");
    EXPECT_STREQ(APIError::offline().what(),
                 "You're offline. Showing what's saved on this device.");
}

TEST(APIErrorTexts, LongBodiesAreCutAt120Characters) {
    const std::string ascii(300, 'a');
    EXPECT_EQ(APIError::http(500, ascii).errorDescription(),
              "Server error 500: " + std::string(120, 'a'));
    // "e" + combining acute is one character, and so is a flag of two regional indicators.
    std::string composed;
    for (int i = 0; i < 130; ++i) composed += "e\u0301";
    EXPECT_EQ(Unicode::firstCharacters(composed, 120), composed.substr(0, 120 * 3));
    std::string flags;
    for (int i = 0; i < 121; ++i) flags += "\U0001F1EF\U0001F1F5";
    EXPECT_EQ(Unicode::firstCharacters(flags, 120), flags.substr(0, 120 * 8));
    EXPECT_EQ(Unicode::firstCharacters("short", 120), "short");
    // The decoding text is shown whole.
    EXPECT_EQ(APIError::decoding(ascii).errorDescription().size(), 300u + 22u);
}

TEST(ServerErrorBody, Decoding) {
    EXPECT_EQ(ServerError::decode(R"({"error": "rate_limited", "retry_after": 12, "x": [1]})"),
              (ServerError{"rate_limited", std::nullopt, std::nullopt, 12}));
    EXPECT_FALSE(ServerError::decode(R"({"error": "x", "retry_after": "12"})"));
    EXPECT_FALSE(ServerError::decode(R"({"reason": "account_required"})"));
    EXPECT_FALSE(ServerError::decode("<html>"));
    EXPECT_EQ(ServerError::decode(R"({"error": "e", "kind": "alerts"})")->kind, "alerts");
    EXPECT_FALSE(ServerError::decode(R"({"error": "e", "kind": ["alerts"]})")->kind);

    const auto body = *ServerError::decode(R"({"error": "login_required"})");
    const LoginWall a(body);
    const LoginWall b(body);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, LoginWall(a));
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_FALSE(fromRawValue<LoginWall::Reason>("Account"));
    EXPECT_EQ(fromRawValue<LoginWall::Reason>("account"), LoginWall::Reason::account);
}

TEST(SignInOptionsRecord, Coding) {
    EXPECT_EQ(JSON::decode<SignInOptions>(R"({"apple": true, "web": true, "dev": false})"),
              (SignInOptions{true, true, false}));
    EXPECT_THROW(JSON::decode<SignInOptions>(R"({"web": true})"), DecodeError);
    EXPECT_THROW(JSON::decode<SignInOptions>(R"({"apple": 1, "web": true, "dev": false})"),
                 DecodeError);
    const SignInOptions options{false, true, true};
    EXPECT_EQ(JSON::decode<SignInOptions>(JSON::encode(options)), options);
}
