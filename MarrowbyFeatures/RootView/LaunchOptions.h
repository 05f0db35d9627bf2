// What the "-mb" launch arguments ask of the first main window: a route and a walk of cards.
//
//   -mbSearch=TEXT   Explore, with TEXT in the search field
//   -mbSet=ID        Sets, with the set's page pushed
//   -mbCard=ID       Explore, with the card's page pushed
//   -mbTab=PAGE      explore, sets, collection, watchlist, alerts or settings
//   -mbWalk=ID,ID    opens these cards one after another on Explore
//
// The last route argument wins; unknown arguments and malformed values are ignored.
#pragma once

#include "MarrowbyFeatures/AppModel/Navigation.h"

#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace marrowby {

struct LaunchOptions {
    std::optional<LaunchRoute> route;
    std::vector<std::int64_t> walk;
    // Where the release document and the download page come from in a test run: https, or http
    // only on this machine's loopback.
    std::optional<QUrl> site;

    // The program's arguments, the program path first.
    [[nodiscard]] static LaunchOptions parse(const QStringList& arguments);
};

}  // namespace marrowby
