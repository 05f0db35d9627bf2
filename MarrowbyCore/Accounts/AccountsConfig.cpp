#include "MarrowbyCore/Accounts/AccountsConfig.h"

#include "MarrowbyCore/Accounts/AccountsClient.h"
#include "TesmiraConfig.h"

namespace marrowby {

std::string AccountsConfig::defaultBaseURL() {
    return config::serviceBaseURL;
}

std::string AccountsConfig::defaultClientID() {
    return "tesmira-mac";
}

std::string AccountsConfig::defaultCallbackScheme() {
    return config::urlScheme;
}

std::string AccountsConfig::defaultRedirectURI() {
    return defaultCallbackScheme() + ":/oauth/callback";
}

AccountsConfig::AccountsConfig()
    : AccountsConfig(defaultBaseURL(), std::nullopt, defaultClientID(), defaultRedirectURI(),
                     defaultCallbackScheme()) {}

AccountsConfig::AccountsConfig(std::string_view issuer, std::optional<std::string_view> apiBase,
                               std::string clientID, std::string redirectURI,
                               std::string callbackScheme)
    : issuer(normalize(issuer)),
      apiBase(normalize(apiBase.value_or(issuer))),
      clientID(std::move(clientID)),
      redirectURI(std::move(redirectURI)),
      callbackScheme(std::move(callbackScheme)) {}

std::string AccountsConfig::normalize(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

std::string AccountsConfig::issuerURL(std::string_view path,
                                      const std::vector<QueryItem>& query) const {
    return AccountsClient::url(issuer, path, query);
}

std::string AccountsConfig::apiURL(std::string_view path,
                                   const std::vector<QueryItem>& query) const {
    return AccountsClient::url(apiBase, path, query);
}

}  // namespace marrowby
