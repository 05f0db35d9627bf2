// A printing whose price the user follows on the watchlist.
#pragma once

#include "MarrowbyCore/JSON/Record.h"

#include <cstdint>
#include <string>

namespace marrowby {

struct WatchItem {
    std::string id;
    std::int64_t printingId = 0;
    std::int64_t cardId = 0;
    Date updatedAt{};
    bool deleted = false;

    static constexpr bool canonicalText = true;
    static constexpr auto fields() {
        return std::tuple{field("id", &WatchItem::id), field("printingId", &WatchItem::printingId),
                          field("cardId", &WatchItem::cardId),
                          field("updatedAt", &WatchItem::updatedAt),
                          field("deleted", &WatchItem::deleted)};
    }
    bool operator==(const WatchItem& other) const { return canonicalEqual(*this, other); }
};

}  // namespace marrowby
