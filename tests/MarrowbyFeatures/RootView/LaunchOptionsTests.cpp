// The "-mb" launch arguments: routes, the walk list, and what is ignored.
#include "MarrowbyFeatures/RootView/LaunchOptions.h"

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// Feeds argument lists to `LaunchOptions::parse` and compares the route, the card walk and the
// site override with what is expected. Routes and walks share one table of cases; the site and the
// skipped program path have tests of their own. An argument that cannot be used leaves its field
// empty and does not fail the parse.
struct Case {
    const char* name;
    QStringList arguments;
    std::optional<LaunchRoute> route;
    std::vector<std::int64_t> walk;
};

class LaunchOptionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(LaunchOptionsTest, ParsesRoutesAndWalks) {
    const Case& c = GetParam();
    // Stands in for the program path, which the parser skips; without it the case's first argument
    // would be lost.
    QStringList arguments{QStringLiteral("Tesmira")};
    arguments += c.arguments;
    const LaunchOptions options = LaunchOptions::parse(arguments);
    EXPECT_EQ(options.route, c.route);
    EXPECT_EQ(options.walk, c.walk);
}

// Route and walk are independent, and the later of two routes wins. One bad id discards the whole
// walk: "3,x" gives an empty list, not {3}. A value must be joined by "=".
INSTANTIATE_TEST_SUITE_P(
    Arguments, LaunchOptionsTest,
    ::testing::Values(
        Case{"none", {}, std::nullopt, {}}, Case{"demoOnly", {"--demo"}, std::nullopt, {}},
        Case{"set", {"-mbSet=7"}, LaunchRoute::set(7), {}},
        Case{"card", {"--demo", "-mbCard=42"}, LaunchRoute::card(42), {}},
        Case{"search", {"-mbSearch=char ex"}, LaunchRoute::search("char ex"), {}},
        Case{"tab", {"-mbTab=collection"}, LaunchRoute::tab(AppTab::collection), {}},
        Case{"settingsTab", {"-mbTab=settings"}, LaunchRoute::tab(AppTab::settings), {}},
        Case{"unknownTab", {"-mbTab=home"}, std::nullopt, {}},
        Case{"lastRouteWins", {"-mbSet=1", "-mbCard=2"}, LaunchRoute::card(2), {}},
        Case{"badId", {"-mbSet=seven"}, std::nullopt, {}},
        Case{"walk", {"-mbWalk=3,1,2"}, std::nullopt, {3, 1, 2}},
        Case{"walkWithRoute", {"-mbWalk=5", "-mbTab=sets"}, LaunchRoute::tab(AppTab::sets), {5}},
        Case{"badWalk", {"-mbWalk=3,x"}, std::nullopt, {}},
        Case{"withoutValue", {"-mbSet", "7"}, std::nullopt, {}},
        Case{"unknown",
             {"-mbColour=red", "--verbose", "example.tesmira.app://callback?code=1"},
             std::nullopt,
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchOptions, SiteOverridesAreHttpsOrLoopback) {
    struct Case {
        const char* argument;
        const char* site;  // "" when refused
    };
    // Plain http passes only for loopback hosts, and a user name is refused even over https.
    const Case cases[] = {
        {"-mbSite=https://staging.tesmira.example", "https://staging.tesmira.example"},
        {"-mbSite=http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"-mbSite=http://[::1]:8080", "http://[::1]:8080"},
        {"-mbSite=http://localhost", "http://localhost"},
        {"-mbSite=http://tesmira.example", ""},
        {"-mbSite=ftp://127.0.0.1", ""},
        {"-mbSite=https://user@tesmira.example", ""},
        {"-mbSite=not a url", ""},
    };
    for (const Case& c : cases) {
        const LaunchOptions options =
            LaunchOptions::parse({QStringLiteral("tesmira"), QString::fromUtf8(c.argument)});
        // A refused site becomes an empty string here, matching the "" in its row.
        EXPECT_EQ(options.site ? options.site->toString() : QString(), QString::fromUtf8(c.site))
            << c.argument;
    }
}

TEST(LaunchOptions, IgnoresTheProgramPath) {
    // The only argument sits in the program's place, so it sets no route.
    EXPECT_FALSE(LaunchOptions::parse({QStringLiteral("-mbSet=1")}).route);
}

}  // namespace
}  // namespace marrowby
