// The account error's user-facing texts, stable codes and equality.
#include "MarrowbyCore/Accounts/AccountError.h"
#include "TesmiraConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marrowby;

namespace {

// The host of the build's service base URL, read here without the library's parser.
std::string buildHost() {
    std::string url = config::serviceBaseURL;
    url = url.substr(url.find("://") + 3);
    return url.substr(0, url.find_first_of(":/"));
}

struct TextCase {
    AccountError error;
    std::string code;
    std::string text;
};

TEST(AccountError, TextsAndCodes) {
    const std::string host = buildHost();
    ASSERT_EQ(AccountError::serviceHost(), host);
    const std::vector<TextCase> cases{
        {AccountError::authorization("no callback"), "authorization",
         "Sign-in didn't finish (no callback). Please try again."},
        {AccountError::authorization(""), "authorization",
         "Sign-in didn't finish (). Please try again."},
        {AccountError::signedOut("revoked"), "signed_out",
         "You've been signed out of your Tesmira account. Sign in again to sync."},
        {AccountError::unauthorized("token expired"), "unauthorized",
         "Your Tesmira sign-in needs to be renewed."},
        {AccountError::network("Couldn't connect to server"), "network",
         "Tesmira can't reach " + host + " right now. Check your connection and try again."},
        {AccountError::server(503, "http_503", std::nullopt), "server",
         host + " answered 503 (http_503). Please try again."},
        {AccountError::server(400, "invalid_request", "Bad things."), "server", "Bad things."},
        {AccountError::server(500, "boom", ""), "server", ""},
        {AccountError::invalidResponse("token response"), "invalid_response",
         host + " sent an unexpected answer (token response)."},
        {AccountError::notConfigured(), "not_configured",
         "Tesmira accounts aren't set up in this build."},
        {AccountError::cancelled(), "cancelled", "Sign-in was cancelled."},
        {AccountError::accessDenied(), "access_denied",
         "Sign-in was cancelled on the Tesmira page."},
        {AccountError::stateMismatch(), "state",
         "The sign-in answer didn't match this request. Please try again."},
        {AccountError::issuerMismatch(), "issuer",
         "The sign-in answer didn't match this request. Please try again."},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_STREQ(c.error.what(), c.text.c_str());
    }
}

TEST(AccountError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(AccountError::cancelled(), AccountError::cancelled());
    EXPECT_NE(AccountError::stateMismatch(), AccountError::issuerMismatch());
    EXPECT_EQ(AccountError::server(500, "boom", "x"), AccountError::server(500, "boom", "x"));
    EXPECT_NE(AccountError::server(500, "boom", std::nullopt),
              AccountError::server(500, "boom", ""));
    EXPECT_NE(AccountError::server(500, "boom", "x"), AccountError::server(502, "boom", "x"));
    EXPECT_NE(AccountError::server(500, "boom", "x"), AccountError::server(500, "bang", "x"));
    EXPECT_NE(AccountError::signedOut("a"), AccountError::signedOut("b"));
    EXPECT_NE(AccountError::signedOut("a"), AccountError::unauthorized("a"));
    EXPECT_NE(AccountError::authorization(""), AccountError::cancelled());
}

}  // namespace
