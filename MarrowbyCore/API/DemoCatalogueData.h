// The invented catalogue behind the demo catalogue client: games, sets and cards made from fixed
// seeds in code, and the prices and price series that follow from them. Built once, then only
// read, so any number of threads may share it.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/Market.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowby::demo {

struct PrintingKind {
    std::string_view label;
    std::string_view finish;
    std::string_view variant;
    std::int64_t permille = 1000;  // price against the card's first printing
};

struct Rarity {
    std::string_view code;
    std::string_view name;
    std::string_view tier;
    std::int64_t rank = 0;
    int weight = 1;  // share among the rarities of its part of the set
    // The US Near Mint price range of the first printing, in cents, drawn log-uniform.
    std::int64_t lowCents = 0;
    std::int64_t highCents = 0;
    std::array<PrintingKind, 3> printings{};
    std::size_t printingCount = 1;
};

struct GameInfo {
    Game game;
    std::vector<Rarity> rarities;  // rank order; from `secretFrom` on, numbered past the print
    std::size_t secretFrom = 0;
    std::string_view language;
    std::string_view source;  // of the US and Japan markets; the EU market's is "cardmarket"
};

struct SetInfo {
    CardSet set;
    std::size_t game = 0;         // index into the games
    std::size_t firstCard = 0;    // index of card number 1 among the cards
    std::int64_t releaseDay = 0;  // days since 1970-01-01
    std::string lowerName;
    std::string lowerCode;
    std::vector<RarityCount> rarities;
};

struct CardInfo {
    std::int64_t id = 0;
    std::size_t set = 0;  // index into the sets
    std::int64_t number = 0;
    std::string name;
    std::optional<std::string> subtitle;
    std::string lowerName;   // name and subtitle in lower case
    std::size_t rarity = 0;  // index into the game's rarities
    std::uint64_t seed = 0;
    std::int64_t usCents = 0;  // US Near Mint of the first printing; 0: no price anywhere
    bool noEU = false;         // not priced in the EU market yet
};

class Catalogue {
public:
    // The whole catalogue from its fixed seeds: the same on every run.
    static Catalogue build();

    [[nodiscard]] const std::vector<GameInfo>& games() const { return m_games; }
    [[nodiscard]] const std::vector<SetInfo>& sets() const { return m_sets; }
    [[nodiscard]] const std::vector<CardInfo>& cards() const { return m_cards; }

    [[nodiscard]] const SetInfo* set(std::int64_t id) const;
    [[nodiscard]] const CardInfo* card(std::int64_t id) const;
    // A printing id's card and the printing's place among the card's printings.
    [[nodiscard]] std::optional<std::pair<const CardInfo*, std::size_t>> printing(
        std::int64_t printingId) const;

    [[nodiscard]] const SetInfo& setOf(const CardInfo& card) const { return m_sets[card.set]; }
    [[nodiscard]] const GameInfo& gameOf(const CardInfo& card) const {
        return m_games[setOf(card).game];
    }
    [[nodiscard]] const Rarity& rarityOf(const CardInfo& card) const {
        return gameOf(card).rarities[card.rarity];
    }
    [[nodiscard]] std::size_t printingCount(const CardInfo& card) const {
        return rarityOf(card).printingCount;
    }

    static std::int64_t printingId(const CardInfo& card, std::size_t index) {
        return card.id * 10 + static_cast<std::int64_t>(index) + 1;
    }

private:
    std::vector<GameInfo> m_games;
    std::vector<SetInfo> m_sets;
    std::vector<CardInfo> m_cards;
};

// The price source of a market for a game, and what its price measures there.
std::string_view source(const GameInfo& game, Market market);
std::string_view metric(Market market);

// Today's Near Mint price of a printing in a market, in minor units of the market's currency;
// absent where the card has no price in that market.
std::optional<std::int64_t> nearMint(const Catalogue& catalogue, const CardInfo& card,
                                     std::size_t printing, Market market);
// Today's price of a condition: Near Mint scaled by the card's own condition steps.
std::optional<std::int64_t> conditionPrice(const Catalogue& catalogue, const CardInfo& card,
                                           std::size_t printing, Market market,
                                           Condition condition);

struct GradedPrice {
    Grader grader = Grader::psa;
    double grade = 10;
    std::int64_t price = 0;
};
// The graded prices quoted for a card's first printing in a market.
std::vector<GradedPrice> gradedPrices(const Catalogue& catalogue, const CardInfo& card,
                                      Market market);
// A grade's multiple of Near Mint in thousandths, for grades that have no quote.
std::int64_t gradePermille(std::optional<double> grade);

// A series' level on each day counted back from today (levels[0] is today), in millionths of
// today's price. A printing in a market has one shape for every condition; a graded series
// (salt other than 0) has its own.
std::vector<std::int64_t> levels(const CardInfo& card, std::size_t printing, Market market,
                                 std::size_t days, std::uint64_t salt = 0);
// Today's price moved to a level, never below one minor unit.
std::int64_t atLevel(std::int64_t today, std::int64_t level);

// Fixed, invented exchange rates of the built-in display currencies, in millionths of a unit per
// US dollar; absent for any other code.
std::optional<std::int64_t> microUnitsPerDollar(std::string_view currency);

// Minor units of one rated currency in another, rounded half away from zero. Made once per pair,
// applied to many amounts.
class Conversion {
public:
    // Throws std::invalid_argument when either currency has no rate.
    Conversion(std::string_view from, std::string_view to);
    // Throws std::overflow_error past the 64-bit range.
    [[nodiscard]] std::int64_t operator()(__int128 minor) const;

private:
    __int128 m_numerator = 1;
    __int128 m_denominator = 1;
};

std::int64_t convert(std::int64_t minor, std::string_view from, std::string_view to);

}  // namespace marrowby::demo
