/*
 * Hashes a valuation's entries by id once, then answers lookups from that table. The slots point
 * into the valuation's own vector, so it must not be changed or moved while the index is in use.
 * An index built from null or from no entries keeps no slots and finds nothing.
 */
#include "MarrowbyFeatures/AppModel/ItemValueIndex.h"

#include <functional>
#include <string>

namespace marrowby {

ItemValueIndex::ItemValueIndex(std::shared_ptr<const Valuation> valuation)
    : ItemValueIndex(valuation.get()) {
    // The table is already built here; moving the shared pointer leaves the valuation where it is,
    // so the slots' pointers stay good.
    m_owner = std::move(valuation);
}

ItemValueIndex::ItemValueIndex(const Valuation* valuation) {
    if (!valuation || valuation->items.empty()) return;
    m_entries = &valuation->items;
    m_first.assign(m_entries->size(), false);
    // At least two slots per entry: 4 entries get 8 slots, 5 get 16. Probing therefore meets an
    // empty slot and ends, and the power of two lets a mask wrap the position.
    std::size_t size = 8;
    while (size < 2 * m_entries->size()) size *= 2;
    m_slots.resize(size);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < m_entries->size(); ++i) {
        const ItemValue& entry = (*m_entries)[i];
        const std::size_t hash = std::hash<std::string_view>{}(entry.id);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.entry) {
                slot = {hash, &entry};
                m_first[i] = true;
                break;
            }
            // A repeated id takes no slot and keeps its m_first flag false.
            if (slot.hash == hash && slot.entry->id == entry.id) break;
        }
    }
}

const ItemValue* ItemValueIndex::find(std::string_view id) const {
    if (m_slots.empty()) return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    const std::size_t hash = std::hash<std::string_view>{}(id);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (!slot.entry) return nullptr;
        if (slot.hash == hash && slot.entry->id == id) return slot.entry;
    }
}

const ItemValue* ItemValueIndex::find(std::string_view id, std::size_t& cursor) const {
    // Without the m_first test a later duplicate could be returned here, unlike the table's
    // answer. For ids a, b, a and cursor 2, asking for a goes to the table, gives entry 0 and sets
    // the cursor to 1.
    if (m_entries && cursor < m_entries->size() && m_first[cursor] && (*m_entries)[cursor].id == id)
        return &(*m_entries)[cursor++];
    const ItemValue* found = find(id);
    if (found) cursor = std::size_t(found - m_entries->data()) + 1;
    return found;
}

ItemValueIndex indexValues(const std::optional<Valuation>& valuation) {
    return ItemValueIndex(valuation ? &*valuation : nullptr);
}

ItemValueIndex indexValues(const std::shared_ptr<const Valuation>& valuation) {
    return ItemValueIndex(valuation);
}

}  // namespace marrowby
