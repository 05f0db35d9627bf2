// The profile's helpers for the account views and its JSON form.
#include "MarrowbyCore/Accounts/AccountProfile.h"
#include "MarrowbyCore/JSON/JSON.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace marrowby;

namespace {

using Identity = AccountProfile::Identity;

AccountProfile withIdentities(std::vector<Identity> identities) {
    AccountProfile profile;
    profile.id = "u";
    profile.identities = std::move(identities);
    return profile;
}

TEST(AccountProfile, DisplayName) {
    struct Case {
        std::optional<std::string> name, email;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"Ada", "ada@example.com", "Ada"},
        {"", "ada@example.com", "ada@example.com"},
        {std::nullopt, "ada@example.com", "ada@example.com"},
        {std::nullopt, "", ""},
        {"", std::nullopt, "Your Tesmira account"},
        {std::nullopt, std::nullopt, "Your Tesmira account"},
    };
    for (const Case& c : cases) {
        AccountProfile profile;
        profile.id = "u";
        profile.name = c.name;
        profile.email = c.email;
        EXPECT_EQ(profile.displayName(), c.expected);
    }
}

TEST(AccountProfile, ProviderNames) {
    EXPECT_TRUE(AccountProfile{}.providerNames().empty());
    const auto names = withIdentities({{"google", {}, {}},
                                       {"Apple", {}, {}},
                                       {"GitHub", {}, {}},
                                       {"email", {}, {}},
                                       {"email", {}, {}},
                                       {"apple", {}, {}},
                                       {"single  SIGN-on", {}, {}},
                                       {"ÉCOLE", {}, {}},
                                       {"\xC7\x86ungla", {}, {}},  // "ǆ" takes its title form "ǅ"
                                       {"", {}, {}}})
                           .providerNames();
    const std::vector<std::string> expected{"Google",        "Apple", "Github",          "Email",
                                            "Email",         "Apple", "Single  Sign-on", "École",
                                            "\xC7\x85ungla", ""};
    EXPECT_EQ(names, expected);
}

TEST(AccountProfile, UsesPrivateRelay) {
    EXPECT_FALSE(AccountProfile{}.usesPrivateRelay());
    EXPECT_FALSE(withIdentities({{"apple", {}, {}}, {"email", {}, false}}).usesPrivateRelay());
    EXPECT_TRUE(withIdentities({{"google", {}, {}}, {"apple", "x@relay.example", true}})
                    .usesPrivateRelay());
}

TEST(AccountProfile, DecodesWithTheSharedRules) {
    const auto minimal = JSON::decode<AccountProfile>(R"({"id": "u1", "unknown": [1]})");
    EXPECT_EQ(minimal, (AccountProfile{"u1", {}, {}, {}, {}}));
    EXPECT_EQ(minimal.displayName(), "Your Tesmira account");
    EXPECT_TRUE(minimal.providerNames().empty());

    const auto nulls = JSON::decode<AccountProfile>(
        R"({"id": "u1", "email": null, "name": null, "created_at": null, "identities": null})");
    EXPECT_EQ(nulls, minimal);

    const auto full = JSON::decode<AccountProfile>(
        R"({"id": "u1", "email": "a@example.com", "created_at": "2026-12-15T09:30:28.123Z",
            "identities": [{"provider": "apple", "email": "x@relay.example",
                            "private_relay": true}]})");
    ASSERT_TRUE(full.createdAt);
    EXPECT_EQ(formatISOFractional(*full.createdAt), "2026-12-15T09:30:28.123Z");
    EXPECT_TRUE(full.usesPrivateRelay());
}

TEST(AccountProfile, EncodesSnakeCaseAndRoundTrips) {
    AccountProfile profile;
    profile.id = "u1";
    profile.name = "Ada";
    profile.createdAt = parseISOFractional("2026-12-15T09:30:28.123Z");
    profile.identities = std::vector<Identity>{{"apple", "x@relay.example", true},
                                               {"email", std::nullopt, std::nullopt}};
    const std::string text = JSON::encode(profile);
    EXPECT_NE(text.find(R"("created_at":"2026-12-15T09:30:28.123Z")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("private_relay":true)"), std::string::npos) << text;
    EXPECT_EQ(text.find("email\":null"), std::string::npos) << text;  // absent stays absent
    EXPECT_EQ(JSON::decode<AccountProfile>(text), profile);
}

}  // namespace
