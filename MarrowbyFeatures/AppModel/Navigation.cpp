/*
 * Gives the main window's pages their titles and symbol names, and implements the launch request
 * as a variant holding one of a search text, a set id, a card id or a plain page. Each payload
 * getter answers for its own case alone, while tab() has an answer for every case.
 */
#include "MarrowbyFeatures/AppModel/Navigation.h"

namespace marrowby {

std::string_view title(AppTab tab) {
    switch (tab) {
        case AppTab::explore:
            return "Explore";
        case AppTab::sets:
            return "Sets";
        case AppTab::collection:
            return "Collection";
        case AppTab::watchlist:
            return "Watchlist";
        case AppTab::alerts:
            return "Alerts";
        case AppTab::settings:
            return "Settings";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {};
}

// The views point at string literals, so they stay valid however long a caller keeps them.
std::string_view symbol(AppTab tab) {
    switch (tab) {
        case AppTab::explore:
            return "magnifyingglass";
        case AppTab::sets:
            return "square.grid.3x3";
        case AppTab::collection:
            return "rectangle.stack";
        case AppTab::watchlist:
            return "heart";
        case AppTab::alerts:
            return "bell";
        case AppTab::settings:
            return "gearshape";
    }
    return {};
}

LaunchRoute LaunchRoute::search(std::string text) {
    return LaunchRoute(Search{std::move(text)});
}

LaunchRoute LaunchRoute::set(std::int64_t setId) {
    return LaunchRoute(Set{setId});
}

LaunchRoute LaunchRoute::card(std::int64_t cardId) {
    return LaunchRoute(Card{cardId});
}

LaunchRoute LaunchRoute::tab(AppTab tab) {
    return LaunchRoute(tab);
}

std::optional<std::string> LaunchRoute::searchText() const {
    if (const auto* search = std::get_if<Search>(&m_route)) return search->text;
    return std::nullopt;
}

std::optional<SetRoute> LaunchRoute::setRoute() const {
    // SetRoute compares and hashes its name too, so this value is not equal to a route with the
    // same id whose name is filled in.
    if (const auto* set = std::get_if<Set>(&m_route)) return SetRoute{set->id, {}};
    return std::nullopt;
}

std::optional<CardRoute> LaunchRoute::cardRoute() const {
    if (const auto* card = std::get_if<Card>(&m_route)) return CardRoute{card->id};
    return std::nullopt;
}

AppTab LaunchRoute::tab() const {
    // Sets alone does not mean there is a set to push: tab(AppTab::sets) also gives it, with an
    // empty setRoute(). Searches and cards fall through to Explore.
    if (std::holds_alternative<Set>(m_route)) return AppTab::sets;
    if (const auto* tab = std::get_if<AppTab>(&m_route)) return *tab;
    return AppTab::explore;
}

}  // namespace marrowby
