// The session refresher puts the accounts client's failures in the terms Credentials reads, and
// never reports a failed revocation.
#include "AccountErrorPrinting.h"
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Accounts/OAuthSessionRefresher.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

using Translated = std::variant<APIError, AccountError>;

Translated caught(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e;
    } catch (const AccountError& e) {
        return e;
    }
}

TEST(OAuthSessionRefresher, TranslatesRefreshFailures) {
    struct Case {
        AccountError from;
        Translated to;
    };
    const std::vector<Case> cases{
        {AccountError::signedOut("revoked"), APIError::http(401, "revoked")},
        {AccountError::signedOut(""), APIError::http(401, "invalid_grant")},
        {AccountError::network("Couldn't connect"), APIError::offline()},
        {AccountError::server(429, "slow_down", "wait 60 s"), APIError::rateLimited(5)},
        {AccountError::server(500, "http_500", std::nullopt),
         AccountError::server(500, "http_500", std::nullopt)},
        {AccountError::invalidResponse("token response"),
         AccountError::invalidResponse("token response")},
        {AccountError::unauthorized("x"), AccountError::unauthorized("x")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(caught(OAuthSessionRefresher::translate(cases[i].from)) == cases[i].to)
            << "row " << i;
    }
}

TEST(OAuthSessionRefresher, ARefusedRefreshTokenReadsAsA401) {
    auto http = std::make_shared<ScriptedHttpClient>();
    const OAuthSessionRefresher refresher(AccountsClient(AccountsConfig(), http));
    http->enqueue(response(400, R"({"error": "invalid_grant"})"));
    try {
        static_cast<void>(refresher.refresh("r", {}));
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::http(401, "invalid_grant"));
    }
}

TEST(OAuthSessionRefresher, RevocationSwallowsEveryFailure) {
    auto http = std::make_shared<ScriptedHttpClient>();
    const OAuthSessionRefresher refresher(AccountsClient(AccountsConfig(), http));
    http->enqueue(TransportError(TransportError::Kind::offline, 28, "Timeout was reached"));
    http->enqueue(response(500, "down"));
    http->enqueue([](const HttpRequest&, std::stop_token) -> HttpResponse {
        throw std::runtime_error("unexpected");
    });
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(refresher.revoke("r", {}));
    EXPECT_EQ(http->pending(), 0u);
}

}  // namespace
