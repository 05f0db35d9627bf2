// The blocking loads behind the home map: a shelf walk per floor, and the fan-outs that load
// every game's floor and every floor's shelf at once. No Qt here.
#pragma once

#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyFeatures/Home/Home.h"

#include <stop_token>

namespace marrowby {
class Clock;
class MarrowbyAPI;
}  // namespace marrowby

namespace marrowby::Home {

inline constexpr std::int64_t shelfPageSize = 12;
inline constexpr std::int64_t stationPageSize = 8;
// A shelf needs this many cards of its page (priced and with an image; the fallback needs only
// the image).
inline constexpr std::size_t shelfMinimumCards = 8;

struct StationCards {
    std::vector<CardSummary> cards;
    bool priced = false;
    bool operator==(const StationCards&) const = default;
};

// The first of the newest sets whose "price" page has 8 priced cards with images, one request at
// a time; else the newest set's "number" page when 8 of its cards have images; else none.
[[nodiscard]] std::optional<Shelf> shelf(MarrowbyAPI& api, const Floor& floor, Market market,
                                         std::stop_token stop);
// One floor per game with cards, all fetched together; in the order the games answered.
// `today` is the UTC day of the moment each game's sets arrived.
[[nodiscard]] std::vector<Floor> loadFloors(MarrowbyAPI& api, const std::vector<Game>& games,
                                            const Clock& clock, std::stop_token stop);
// One shelf walk per floor, all together; the shelves found, in the order the walks ended.
[[nodiscard]] std::vector<Shelf> loadShelves(MarrowbyAPI& api, const std::vector<Floor>& floors,
                                             Market market, std::stop_token stop);
// A station's "price" page of 8, or its "number" page when no card of it is priced.
[[nodiscard]] StationCards stationCards(MarrowbyAPI& api, std::int64_t setId, Market market,
                                        std::stop_token stop);

}  // namespace marrowby::Home
