// The catalogue: games, their sets, a set in full and its cards per rarity.
#pragma once

#include "MarrowbyCore/JSON/Record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marrowby {

struct Game {
    std::string slug;
    std::string name;
    std::string shortName;
    std::int64_t sets = 0;
    std::int64_t cards = 0;
    bool imagesEnabled = false;

    static constexpr auto fields() {
        return std::tuple{
            field("slug", &Game::slug),           field("name", &Game::name),
            field("shortName", &Game::shortName), field("sets", &Game::sets),
            field("cards", &Game::cards),         field("imagesEnabled", &Game::imagesEnabled),
        };
    }
    bool operator==(const Game&) const = default;
};

// The fourteen fields that a set tile and the set page share. The two records stay separate
// types: neither converts into the other.
struct CardSetFields {
    std::int64_t id = 0;
    std::string game;
    std::string code;
    std::string name;
    std::optional<std::string> abbreviation;
    std::optional<std::string> series;
    std::optional<std::string> releaseDate;  // "yyyy-MM-dd", compared as text; may be empty
    std::optional<std::int64_t> printedTotal;
    std::optional<std::int64_t> total;
    std::int64_t cards = 0;
    std::optional<std::string> logoUrl;
    std::optional<std::string> symbolUrl;
    std::optional<std::string> logo;
    std::optional<std::string> symbol;

    static constexpr auto fields() {
        return std::tuple{
            field("id", &CardSetFields::id),
            field("game", &CardSetFields::game),
            field("code", &CardSetFields::code),
            field("name", &CardSetFields::name),
            field("abbreviation", &CardSetFields::abbreviation),
            field("series", &CardSetFields::series),
            field("releaseDate", &CardSetFields::releaseDate),
            field("printedTotal", &CardSetFields::printedTotal),
            field("total", &CardSetFields::total),
            field("cards", &CardSetFields::cards),
            field("logoUrl", &CardSetFields::logoUrl),
            field("symbolUrl", &CardSetFields::symbolUrl),
            field("logo", &CardSetFields::logo),
            field("symbol", &CardSetFields::symbol),
        };
    }
    bool operator==(const CardSetFields&) const = default;
};

struct CardSet : CardSetFields {
    bool operator==(const CardSet&) const = default;
};

struct RarityCount {
    std::string code;
    std::string name;
    std::int64_t rank = 0;
    std::string tier;
    std::int64_t cards = 0;

    static constexpr auto fields() {
        return std::tuple{
            field("code", &RarityCount::code),   field("name", &RarityCount::name),
            field("rank", &RarityCount::rank),   field("tier", &RarityCount::tier),
            field("cards", &RarityCount::cards),
        };
    }
    bool operator==(const RarityCount&) const = default;
};

struct SetDetail : CardSetFields {
    std::vector<RarityCount> rarities;

    static constexpr auto fields() {
        return std::tuple_cat(CardSetFields::fields(),
                              std::tuple{field("rarities", &SetDetail::rarities)});
    }
    bool operator==(const SetDetail&) const = default;
};

}  // namespace marrowby
