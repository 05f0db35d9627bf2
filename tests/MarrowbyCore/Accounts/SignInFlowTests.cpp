// The whole browser sign-in, wired as the application wires it, against the loopback fake
// account service: authorize URL, PKCE, state, exchange, profile, adoption, refresh with token
// rotation, sign-out (service up and down), and a session the service ended.
#include "AccountErrorPrinting.h"
#include "AccountFixture.h"
#include "MarrowbyCore/Accounts/PKCE.h"
#include "MarrowbyCore/JSON/JSON.h"

#include <gtest/gtest.h>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

using Phase = TesmiraAccount::Phase;

std::string field(const FakeRequest& request, std::string_view name) {
    for (const auto& [key, value] : FakeAccountService::formFields(request.body)) {
        if (key == name) return value;
    }
    return {};
}

class SignInFlow : public AccountFixture {};

TEST_F(SignInFlow, AuthorizesWithPKCEAndAdoptsTheSession) {
    std::optional<TokenPair> adopted;
    account.setAdoptSession([&](const TokenPair& pair) {
        adopted = pair;
        credentials->adopt(pair);
    });
    std::string scheme;
    account.setWebAuthenticator(
        [&](const std::string& url, const std::string& callbackScheme, std::stop_token) {
            scheme = callbackScheme;
            return FakeAccountService::browse(url);
        });
    account.signIn(false);
    ASSERT_EQ(account.phase(), Phase::signedIn) << account.lastError().value_or("");
    EXPECT_EQ(scheme, service.config().callbackScheme);

    const auto authorize = service.requests("GET", "/oauth/authorize").at(0);
    std::vector<std::string> names;
    for (const auto& [name, value] : authorize.query) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"client_id", "response_type", "redirect_uri",
                                        "code_challenge", "code_challenge_method", "state"}));
    EXPECT_NE(authorize.rawQuery.find("redirect_uri=" + service.config().redirectURI),
              std::string::npos);  // readable, not escaped

    // The verifier sent in the exchange is the one behind the challenge, 64 characters long;
    // the fake checked its S256 on its own.
    const auto exchange = service.requests("POST", "/oauth/token").at(0);
    const std::string verifier = field(exchange, "code_verifier");
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_TRUE(PKCE::isValid(verifier));
    EXPECT_TRUE(PKCE::challenge(verifier) == service.lastChallenge());
    EXPECT_EQ(field(exchange, "grant_type"), "authorization_code");

    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->userId, "user-1");
    EXPECT_TRUE(*adopted == *tokens->load());
    EXPECT_EQ(account.profile()->displayName(), "Ada");
    EXPECT_EQ(account.cache(),
              (TesmiraAccount::Cache{service.issuer(), "user-1", account.profile()}));
    EXPECT_EQ(storedCache(), JSON::encode(*account.cache()));
    // The closing refresh fetched the profile once more, with the adopted token.
    EXPECT_EQ(count("GET", "/v1/me"), 2u);
}

TEST_F(SignInFlow, SignUpAsksForTheAccountScreen) {
    account.setWebAuthenticator(browser());
    account.signIn(true);
    const auto authorize = service.requests("GET", "/oauth/authorize").at(0);
    ASSERT_EQ(authorize.query.size(), 7u);
    EXPECT_EQ(authorize.query.back(), (std::pair<std::string, std::string>{"screen", "signup"}));
}

TEST_F(SignInFlow, A401OnTheProfileRotatesTheTokensOnce) {
    signIn();
    const std::string firstRefresh = tokens->load()->refreshToken;
    service.setUser("user-1", R"({"id": "user-1", "name": "Ada L."})");
    service.script("GET", "/v1/me", FakeResponse{401, {}, R"({"error": "invalid_token"})"});
    account.refresh();

    const auto tokenCalls = service.requests("POST", "/oauth/token");
    ASSERT_EQ(tokenCalls.size(), 2u);  // the exchange, then one refresh
    EXPECT_EQ(field(tokenCalls[1], "grant_type"), "refresh_token");
    EXPECT_TRUE(field(tokenCalls[1], "refresh_token") == firstRefresh);
    EXPECT_FALSE(tokens->load()->refreshToken == firstRefresh);  // rotated
    EXPECT_EQ(count("GET", "/v1/me"), 4u);  // sign-in twice, the refused one, the retry
    EXPECT_EQ(account.profile()->name, "Ada L.");
    EXPECT_EQ(account.cache()->profile->name, "Ada L.");
}

// A redirect must not carry the code verifier or a refresh token to an address of its choosing.
TEST_F(SignInFlow, RedirectedTokenRequestsFailWithoutLeavingTheService) {
    FakeService elsewhere;
    const std::string target = elsewhere.baseURL() + "oauth/token";
    service.script("POST", "/oauth/token", FakeResponse{307, {{"Location", target}}, ""});
    account.setWebAuthenticator(browser());
    account.signIn(false);
    EXPECT_NE(account.phase(), Phase::signedIn);
    EXPECT_FALSE(credentials->isSignedIn());

    const AccountsClient client(service.config(), curl);
    service.script("POST", "/oauth/token", FakeResponse{308, {{"Location", target}}, ""});
    try {
        static_cast<void>(client.refresh("refresh-secret", {}));
        ADD_FAILURE() << "no failure";
    } catch (const AccountError& error) {
        EXPECT_EQ(error, AccountError::server(308, "http_308", std::nullopt));
    }
    service.script("POST", "/oauth/revoke",
                   FakeResponse{307, {{"Location", elsewhere.baseURL() + "oauth/revoke"}}, ""});
    EXPECT_THROW(client.revoke("refresh-secret", {}), AccountError);

    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(SignInFlow, SignOutRevokesTheCurrentRefreshToken) {
    signIn();
    const std::string refreshToken = tokens->load()->refreshToken;
    int signedOut = 0;
    account.setOnSignedOut([&] { ++signedOut; });
    account.signOut();

    const auto revoke = service.requests("POST", "/oauth/revoke");
    ASSERT_EQ(revoke.size(), 1u);
    EXPECT_TRUE(field(revoke[0], "token") == refreshToken);
    EXPECT_EQ(field(revoke[0], "token_type_hint"), "refresh_token");
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_FALSE(account.profile());
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_FALSE(storedCache());
    EXPECT_EQ(signedOut, 1);
}

TEST_F(SignInFlow, SignOutWorksWithTheServiceDown) {
    signIn();
    int signedOut = 0;
    account.setOnSignedOut([&] { ++signedOut; });
    service.stop();
    account.signOut();
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_FALSE(account.profile());
    EXPECT_FALSE(account.lastError());
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_FALSE(storedCache());
    EXPECT_EQ(signedOut, 1);
}

TEST_F(SignInFlow, ASessionTheServiceEndedSignsTheUserOut) {
    credentials->setOnSignedOut([this] { account.signedOutByServer(); });
    signIn();
    service.revokeSessions("user-1");
    clock->advance(std::chrono::hours(2));  // the access token has expired
    account.refresh();

    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_EQ(account.lastError(), AccountError::signedOut("").errorDescription());
    EXPECT_FALSE(account.profile());
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_FALSE(storedCache());
}

TEST_F(SignInFlow, RestoresOnTheNextLaunchWithoutTheNetwork) {
    signIn();
    TesmiraAccount relaunched(service.config(), credentials, store, http);
    relaunched.restore(false);
    EXPECT_EQ(relaunched.phase(), Phase::signedIn);
    EXPECT_EQ(relaunched.profile(), account.profile());
    EXPECT_EQ(count("GET", "/v1/me"), 2u);  // both from the sign-in
}

}  // namespace
