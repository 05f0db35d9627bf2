// A card as lists and grids show it, pages of cards, and cards with their printing references.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyCore/Models/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marrowby {

// The thirteen fields that every card record starts with.
struct CardBase {
    std::int64_t id = 0;
    std::string game;
    std::int64_t setId = 0;
    std::string setCode;
    std::string setName;
    std::string number;
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> rarity;
    std::optional<std::string> rarityCode;
    std::optional<std::string> image;
    std::optional<Money> marketPrice;
    std::optional<std::int64_t> change7d;

    static constexpr auto fields() {
        return std::tuple{
            field("id", &CardBase::id),
            field("game", &CardBase::game),
            field("setId", &CardBase::setId),
            field("setCode", &CardBase::setCode),
            field("setName", &CardBase::setName),
            field("number", &CardBase::number),
            field("name", &CardBase::name),
            field("subtitle", &CardBase::subtitle),
            field("rarity", &CardBase::rarity),
            field("rarityCode", &CardBase::rarityCode),
            field("image", &CardBase::image),
            field("marketPrice", &CardBase::marketPrice),
            field("change7d", &CardBase::change7d),
        };
    }
    bool operator==(const CardBase&) const = default;

    // The name, then " · " and the subtitle when there is one (even an empty one).
    [[nodiscard]] std::string displayName() const;
};

struct CardSummary : CardBase {
    std::optional<Market> priceMarket;
    std::optional<std::string> priceNote;
    std::optional<std::int64_t> printingId;

    static constexpr auto fields() {
        return std::tuple_cat(CardBase::fields(),
                              std::tuple{field("priceMarket", &CardSummary::priceMarket),
                                         field("priceNote", &CardSummary::priceNote),
                                         field("printingId", &CardSummary::printingId)});
    }
    bool operator==(const CardSummary&) const = default;
};

struct Page {
    std::int64_t total = 0;
    std::int64_t page = 0;
    std::int64_t perPage = 0;

    static constexpr auto fields() {
        return std::tuple{field("total", &Page::total), field("page", &Page::page),
                          field("perPage", &Page::perPage)};
    }
    bool operator==(const Page&) const = default;
};

struct CardList {
    Page page;
    std::vector<CardSummary> items;

    static constexpr auto fields() {
        return std::tuple{field("page", &CardList::page), field("items", &CardList::items)};
    }
    bool operator==(const CardList&) const = default;
};

struct CardWithPrintings : CardSummary {
    struct PrintingRef {
        std::int64_t id = 0;
        std::string label;
        bool isDefault = false;

        static constexpr auto fields() {
            return std::tuple{field("id", &PrintingRef::id), field("label", &PrintingRef::label),
                              field("isDefault", &PrintingRef::isDefault)};
        }
        bool operator==(const PrintingRef&) const = default;
    };

    std::vector<PrintingRef> printings;

    static constexpr auto fields() {
        return std::tuple_cat(CardSummary::fields(),
                              std::tuple{field("printings", &CardWithPrintings::printings)});
    }
    bool operator==(const CardWithPrintings&) const = default;

    // The sixteen summary fields unchanged, the printing references dropped.
    [[nodiscard]] CardSummary summary() const { return static_cast<const CardSummary&>(*this); }
};

}  // namespace marrowby
