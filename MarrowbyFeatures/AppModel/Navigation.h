// Where the user is or should be taken: the main window's pages, the settings window's tabs,
// the browse pages' navigation values and the one navigation request applied at launch.
#pragma once

#include "MarrowbyCore/JSON/RawEnum.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace marrowby {

// The pages of the main window. The sidebar and the menu offer the first five; settings live
// in their own window.
enum class AppTab { explore, sets, collection, watchlist, alerts, settings };

template <>
struct EnumTraits<AppTab> {
    static constexpr std::string_view name = "AppTab";
    static constexpr std::array<std::pair<AppTab, std::string_view>, 6> cases{{
        {AppTab::explore, "explore"},
        {AppTab::sets, "sets"},
        {AppTab::collection, "collection"},
        {AppTab::watchlist, "watchlist"},
        {AppTab::alerts, "alerts"},
        {AppTab::settings, "settings"},
    }};
};

// The sidebar's and the menu's text for the page.
std::string_view title(AppTab tab);
// The name of the symbol beside the title in the sidebar.
std::string_view symbol(AppTab tab);

enum class SettingsTab { general, account, updates, about };

template <>
struct EnumTraits<SettingsTab> {
    static constexpr std::string_view name = "SettingsTab";
    static constexpr std::array<std::pair<SettingsTab, std::string_view>, 4> cases{{
        {SettingsTab::general, "general"},
        {SettingsTab::account, "account"},
        {SettingsTab::updates, "updates"},
        {SettingsTab::about, "about"},
    }};
};

// A card page on a navigation stack.
struct CardRoute {
    std::int64_t id = 0;
    bool operator==(const CardRoute&) const = default;
};

// A set page on a navigation stack; the name is empty until the set's details are known.
struct SetRoute {
    std::int64_t id = 0;
    std::string name;
    bool operator==(const SetRoute&) const = default;
};

// A navigation request the main window applies once when it is built.
class LaunchRoute {
public:
    // Explore with the search field starting at `text`.
    static LaunchRoute search(std::string text);
    // Sets with the set's page pushed (its name empty until loaded).
    static LaunchRoute set(std::int64_t setId);
    // Explore with the card's page pushed.
    static LaunchRoute card(std::int64_t cardId);
    // Just the page, nothing pushed.
    static LaunchRoute tab(AppTab tab);

    // The payload of each case; none for the other cases.
    [[nodiscard]] std::optional<std::string> searchText() const;
    [[nodiscard]] std::optional<SetRoute> setRoute() const;
    [[nodiscard]] std::optional<CardRoute> cardRoute() const;

    // The page the route selects.
    [[nodiscard]] AppTab tab() const;

    bool operator==(const LaunchRoute&) const = default;

private:
    struct Search {
        std::string text;
        bool operator==(const Search&) const = default;
    };
    struct Set {
        std::int64_t id;
        bool operator==(const Set&) const = default;
    };
    struct Card {
        std::int64_t id;
        bool operator==(const Card&) const = default;
    };

    explicit LaunchRoute(std::variant<Search, Set, Card, AppTab> route)
        : m_route(std::move(route)) {}

    std::variant<Search, Set, Card, AppTab> m_route;
};

}  // namespace marrowby

template <>
struct std::hash<marrowby::CardRoute> {
    std::size_t operator()(const marrowby::CardRoute& route) const noexcept {
        return std::hash<std::int64_t>{}(route.id);
    }
};

template <>
struct std::hash<marrowby::SetRoute> {
    std::size_t operator()(const marrowby::SetRoute& route) const noexcept {
        const std::size_t id = std::hash<std::int64_t>{}(route.id);
        const std::size_t name = std::hash<std::string>{}(route.name);
        return id ^ (name + 0x9e3779b97f4a7c15ULL + (id << 6) + (id >> 2));
    }
};
