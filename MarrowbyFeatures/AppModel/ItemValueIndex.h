// A valuation's entries by holding id, for the model and the pages that show values per holding.
#pragma once

#include "MarrowbyCore/Models/Valuation.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace marrowby {

// A valuation's entries by holding id; the first entry of an id wins. Open addressing in one
// array: built and probed without an allocation per entry.
class ItemValueIndex {
public:
    ItemValueIndex() = default;
    // The valuation must outlive the index.
    explicit ItemValueIndex(const Valuation* valuation);
    // Keeps the valuation as long as the index.
    explicit ItemValueIndex(std::shared_ptr<const Valuation> valuation);
    [[nodiscard]] const ItemValue* find(std::string_view id) const;
    // The same answer, quicker for ids asked in about the valuation's own order: `cursor` starts
    // at 0 and moves past each entry found.
    [[nodiscard]] const ItemValue* find(std::string_view id, std::size_t& cursor) const;

private:
    struct Slot {
        std::size_t hash = 0;
        const ItemValue* entry = nullptr;
    };
    std::shared_ptr<const Valuation> m_owner;
    const std::vector<ItemValue>* m_entries = nullptr;
    std::vector<bool> m_first;  // per entry: no earlier entry has its id
    std::vector<Slot> m_slots;  // a power of two in size, at most half full
};
ItemValueIndex indexValues(const std::optional<Valuation>& valuation);
ItemValueIndex indexValues(const std::shared_ptr<const Valuation>& valuation);

}  // namespace marrowby
