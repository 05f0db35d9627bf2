// The order of a game's sets on its shelves, and the label of each shelf.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowby {

class ShelfOrder final {
public:
    ShelfOrder() = delete;

    // The order of the games wherever they are listed side by side.
    static constexpr std::array<std::string_view, 6> gameOrder{"pokemon-jp", "pokemon", "onepiece",
                                                               "mtg",        "lorcana", "yugioh"};

    struct Shelf {
        std::array<std::string_view, 2> prefixes;  // an empty prefix is no prefix
        std::string_view label;
    };

    // The shelves of "onepiece": boosters, extra and premium boosters, starter decks.
    [[nodiscard]] static const std::array<Shelf, 3>& onePieceShelves();
    static constexpr std::string_view otherLabel = "Other";

    // The first shelf whose prefix begins the upper-cased code; 3 when none does.
    [[nodiscard]] static int shelfIndex(std::string_view code);
    // The first run of ASCII digits read as an integer; 0 without digits or on overflow.
    [[nodiscard]] static std::int64_t setNumber(std::string_view code);
    [[nodiscard]] static std::string shelfLabel(int index);
    // The year of a "yyyy-MM-dd" date: its first four characters.
    [[nodiscard]] static std::string year(std::string_view date);

    template <class Set>
    struct Result {
        std::vector<Set> sets;
        std::function<std::string(const Set&)> group;
    };

    // The sets in shelf order with their shelf labels. `code`, `series` and `releaseDate` read a
    // set's code (a string), series and release date (optional strings). "onepiece" sets are
    // sorted by shelf, then by number (larger first), then by input order, but only when no set
    // has a release date; otherwise the input order stays and sets are labelled by series, year
    // or "Other".
    template <class Set, class Code, class Series, class ReleaseDate>
    [[nodiscard]] static Result<Set> order(std::string_view game, std::vector<Set> sets, Code code,
                                           Series series, ReleaseDate releaseDate) {
        const bool anyDated = std::any_of(sets.begin(), sets.end(), [&](const Set& set) {
            return static_cast<bool>(releaseDate(set));
        });
        if (game != "onepiece" || anyDated) {
            return {std::move(sets), [series, releaseDate](const Set& set) -> std::string {
                        if (const auto& s = series(set)) return std::string(*s);
                        if (const auto& d = releaseDate(set)) return year(*d);
                        return std::string(otherLabel);
                    }};
        }
        std::stable_sort(sets.begin(), sets.end(), [&](const Set& a, const Set& b) {
            const int shelfA = shelfIndex(code(a));
            const int shelfB = shelfIndex(code(b));
            if (shelfA != shelfB) return shelfA < shelfB;
            return setNumber(code(a)) > setNumber(code(b));
        });
        return {std::move(sets),
                [code](const Set& set) { return shelfLabel(shelfIndex(code(set))); }};
    }
};

}  // namespace marrowby
