// Where the account service is and how this application identifies itself to it.
#pragma once

#include "MarrowbyCore/HTTP/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

// A value fixed at build time. The constructors keep `issuer` and `apiBase` free of trailing "/",
// so every path appended to them ("/oauth/token") yields exactly one separator.
struct AccountsConfig {
    std::string issuer;          // OAuth endpoints and web pages; what the service sends as "iss"
    std::string apiBase;         // the account endpoints
    std::string clientID;        // sent as "client_id"
    std::string redirectURI;     // sent as "redirect_uri"; the callback must start with it
    std::string callbackScheme;  // the URL scheme the browser hands the callback back under

    static constexpr std::string_view authorizePath = "/oauth/authorize";
    static constexpr std::string_view tokenPath = "/oauth/token";
    static constexpr std::string_view revokePath = "/oauth/revoke";

    static std::string defaultBaseURL();         // the build's service base URL
    static std::string defaultClientID();        // "tesmira-mac"
    static std::string defaultCallbackScheme();  // the application's own URL scheme
    static std::string defaultRedirectURI();     // the scheme followed by ":/oauth/callback"

    // The configuration the application uses: every field at its default.
    AccountsConfig();
    // Explicit values; without an API base the issuer serves as one.
    AccountsConfig(std::string_view issuer, std::optional<std::string_view> apiBase,
                   std::string clientID, std::string redirectURI, std::string callbackScheme);

    // Removes every trailing "/" ("///" becomes "").
    static std::string normalize(std::string_view text);

    // The base and path joined as texts, then the query items (none: no "?").
    [[nodiscard]] std::string issuerURL(std::string_view path,
                                        const std::vector<QueryItem>& query = {}) const;
    [[nodiscard]] std::string apiURL(std::string_view path,
                                     const std::vector<QueryItem>& query = {}) const;

    bool operator==(const AccountsConfig&) const = default;
};

}  // namespace marrowby
