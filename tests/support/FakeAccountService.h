// A loopback stand-in for the account service: OAuth authorization code with PKCE, token
// refresh with rotation, revocation, and the account endpoints, on top of FakeService.
//
//     FakeAccountService service(clock);          // issuer "http://127.0.0.1:PORT"
//     TesmiraAccount account(service.config(), ...);
//     account.setWebAuthenticator(browser);        // browse() stands in for the browser
//
// - GET /oauth/authorize answers 302 to the redirect URI with code, state and the
//   percent-encoded issuer, and remembers the challenge.
// - POST /oauth/token: the code grant checks the client id, the redirect URI and the S256 of the
//   verifier (each code works once); the refresh grant rotates the refresh token. A spent or
//   revoked refresh token, or a bad code, gets 400 "invalid_grant".
// - POST /oauth/revoke ends the session of the refresh token it is given and answers 200.
// - GET and DELETE /v1/me and POST /v1/me/sessions/revoke need a live bearer token (401
//   otherwise); DELETE and the sessions call end every session of the user and answer 204.
//
// Access tokens are unsigned three-part JWTs with "sub" and an "exp" read from the given clock.
// Every request is captured; scripted answers replace the fake's own, one request each.
#pragma once

#include "FakeService.h"
#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "MarrowbyCore/Models/TokenPair.h"
#include "MarrowbyCore/Support/Clock.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby::testsupport {

class FakeAccountService {
public:
    explicit FakeAccountService(std::shared_ptr<const Clock> clock);
    ~FakeAccountService();  // stop()
    FakeAccountService(const FakeAccountService&) = delete;
    FakeAccountService& operator=(const FakeAccountService&) = delete;

    [[nodiscard]] std::string issuer() const;  // "http://127.0.0.1:PORT", no trailing "/"
    // The issuer as both bases, the default client id, redirect URI and callback scheme.
    [[nodiscard]] AccountsConfig config() const;

    // Who the following authorizations sign in as, and the body GET /v1/me answers for them.
    // Starts as "user-1" with a name and an e-mail.
    void setUser(std::string id, std::string profileBody);
    // The access tokens' lifetime; one hour to begin with.
    void setAccessLifetime(std::chrono::seconds lifetime);
    // Whether token answers carry "user_id" (they do to begin with; without it the client reads
    // the token's "sub").
    void setSendsUserID(bool sends);

    // A new session of the current user, as a completed sign-in would have made it.
    [[nodiscard]] TokenPair issueSession();
    // Ends every session of that user at the service, as an administrator would.
    void revokeSessions(const std::string& userID);

    // The next request for that method and path gets this answer (queued, first in first out).
    void script(std::string method, std::string path, FakeResponse response);

    [[nodiscard]] std::vector<FakeRequest> requests() const;
    [[nodiscard]] std::vector<FakeRequest> requests(std::string_view method,
                                                    std::string_view path) const;
    // The code challenge of the latest authorization.
    [[nodiscard]] std::string lastChallenge() const;

    // See FakeService::stop.
    void stop();

    // The browser of the tests: GETs the authorize URL without following the redirect, checks
    // for the fake's 302 and returns its "Location" text as sent. Throws std::runtime_error
    // otherwise.
    static std::string browse(const std::string& authorizeUrl);

    // The form fields of a captured request body, decoded, in order.
    static std::vector<std::pair<std::string, std::string>> formFields(std::string_view body);

private:
    struct State;
    std::unique_ptr<FakeService> m_service;
    std::shared_ptr<State> m_state;
};

}  // namespace marrowby::testsupport
