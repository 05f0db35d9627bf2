#include "MarrowbyCore/Sync/SyncDTOs.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Support/Unicode.h"

namespace marrowby {

SyncPortfolioDTO SyncPortfolioDTO::from(const Portfolio& portfolio) {
    return {portfolio.id,        portfolio.name,    portfolio.sort,
            portfolio.updatedAt, portfolio.deleted, std::nullopt};
}

Portfolio SyncPortfolioDTO::portfolio() const {
    return {id, name, sort, updatedAt, deleted};
}

SyncItemDTO SyncItemDTO::from(const CollectionItem& item) {
    SyncItemDTO dto;
    dto.id = item.id;
    dto.printingId = item.printingId;
    dto.portfolioId = item.portfolioId;
    dto.qty = item.qty;
    if (item.grader) {
        dto.grader = std::string(rawValue(*item.grader));
    } else {
        dto.condition = std::string(rawValue(item.condition.value_or(Condition::nm)));
    }
    dto.grade = item.grade;
    dto.qualifier = item.qualifier;
    dto.cert = item.cert;
    dto.costMinor = item.costMinor;
    dto.costCurrency = item.costCurrency;
    dto.acquiredOn = item.acquiredOn;
    dto.notes = item.notes;
    dto.forTrade = item.forTrade;
    dto.updatedAt = item.updatedAt;
    dto.deleted = item.deleted;
    return dto;
}

std::optional<CollectionItem> SyncItemDTO::collectionItem() const {
    if (!cardId) return std::nullopt;
    CollectionItem item;
    item.id = id;
    item.printingId = printingId;
    item.cardId = *cardId;
    item.qty = qty;
    item.portfolioId = portfolioId;
    item.costMinor = costMinor;
    if (costMinor) item.costCurrency = costCurrency;
    item.acquiredOn = acquiredOn;
    item.notes = notes;
    item.forTrade = forTrade.value_or(false);
    item.printingLabel = printingLabel.value_or("");
    item.updatedAt = updatedAt;
    item.deleted = deleted;
    // Only an exact raw value counts as graded; otherwise the holding is ungraded.
    if (const auto known = grader ? fromRawValue<Grader>(*grader) : std::nullopt) {
        item.grader = known;
        item.grade = grade;
        item.qualifier = qualifier.value_or("");
        if (cert && !Unicode::trimBlanks(*cert).empty()) item.cert = cert;
    } else {
        item.condition = (condition ? fromRawValue<Condition>(*condition) : std::nullopt)
                             .value_or(Condition::nm);
    }
    return item;
}

SyncWatchDTO SyncWatchDTO::from(const WatchItem& watch) {
    return {watch.id, watch.printingId, watch.updatedAt, watch.deleted, std::nullopt, std::nullopt};
}

std::optional<WatchItem> SyncWatchDTO::watchItem() const {
    if (!cardId) return std::nullopt;
    return WatchItem{id, printingId, *cardId, updatedAt, deleted};
}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::SyncPayloadDTO)
MARROWBY_JSON_CODING(marrowby::SyncResponseDTO)
