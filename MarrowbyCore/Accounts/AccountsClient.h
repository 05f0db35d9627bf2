// The client of the account service: OAuth authorization code with PKCE (authorize URL, callback
// check, code exchange, refresh, revocation) and the account endpoints that need the user's
// access token.
#pragma once

#include "MarrowbyCore/Accounts/AccountError.h"
#include "MarrowbyCore/Accounts/AccountProfile.h"
#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/HTTP/URL.h"
#include "MarrowbyCore/Models/TokenPair.h"

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowby {

// A prepared browser sign-in: the page to open, and the two secrets the callback check and the
// code exchange need. Neither secret leaves the process other than inside that URL (state and
// challenge) and the exchange (verifier).
struct AuthorizationRequest {
    std::string url;
    std::string state;
    std::string verifier;

    bool operator==(const AuthorizationRequest&) const = default;
};

// Form fields in wire order.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Immutable after construction; every operation may run on any thread at the same time. The
// network operations block until the answer and fail with AccountError only: a transport
// failure (a requested stop included) becomes `network` with the transport's text.
class AccountsClient {
public:
    static constexpr std::chrono::seconds requestTimeout{20};

    AccountsClient(AccountsConfig config, std::shared_ptr<HttpClient> http);

    [[nodiscard]] const AccountsConfig& config() const { return m_config; }

    // The issuer's "/oauth/authorize" with client_id, response_type, redirect_uri,
    // code_challenge, code_challenge_method, state and, for a new account, screen=signup.
    [[nodiscard]] AuthorizationRequest authorizationURL(std::string verifier, std::string state,
                                                        bool signup) const;

    // The authorization code carried by the callback text the browser returned. Checks, in
    // order: the redirect URI prefix, the issuer, an error (a wrong state wins over it), the
    // state, the code.
    [[nodiscard]] std::string handleCallback(std::string_view callbackURL,
                                             std::string_view expectedState) const;

    // The query of a callback text: between the first "?" and any "#", form-decoded ("+" is a
    // space); items without "=" are left out; any malformed escape gives no items at all.
    [[nodiscard]] static std::vector<QueryItem> callbackItems(std::string_view text);

    // POST "/oauth/token"; only a 200 answer with both tokens counts.
    [[nodiscard]] TokenPair exchange(const std::string& code, const std::string& verifier,
                                     std::stop_token stop) const;
    [[nodiscard]] TokenPair refresh(const std::string& refreshToken, std::stop_token stop) const;

    // POST "/oauth/revoke"; anything but 200 is `server` with the code "revoke".
    void revoke(const std::string& refreshToken, std::stop_token stop) const;

    // GET "/v1/me"; any 2xx counts.
    [[nodiscard]] AccountProfile profile(const std::string& accessToken,
                                         std::stop_token stop) const;
    // POST "/v1/me/sessions/revoke": ends every session of the account on every device.
    void signOutEverywhere(const std::string& accessToken, std::stop_token stop) const;
    // DELETE "/v1/me".
    void deleteAccount(const std::string& accessToken, std::stop_token stop) const;

    // Sends and returns the HTTP answer whatever its status.
    [[nodiscard]] HttpResponse send(const HttpRequest& request, std::stop_token stop) const;

    // A form POST: "Content-Type: application/x-www-form-urlencoded", "Accept: application/json".
    [[nodiscard]] static HttpRequest formRequest(std::string url, const FormFields& fields);

    // name=value pairs joined by "&". Letters, marks and digits of any script and "-._~" stay as
    // their UTF-8 bytes; every other byte becomes %XX (a space %20, never "+").
    [[nodiscard]] static std::string formBody(const FormFields& fields);

    // Base and path joined as texts, then "?name=value&..." (none: no "?"). Names and values
    // are encoded like the card-data client's query items, except that ":" and "/" stay raw.
    [[nodiscard]] static std::string url(std::string_view base, std::string_view path,
                                         const std::vector<QueryItem>& query = {});

    // The refusal of an account endpoint: 401 is `unauthorized`, anything else `server`.
    [[nodiscard]] static AccountError error(int status, std::string_view body);

private:
    [[nodiscard]] TokenPair postToken(const FormFields& fields, std::stop_token stop) const;
    [[nodiscard]] HttpResponse authorizedRequest(std::string method, std::string_view path,
                                                 const std::string& accessToken,
                                                 std::stop_token stop) const;

    AccountsConfig m_config;
    std::shared_ptr<HttpClient> m_http;
};

}  // namespace marrowby
