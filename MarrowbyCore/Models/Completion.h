// How complete the user's sets are, per set and per rarity.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/Money.h"

namespace marrowby {

struct Completion {
    struct Rarity {
        std::string code;
        std::string name;
        std::string tier;
        std::int64_t owned = 0;
        std::int64_t total = 0;

        static constexpr auto fields() {
            return std::tuple{
                field("code", &Rarity::code),   field("name", &Rarity::name),
                field("tier", &Rarity::tier),   field("owned", &Rarity::owned),
                field("total", &Rarity::total),
            };
        }
        bool operator==(const Rarity&) const = default;
    };

    struct SetProgress {
        CardSet set;
        std::int64_t owned = 0;
        std::int64_t total = 0;
        std::optional<Money> missingCost;
        std::int64_t missingPriced = 0;
        std::int64_t missingUnpriced = 0;
        std::vector<Rarity> rarities;

        static constexpr auto fields() {
            return std::tuple{
                field("set", &SetProgress::set),
                field("owned", &SetProgress::owned),
                field("total", &SetProgress::total),
                field("missingCost", &SetProgress::missingCost),
                field("missingPriced", &SetProgress::missingPriced),
                field("missingUnpriced", &SetProgress::missingUnpriced),
                field("rarities", &SetProgress::rarities),
            };
        }
        bool operator==(const SetProgress&) const = default;

        // owned / total, not limited to 1; 0 when total is 0 or less.
        [[nodiscard]] double fraction() const {
            return total > 0 ? static_cast<double>(owned) / static_cast<double>(total) : 0.0;
        }
    };

    std::string currency;
    std::vector<SetProgress> items;

    static constexpr auto fields() {
        return std::tuple{field("currency", &Completion::currency),
                          field("items", &Completion::items)};
    }
    bool operator==(const Completion&) const = default;
};

}  // namespace marrowby
