// The home transit map as plain values: every game a line, its newest sets the stations, and
// the pure functions that build them. No Qt here.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/CardSummary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby::Home {

// The newest sets of one game: at most four, newest first.
struct Floor {
    Game game;
    std::vector<CardSet> newest;
    bool operator==(const Floor&) const = default;
};

// The set featured for one game in one market.
struct Shelf {
    std::string game;
    CardSet set;
    bool priced = false;  // false for the fallback shelf of the newest set
    std::vector<CardSummary> cards;
    std::vector<std::int64_t> arriving;  // the newer sets passed over, newest first
    bool operator==(const Shelf&) const = default;
};

struct Stop {
    CardSet set;
    bool arriving = false;
    [[nodiscard]] std::int64_t id() const { return set.id; }
    bool operator==(const Stop&) const = default;
};

struct Line {
    std::string slug;
    Floor floor;
    std::vector<Stop> stops;  // oldest first, the terminus last
    [[nodiscard]] const std::string& id() const { return slug; }
    bool operator==(const Line&) const = default;
};

struct Station {
    std::string game;
    std::int64_t setId = 0;
    bool operator==(const Station&) const = default;
};

inline constexpr std::int64_t minimumSetCards = 20;
inline constexpr std::size_t floorSize = 4;

// The game's sets in shelf order that have at least 20 cards and are not dated after `today`
// ("yyyy-MM-dd", compared as text); the first four of them.
[[nodiscard]] Floor floor(const Game& game, std::vector<CardSet> sets, std::string_view today);
// The slug's place in the game order; unknown slugs come after every known one.
[[nodiscard]] int gameIndex(std::string_view slug);
// One line per floor with sets, in game order (stable for unknown games).
[[nodiscard]] std::vector<Line> lines(const std::vector<Floor>& floors,
                                      const std::vector<Shelf>& shelves);
[[nodiscard]] Line line(const Floor& floor, const std::vector<Shelf>& shelves);
// The shelf featured on `now`'s day: one of the priced shelves, else of all shelves.
[[nodiscard]] std::optional<Shelf> shelfOfTheDay(const std::vector<Shelf>& shelves, Date now);
// The index shelfOfTheDay picks among `count` candidates (count > 0); also before 1970.
[[nodiscard]] std::size_t dayIndex(Date now, std::size_t count);
// A set name folded for comparison: no case, accents or width, ASCII letters and digits only.
[[nodiscard]] std::string nameKey(std::string_view name);
// Lines i and i + 1 end in one release in two languages: same date text, same name key.
[[nodiscard]] bool isInterchange(const std::vector<Line>& lines, std::ptrdiff_t i);

}  // namespace marrowby::Home

template <>
struct std::hash<marrowby::Home::Station> {
    std::size_t operator()(const marrowby::Home::Station& station) const noexcept {
        std::size_t seed = std::hash<std::string>{}(station.game);
        seed ^= std::hash<std::int64_t>{}(station.setId) + 0x9E3779B97F4A7C15ULL + (seed << 6) +
                (seed >> 2);
        return seed;
    }
};
