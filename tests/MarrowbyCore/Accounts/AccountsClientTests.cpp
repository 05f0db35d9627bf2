// The accounts client against scripted answers: the callback check, the token response and both
// refusal mappings, the form and URL encodings, and the shape of every request.
#include "AccountErrorPrinting.h"
#include "MarrowbyCore/Accounts/AccountsClient.h"
#include "MarrowbyCore/Accounts/PKCE.h"
#include "MarrowbyCore/Crypto/Base64.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

using Outcome = std::variant<std::string, AccountError>;

// Failure messages name errors, never a code, state or token.
std::string shown(const Outcome& outcome) {
    if (const auto* error = std::get_if<AccountError>(&outcome)) {
        return std::string(error->code()) + "(" + error->message() + ")";
    }
    return "a code";
}

Outcome outcomeOf(const std::function<std::string()>& call) {
    try {
        return call();
    } catch (const AccountError& error) {
        return error;
    }
}

AccountError errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AccountError& error) {
        return error;
    }
    ADD_FAILURE() << "no AccountError";
    return AccountError::cancelled();
}

const AccountsConfig kConfig("https://id.example/", "https://api.example", "tesmira-mac",
                             "app.test:/oauth/callback", "app.test");

std::string jwtWithSubject(const std::string& payload) {
    return Base64URL::encode(std::string_view(R"({"alg":"none"})")) + "." +
           Base64URL::encode(std::string_view(payload)) + ".sig";
}

class ClientTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedHttpClient> http = std::make_shared<ScriptedHttpClient>();
    AccountsClient client{kConfig, http};
};

// --- Authorize URL and callback ------------------------------------------------------------

TEST_F(ClientTest, AuthorizeURLCarriesItsItemsInOrder) {
    const std::string verifier(64, 'v');
    const auto request = client.authorizationURL(verifier, "st ate+&=#%?", false);
    EXPECT_TRUE(request.url ==
                "https://id.example/oauth/authorize?client_id=tesmira-mac&response_type=code"
                "&redirect_uri=app.test:/oauth/callback&code_challenge=" +
                    PKCE::challenge(verifier) +
                    "&code_challenge_method=S256&state=st%20ate%2B%26%3D%23%25%3F");
    EXPECT_TRUE(request.state == "st ate+&=#%?");
    EXPECT_TRUE(request.verifier == verifier);

    const auto signup = client.authorizationURL(verifier, "s", true);
    EXPECT_TRUE(signup.url.ends_with("&state=s&screen=signup"));
}

TEST(AccountsClientURL, JoinsAndEncodes) {
    struct Case {
        std::string base, path;
        std::vector<QueryItem> query;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"https://a.example", "/account", {}, "https://a.example/account"},
        {"https://a.example", "/p", {{"u", "x:/y/z"}}, "https://a.example/p?u=x:/y/z"},
        {"https://a.example",
         "/p",
         {{"a b", "c+d&e=f#g%h?i"}},
         "https://a.example/p?a%20b=c%2Bd%26e%3Df%23g%25h%3Fi"},
        {"https://a.example",
         "/p",
         {{"ids", "1,2"}, {"n", "é"}},
         "https://a.example/p?ids=1,2&n=%C3%A9"},
        {"https://a.example/", "/p", {}, "https://a.example//p"},  // joined as texts
    };
    for (const Case& c : cases) EXPECT_EQ(AccountsClient::url(c.base, c.path, c.query), c.expected);
}

TEST_F(ClientTest, CallbackCheck) {
    const std::string cb = "app.test:/oauth/callback";
    const std::string iss = "&iss=https%3A%2F%2Fid.example";
    struct Case {
        std::string callback;
        std::string expectedState;
        Outcome outcome;
    };
    const std::vector<Case> cases{
        {cb + "?code=abc&state=S" + iss, "S", "abc"},
        {cb + "?code=abc&state=S", "S", "abc"},  // no "iss": not compared
        {cb + "?code=abc&state=S&iss=https%3A%2F%2Fid.example%2F%2F", "S", "abc"},
        {cb + "?code=a+b%2Fc&state=S", "S", "a b/c"},  // form-encoded: "+" is a space
        {cb + "?code=x&state=S+T", "S T", "x"},
        {cb + "?code=x&state=S+T", "S+T", AccountError::stateMismatch()},
        {cb + "?code=x&state=S%2BT", "S+T", "x"},
        {cb + "?code=first&code=second&state=S", "S", "first"},
        {cb + "?state&code=x&state=S", "S", "x"},  // an item without "=" is absent
        {cb + "?code=abc&state=S#state=T", "S", "abc"},
        {cb, "S", AccountError::stateMismatch()},
        {cb + "?", "S", AccountError::stateMismatch()},
        {"app.test:/oauth/other?code=abc&state=S", "S",
         AccountError::invalidResponse("unexpected callback")},
        {cb + "#code=abc&state=S", "S", AccountError::invalidResponse("unexpected callback")},
        {cb + "x?code=abc&state=S", "S", AccountError::invalidResponse("unexpected callback")},
        {"APP.test:/oauth/callback?code=abc&state=S", "S",
         AccountError::invalidResponse("unexpected callback")},
        {cb + "?code=abc&state=S&iss=https%3A%2F%2FID.example", "S",
         AccountError::issuerMismatch()},
        {cb + "?error=server_error&iss=https%3A%2F%2Fother.example", "S",
         AccountError::issuerMismatch()},
        {cb + "?error=access_denied&state=WRONG", "S", AccountError::stateMismatch()},
        {cb + "?error=access_denied", "S", AccountError::accessDenied()},
        {cb + "?error=access_denied&state=S", "S", AccountError::accessDenied()},
        {cb + "?error=server_error&state=S", "S", AccountError::authorization("server_error")},
        {cb + "?error=server_error&error_description=Try%20later", "S",
         AccountError::authorization("Try later")},
        {cb + "?error=login_required&error_description=End-User+authentication+is+required", "S",
         AccountError::authorization("End-User authentication is required")},
        {cb + "?error=server_error&error_description=1%2B1", "S",
         AccountError::authorization("1+1")},
        {cb + "?error=&state=S&code=x", "S", AccountError::authorization("")},
        {cb + "?state=S&code=", "S", AccountError::invalidResponse("no code")},
        {cb + "?state=S&code", "S", AccountError::invalidResponse("no code")},
        {cb + "?code=abc", "S", AccountError::stateMismatch()},
        {cb + "?code=abc&state=T", "S", AccountError::stateMismatch()},
        {cb + "?code=abc&state=", "", AccountError::stateMismatch()},
        {cb + "?code=abc&state=S", "", AccountError::stateMismatch()},
        // A malformed escape anywhere leaves no items, so no state either.
        {cb + "?code=abc&state=S&x=%G1", "S", AccountError::stateMismatch()},
        {cb + "?code=abc&state=S&x=%4", "S", AccountError::stateMismatch()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Outcome got =
            outcomeOf([&] { return client.handleCallback(c.callback, c.expectedState); });
        EXPECT_TRUE(got == c.outcome)
            << "row " << i << ": " << shown(got) << " instead of " << shown(c.outcome);
    }
}

// --- Token endpoint ------------------------------------------------------------------------

TEST_F(ClientTest, ExchangePostsTheCodeGrant) {
    http->enqueue(response(200, R"({"access_token": "a", "refresh_token": "r"})"));
    static_cast<void>(client.exchange("the code", "verifier", {}));
    const HttpRequest request = http->requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://id.example/oauth/token");
    EXPECT_EQ(request.timeout, std::chrono::seconds(20));
    EXPECT_TRUE(request.body ==
                "grant_type=authorization_code&client_id=tesmira-mac&code=the%20code"
                "&redirect_uri=app.test%3A%2Foauth%2Fcallback&code_verifier=verifier");
    const std::vector<HttpHeader> headers{{"Content-Type", "application/x-www-form-urlencoded"},
                                          {"Accept", "application/json"}};
    EXPECT_EQ(request.headers, headers);
}

TEST_F(ClientTest, RefreshAndRevokeSendTheirFields) {
    http->enqueue(response(200, R"({"access_token": "a", "refresh_token": "r2"})"));
    http->enqueue(response(200));
    static_cast<void>(client.refresh("r1", {}));
    client.revoke("r2", {});
    const auto requests = http->requests();
    EXPECT_TRUE(requests.at(0).body ==
                "grant_type=refresh_token&client_id=tesmira-mac&refresh_token=r1");
    EXPECT_EQ(requests.at(1).url, "https://id.example/oauth/revoke");
    EXPECT_TRUE(requests.at(1).body ==
                "token=r2&token_type_hint=refresh_token&client_id=tesmira-mac");
}

TEST_F(ClientTest, TokenResponseParsing) {
    const std::string jwt = jwtWithSubject(R"({"sub": "from-jwt"})");
    struct Case {
        std::string body;
        std::variant<TokenPair, AccountError> expected;
    };
    const auto pair = [](std::string access, std::string refresh, std::int64_t expiresIn,
                         std::string user, std::optional<std::string> scope = std::nullopt) {
        return TokenPair{std::move(access), std::move(refresh), expiresIn, std::move(user),
                         std::move(scope)};
    };
    const AccountError unusable = AccountError::invalidResponse("token response");
    const std::vector<Case> cases{
        {R"({"access_token": "a", "refresh_token": "r", "expires_in": 3600, "user_id": "u",
            "scope": "sync"})",
         pair("a", "r", 3600, "u", "sync")},
        {R"({"access_token": "a", "refresh_token": "r", "expires_in": 3600.0})",
         pair("a", "r", 900, "")},
        {R"({"access_token": "a", "refresh_token": "r", "expires_in": "3600"})",
         pair("a", "r", 900, "")},
        {R"({"access_token": "a", "refresh_token": "r", "expires_in": true})",
         pair("a", "r", 900, "")},
        {R"({"access_token": "a", "refresh_token": "r", "expires_in": 1e3})",
         pair("a", "r", 900, "")},
        {R"({"access_token": "a", "refresh_token": "r", "expires_in": 18446744073709551615})",
         pair("a", "r", 900, "")},
        {R"({"access_token": "a", "refresh_token": "r", "expires_in": -1})",
         pair("a", "r", -1, "")},
        {R"({"access_token": "a", "refresh_token": "r", "scope": 5})", pair("a", "r", 900, "")},
        {R"({"access_token": ")" + jwt + R"(", "refresh_token": "r"})",
         pair(jwt, "r", 900, "from-jwt")},
        {R"({"access_token": ")" + jwt + R"(", "refresh_token": "r", "user_id": 7})",
         pair(jwt, "r", 900, "from-jwt")},
        {R"({"access_token": ")" + jwt + R"(", "refresh_token": "r", "user_id": ""})",
         pair(jwt, "r", 900, "")},
        {R"({"access_token": "", "refresh_token": "r"})", unusable},
        {R"({"access_token": "a", "refresh_token": ""})", unusable},
        {R"({"access_token": 1, "refresh_token": "r"})", unusable},
        {R"({"refresh_token": "r"})", unusable},
        {R"([{"access_token": "a", "refresh_token": "r"}])", unusable},
        {"not json", unusable},
        {"", unusable},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        http->enqueue(response(200, cases[i].body));
        std::variant<TokenPair, AccountError> got = AccountError::cancelled();
        try {
            got = client.refresh("r0", {});
        } catch (const AccountError& error) {
            got = error;
        }
        EXPECT_TRUE(got == cases[i].expected) << "row " << i;
    }
}

TEST_F(ClientTest, TokenRefusals) {
    struct Case {
        int status;
        std::string body;
        AccountError expected;
    };
    const std::vector<Case> cases{
        {400, R"({"error": "invalid_grant"})", AccountError::signedOut("")},
        {400, R"({"error": "invalid_grant", "reason": "revoked", "detail": "d"})",
         AccountError::signedOut("revoked")},
        {400, R"({"error": "invalid_grant", "error_description": "expired", "detail": "d"})",
         AccountError::signedOut("expired")},
        {400, R"({"error": "invalid_grant", "reason": 5, "detail": "d"})",
         AccountError::signedOut("d")},
        {503, "<html>busy</html>", AccountError::server(503, "http_503", std::nullopt)},
        {400, R"({"error": "invalid_client", "detail": "unknown client"})",
         AccountError::server(400, "invalid_client", "unknown client")},
        {400, R"({"error": "invalid_request", "error_description": "", "detail": "d"})",
         AccountError::server(400, "invalid_request", std::nullopt)},
        {429, R"({"error": 5, "message": "slow down"})",
         AccountError::server(429, "http_429", std::nullopt)},
        // Only exactly 200 is an answer, even with a usable body.
        {201, R"({"access_token": "a", "refresh_token": "r"})",
         AccountError::server(201, "http_201", std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        http->enqueue(response(c.status, c.body));
        EXPECT_EQ(errorOf([&] { static_cast<void>(client.exchange("c", "v", {})); }), c.expected);
    }
}

TEST_F(ClientTest, RevokeAcceptsOnly200AndNeverReadsTheBody) {
    http->enqueue(response(200, "not json"));
    client.revoke("r", {});
    http->enqueue(response(204));
    EXPECT_EQ(errorOf([&] { client.revoke("r", {}); }),
              AccountError::server(204, "revoke", std::nullopt));
    http->enqueue(response(400, R"({"error": "invalid_token", "detail": "x"})"));
    EXPECT_EQ(errorOf([&] { client.revoke("r", {}); }),
              AccountError::server(400, "revoke", std::nullopt));
}

TEST_F(ClientTest, TransportFailures) {
    http->enqueue(TransportError(TransportError::Kind::offline, 7, "Couldn't connect to server"));
    EXPECT_EQ(errorOf([&] { static_cast<void>(client.refresh("r", {})); }),
              AccountError::network("Couldn't connect to server"));
    http->enqueue(response(0, "garbage"));
    EXPECT_EQ(errorOf([&] { static_cast<void>(client.profile("t", {})); }),
              AccountError::invalidResponse("not HTTP"));
}

// --- Account endpoints ---------------------------------------------------------------------

TEST_F(ClientTest, AccountEndpointsSendOnlyAcceptAndAuthorization) {
    http->enqueue(response(200, R"({"id": "u1"})"));
    http->enqueue(response(204));
    http->enqueue(response(200, "whatever"));
    EXPECT_EQ(client.profile("tok", {}).id, "u1");
    client.signOutEverywhere("tok", {});
    client.deleteAccount("tok", {});

    const std::vector<HttpHeader> headers{{"Accept", "application/json"},
                                          {"Authorization", "Bearer tok"}};
    const std::vector<std::pair<std::string, std::string>> calls{
        {"GET", "https://api.example/v1/me"},
        {"POST", "https://api.example/v1/me/sessions/revoke"},
        {"DELETE", "https://api.example/v1/me"}};
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(requests[i].method, calls[i].first);
        EXPECT_EQ(requests[i].url, calls[i].second);
        EXPECT_TRUE(requests[i].headers == headers) << requests[i].method;
        EXPECT_TRUE(requests[i].body.empty());
        EXPECT_EQ(requests[i].timeout, std::chrono::seconds(20));
    }
}

TEST_F(ClientTest, ProfileAnswersThatAreRefused) {
    struct Case {
        int status;
        std::string body;
        AccountError expected;
    };
    const AccountError unusable = AccountError::invalidResponse("/v1/me");
    const std::vector<Case> cases{
        {304, "", AccountError::server(304, "http_304", std::nullopt)},
        {200, R"({"email": "a@example.com"})", unusable},
        {200, R"({"id": "u", "identities": [{"email": "a@example.com"}]})", unusable},
        {200, R"({"id": "u", "identities": [{"provider": "x", "private_relay": "yes"}]})",
         unusable},
        {200, R"({"id": "u", "created_at": "last tuesday"})", unusable},
        {200, "[]", unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        http->enqueue(response(c.status, c.body));
        EXPECT_EQ(errorOf([&] { static_cast<void>(client.profile("t", {})); }), c.expected);
    }
}

TEST(AccountsClientErrorMapping, ReadsDetailThenMessage) {
    struct Case {
        int status;
        std::string body;
        AccountError expected;
    };
    const std::vector<Case> cases{
        {401, R"({"error": "invalid_token", "detail": "expired"})",
         AccountError::unauthorized("expired")},
        {401, R"({"error": "invalid_token"})", AccountError::unauthorized("invalid_token")},
        {401, "", AccountError::unauthorized("http_401")},
        {401, R"({"message": "m"})", AccountError::unauthorized("m")},
        {401, R"({"detail": "", "message": "m"})", AccountError::unauthorized("")},
        {500, R"({"error": "boom", "message": "m"})", AccountError::server(500, "boom", "m")},
        {404, R"({"error": "nf", "detail": ""})", AccountError::server(404, "nf", "")},
        {403, R"({"error_description": "x", "detail": 3})",
         AccountError::server(403, "http_403", std::nullopt)},
        {400, R"({"error": "invalid_grant"})",
         AccountError::server(400, "invalid_grant", std::nullopt)},
        {502, "<html>", AccountError::server(502, "http_502", std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(AccountsClient::error(c.status, c.body), c.expected);
    }
}

// --- Form bodies ---------------------------------------------------------------------------

TEST(AccountsClientForm, EncodesAllButLettersMarksDigitsAndUnreserved) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a b", "a%20b"},
        {"+/=&", "%2B%2F%3D%26"},
        {"-._~", "-._~"},
        {"!*'():;@?#%,", "%21%2A%27%28%29%3A%3B%40%3F%23%25%2C"},
        {"é日本٣", "é日本٣"},                  // letters and a digit of other scripts stay
        {"e\xCC\x81", "e\xCC\x81"},            // a combining mark stays
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},  // a symbol does not
        {"\xFF", "%FF"},
        {"a\xC3", "a%C3"},              // a cut-off sequence, byte by byte
        {"\xED\xA0\x80", "%ED%A0%80"},  // an encoded surrogate is not UTF-8
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(AccountsClient::formBody({{"k", text}}), "k=" + expected);
    }
    EXPECT_EQ(AccountsClient::formBody({{"a b", "1"}, {"c", ""}, {"d", "2"}}), "a%20b=1&c=&d=2");
    EXPECT_EQ(AccountsClient::formBody({}), "");
}

}  // namespace
