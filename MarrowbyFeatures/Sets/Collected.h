// Which cards of a set the user has collected, counted from the holdings and the cached cards.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Store/CollectionItem.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace marrowby {

// Set id → the number of distinct card ids held whose cached summary names that set. Several
// holdings of a card count once, quantities play no part, and a card without a cached summary
// does not count. Built once per change of the holdings or the cache, never per row.
[[nodiscard]] std::unordered_map<std::int64_t, int> collectedBySet(
    const std::vector<CollectionItem>& items,
    const std::unordered_map<std::int64_t, CardSummary>& cards);

// The distinct card ids held whose cached summary names `setId`, in first-holding order.
[[nodiscard]] std::vector<std::int64_t> collectedCardIds(
    const std::vector<CollectionItem>& items,
    const std::unordered_map<std::int64_t, CardSummary>& cards, std::int64_t setId);

}  // namespace marrowby
