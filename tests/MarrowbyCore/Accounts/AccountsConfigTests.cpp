// The account service's configuration: defaults from the build, normalised bases, equality.
#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "TesmiraConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marrowby;

namespace {

TEST(AccountsConfig, NormalizeStripsEveryTrailingSlash) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://a.example", "https://a.example"},
        {"https://a.example/", "https://a.example"},
        {"https://a.example///", "https://a.example"},
        {"https://a.example/base/", "https://a.example/base"},
        {"///", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(AccountsConfig::normalize(text), expected);
}

TEST(AccountsConfig, DefaultsComeFromTheBuild) {
    const AccountsConfig config;
    const std::string base = AccountsConfig::normalize(config::serviceBaseURL);
    EXPECT_EQ(config.issuer, base);
    EXPECT_EQ(config.apiBase, base);
    EXPECT_EQ(config.clientID, "tesmira-mac");
    EXPECT_EQ(config.callbackScheme, config::urlScheme);
    EXPECT_EQ(config.redirectURI, std::string(config::urlScheme) + ":/oauth/callback");
    EXPECT_EQ(AccountsConfig::defaultRedirectURI(),
              AccountsConfig::defaultCallbackScheme() + ":/oauth/callback");
    EXPECT_EQ(config.issuerURL(AccountsConfig::tokenPath), base + "/oauth/token");
}

TEST(AccountsConfig, ExplicitBasesAreNormalised) {
    const AccountsConfig withoutAPI("https://id.example//", std::nullopt, "c", "s:/cb", "s");
    EXPECT_EQ(withoutAPI.issuer, "https://id.example");
    EXPECT_EQ(withoutAPI.apiBase, "https://id.example");
    EXPECT_EQ(withoutAPI.issuerURL("/oauth/token"), "https://id.example/oauth/token");

    const AccountsConfig withAPI("https://id.example", "https://api.example/v/", "c", "s:/cb", "s");
    EXPECT_EQ(withAPI.apiBase, "https://api.example/v");
    EXPECT_EQ(withAPI.apiURL("/v1/me"), "https://api.example/v/v1/me");
    EXPECT_EQ(withAPI.issuerURL("/account", {{"a", "b c"}}), "https://id.example/account?a=b%20c");
}

TEST(AccountsConfig, EqualityComparesEveryField) {
    EXPECT_EQ(AccountsConfig(), AccountsConfig());
    for (std::string AccountsConfig::*field :
         {&AccountsConfig::issuer, &AccountsConfig::apiBase, &AccountsConfig::clientID,
          &AccountsConfig::redirectURI, &AccountsConfig::callbackScheme}) {
        AccountsConfig changed;
        changed.*field += "x";
        EXPECT_NE(changed, AccountsConfig());
    }
}

}  // namespace
