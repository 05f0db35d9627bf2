/*
 * Checks the plain values behind navigation: the strings each tab maps to and from, the page and
 * pushed values a launch route answers with, and how routes compare and hash. The tests share no
 * state and need no model or event loop, so they run in any order. The larger tests walk a table,
 * and each row is put in the failure trace so that a wrong row can be told from its neighbours.
 */
#include "MarrowbyFeatures/AppModel/Navigation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

namespace marrowby {
namespace {

TEST(AppTab, RawValuesTitlesAndSymbols) {
    struct Row {
        AppTab tab;
        std::string_view raw, title, symbol;
    };
    const std::array<Row, 6> rows{{
        {AppTab::explore, "explore", "Explore", "magnifyingglass"},
        {AppTab::sets, "sets", "Sets", "square.grid.3x3"},
        {AppTab::collection, "collection", "Collection", "rectangle.stack"},
        {AppTab::watchlist, "watchlist", "Watchlist", "heart"},
        {AppTab::alerts, "alerts", "Alerts", "bell"},
        {AppTab::settings, "settings", "Settings", "gearshape"},
    }};
    // Collects the tabs in row order for the comparison with allCases after the loop, so the table
    // fixes the order of the enumeration as well as its strings. Moving a row breaks the test.
    std::array<AppTab, 6> order{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.raw);
        order[i] = row.tab;
        EXPECT_EQ(rawValue(row.tab), row.raw);
        EXPECT_EQ(fromRawValue<AppTab>(row.raw), row.tab);
        EXPECT_EQ(title(row.tab), row.title);
        EXPECT_EQ(symbol(row.tab), row.symbol);
    }
    EXPECT_EQ(allCases<AppTab>(), order);
}

TEST(AppTab, RawValuesMatchExactly) {
    // Lookup neither folds case nor trims, and text that matches no tab gives nullopt, not a
    // default tab.
    EXPECT_EQ(fromRawValue<AppTab>("Explore"), std::nullopt);
    EXPECT_EQ(fromRawValue<AppTab>("explore "), std::nullopt);
    EXPECT_EQ(fromRawValue<AppTab>(""), std::nullopt);
}

TEST(SettingsTab, RawValues) {
    EXPECT_EQ(allCases<SettingsTab>(), (std::array{SettingsTab::general, SettingsTab::account,
                                                   SettingsTab::updates, SettingsTab::about}));
    for (const auto tab : allCases<SettingsTab>()) {
        EXPECT_EQ(fromRawValue<SettingsTab>(rawValue(tab)), tab);
    }
    EXPECT_EQ(rawValue(SettingsTab::updates), "updates");
    EXPECT_EQ(fromRawValue<SettingsTab>("Account"), std::nullopt);
}

TEST(LaunchRoute, SelectedPagesAndPushedValues) {
    struct Row {
        LaunchRoute route;
        AppTab tab;
        std::optional<std::string> search;
        std::optional<SetRoute> set;
        std::optional<CardRoute> card;
    };
    // An empty search is still a search: search("") answers with a present, empty string, while
    // tab(explore) selects the same page with no search text at all. A set route carries only an
    // id, so set(17) pushes SetRoute{17, ""} with an empty name.
    const std::vector<Row> rows{
        {LaunchRoute::search("Charizard"), AppTab::explore, "Charizard", {}, {}},
        {LaunchRoute::search(""), AppTab::explore, "", {}, {}},
        {LaunchRoute::set(17), AppTab::sets, {}, SetRoute{17, ""}, {}},
        {LaunchRoute::card(99), AppTab::explore, {}, {}, CardRoute{99}},
        {LaunchRoute::tab(AppTab::explore), AppTab::explore, {}, {}, {}},
        {LaunchRoute::tab(AppTab::sets), AppTab::sets, {}, {}, {}},
        {LaunchRoute::tab(AppTab::collection), AppTab::collection, {}, {}, {}},
        {LaunchRoute::tab(AppTab::watchlist), AppTab::watchlist, {}, {}, {}},
        {LaunchRoute::tab(AppTab::alerts), AppTab::alerts, {}, {}, {}},
        {LaunchRoute::tab(AppTab::settings), AppTab::settings, {}, {}, {}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        EXPECT_EQ(row.route.tab(), row.tab);
        EXPECT_EQ(row.route.searchText(), row.search);
        EXPECT_EQ(row.route.setRoute(), row.set);
        EXPECT_EQ(row.route.cardRoute(), row.card);
    }
}

TEST(LaunchRoute, Equality) {
    EXPECT_EQ(LaunchRoute::search("Mew"), LaunchRoute::search("Mew"));
    EXPECT_NE(LaunchRoute::search("Mew"), LaunchRoute::search("mew"));
    EXPECT_NE(LaunchRoute::set(3), LaunchRoute::card(3));
    EXPECT_NE(LaunchRoute::set(3), LaunchRoute::set(4));
    // Both select the explore page, yet they differ, so equality can't rest on the page alone.
    EXPECT_NE(LaunchRoute::search(""), LaunchRoute::tab(AppTab::explore));
    EXPECT_NE(LaunchRoute::set(3), LaunchRoute::tab(AppTab::sets));
    EXPECT_EQ(LaunchRoute::tab(AppTab::alerts), LaunchRoute::tab(AppTab::alerts));
}

TEST(Routes, UsableAsSetElements) {
    const std::unordered_set<SetRoute> sets{{1, "Base"}, {1, "Base"}, {1, ""}};
    // The hash and equality take in the name as well as the id: the repeated {1, "Base"} collapses
    // into one, {1, ""} stays apart, which leaves 2.
    EXPECT_EQ(sets.size(), 2u);
    const std::unordered_set<CardRoute> cards{{5}, {5}, {6}};
    EXPECT_EQ(cards.size(), 2u);
}

}  // namespace
}  // namespace marrowby
