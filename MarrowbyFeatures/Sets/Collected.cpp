/*
 * Both functions walk the holdings once, drop repeated card ids with a set of those seen, and find
 * each card's set through its cached summary.
 */
#include "MarrowbyFeatures/Sets/Collected.h"

#include <unordered_set>

namespace marrowby {

std::unordered_map<std::int64_t, int> collectedBySet(
    const std::vector<CollectionItem>& items,
    const std::unordered_map<std::int64_t, CardSummary>& cards) {
    std::unordered_map<std::int64_t, int> counts;
    std::unordered_set<std::int64_t> seen;
    seen.reserve(items.size());
    for (const CollectionItem& item : items) {
        // Holdings of cards 7, 7 and 9, all cached under set 3, give {3: 2}.
        if (!seen.insert(item.cardId).second) continue;
        const auto card = cards.find(item.cardId);
        if (card == cards.end()) continue;
        // A new entry starts at 0; a set with nothing collected has no entry at all.
        ++counts[card->second.setId];
    }
    return counts;
}

std::vector<std::int64_t> collectedCardIds(
    const std::vector<CollectionItem>& items,
    const std::unordered_map<std::int64_t, CardSummary>& cards, std::int64_t setId) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> seen;
    for (const CollectionItem& item : items) {
        if (!seen.insert(item.cardId).second) continue;
        const auto card = cards.find(item.cardId);
        if (card != cards.end() && card->second.setId == setId) ids.push_back(item.cardId);
    }
    return ids;
}

}  // namespace marrowby
