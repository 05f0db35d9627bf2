// A binder: a named group of holdings.
#pragma once

#include "MarrowbyCore/JSON/Record.h"

#include <cstdint>
#include <string>

namespace marrowby {

struct Portfolio {
    std::string id;
    std::string name;
    std::int64_t sort = 0;
    Date updatedAt{};
    bool deleted = false;

    static constexpr bool canonicalText = true;
    static constexpr auto fields() {
        return std::tuple{field("id", &Portfolio::id), field("name", &Portfolio::name),
                          field("sort", &Portfolio::sort),
                          field("updatedAt", &Portfolio::updatedAt),
                          field("deleted", &Portfolio::deleted)};
    }
    bool operator==(const Portfolio& other) const { return canonicalEqual(*this, other); }
};

}  // namespace marrowby
