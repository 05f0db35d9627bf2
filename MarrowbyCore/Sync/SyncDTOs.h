// The bodies of the sync exchange and the conversions between local records and their wire forms.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyCore/Store/WatchItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marrowby {

struct SyncPortfolioDTO {
    std::string id;
    std::string name;
    std::int64_t sort = 0;
    Date updatedAt{};
    bool deleted = false;
    std::optional<std::int64_t> rev;  // the service's; never written by us

    static constexpr auto fields() {
        using D = SyncPortfolioDTO;
        return std::tuple{field("id", &D::id),           field("name", &D::name),
                          field("sort", &D::sort),       field("updatedAt", &D::updatedAt),
                          field("deleted", &D::deleted), field("rev", &D::rev)};
    }

    static SyncPortfolioDTO from(const Portfolio& portfolio);
    [[nodiscard]] Portfolio portfolio() const;
};

struct SyncItemDTO {
    std::string id;
    std::int64_t printingId = 0;
    std::optional<std::string> portfolioId;
    std::int64_t qty = 0;
    std::optional<std::string> condition;  // any text the service sends; raw values when we send
    std::optional<std::string> grader;
    std::optional<double> grade;
    std::optional<std::string> qualifier;
    std::optional<std::string> cert;
    std::optional<std::int64_t> costMinor;
    std::optional<std::string> costCurrency;
    std::optional<std::string> acquiredOn;
    std::optional<std::string> notes;
    std::optional<bool> forTrade;
    Date updatedAt{};
    bool deleted = false;
    std::optional<std::int64_t> rev;
    std::optional<std::int64_t> cardId;
    std::optional<std::string> printingLabel;

    static constexpr auto fields() {
        using D = SyncItemDTO;
        return std::tuple{
            field("id", &D::id),
            field("printingId", &D::printingId),
            field("portfolioId", &D::portfolioId),
            field("qty", &D::qty),
            field("condition", &D::condition),
            field("grader", &D::grader),
            field("grade", &D::grade),
            field("qualifier", &D::qualifier),
            field("cert", &D::cert),
            field("costMinor", &D::costMinor),
            field("costCurrency", &D::costCurrency),
            field("acquiredOn", &D::acquiredOn),
            field("notes", &D::notes),
            field("forTrade", &D::forTrade),
            field("updatedAt", &D::updatedAt),
            field("deleted", &D::deleted),
            field("rev", &D::rev),
            field("cardId", &D::cardId),
            field("printingLabel", &D::printingLabel),
        };
    }

    // What we send for a holding: never its card id, label or a revision.
    static SyncItemDTO from(const CollectionItem& item);
    // The holding a service record stands for; nothing without a card id.
    [[nodiscard]] std::optional<CollectionItem> collectionItem() const;
};

struct SyncWatchDTO {
    std::string id;
    std::int64_t printingId = 0;
    Date updatedAt{};
    bool deleted = false;
    std::optional<std::int64_t> rev;
    std::optional<std::int64_t> cardId;

    static constexpr auto fields() {
        using D = SyncWatchDTO;
        return std::tuple{field("id", &D::id),
                          field("printingId", &D::printingId),
                          field("updatedAt", &D::updatedAt),
                          field("deleted", &D::deleted),
                          field("rev", &D::rev),
                          field("cardId", &D::cardId)};
    }

    static SyncWatchDTO from(const WatchItem& watch);
    [[nodiscard]] std::optional<WatchItem> watchItem() const;
};

struct SyncPayloadDTO {
    std::vector<SyncPortfolioDTO> portfolios;
    std::vector<SyncItemDTO> items;
    std::vector<SyncWatchDTO> watch;

    static constexpr auto fields() {
        return std::tuple{field("portfolios", &SyncPayloadDTO::portfolios),
                          field("items", &SyncPayloadDTO::items),
                          field("watch", &SyncPayloadDTO::watch)};
    }
};

struct SyncResponseDTO {
    std::int64_t cursor = 0;
    std::optional<std::int64_t> applied;
    std::optional<std::vector<std::string>> conflicts;
    std::optional<std::vector<std::string>> rejected;
    std::optional<std::vector<SyncPortfolioDTO>> portfolios;
    std::vector<SyncItemDTO> items;
    std::vector<SyncWatchDTO> watch;

    static constexpr auto fields() {
        using D = SyncResponseDTO;
        return std::tuple{field("cursor", &D::cursor),
                          field("applied", &D::applied),
                          field("conflicts", &D::conflicts),
                          field("rejected", &D::rejected),
                          field("portfolios", &D::portfolios),
                          field("items", &D::items),
                          field("watch", &D::watch)};
    }
};

}  // namespace marrowby
