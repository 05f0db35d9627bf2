// Enumerations that travel as their string raw values, matched exactly and case-sensitively.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace marrowby {

// Specialised per enumeration: `name` (for error texts) and `cases` (case, raw value) in
// declaration order.
template <class E>
struct EnumTraits;

template <class E>
concept RawEnum = requires {
    EnumTraits<E>::name;
    EnumTraits<E>::cases;
};

template <RawEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : EnumTraits<E>::cases) {
        if (c == value) return raw;
    }
    return {};
}

template <RawEnum E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, text] : EnumTraits<E>::cases) {
        if (text == raw) return c;
    }
    return std::nullopt;
}

template <RawEnum E>
constexpr auto allCases() {
    constexpr auto& table = EnumTraits<E>::cases;
    std::array<E, table.size()> out{};
    for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].first;
    return out;
}

}  // namespace marrowby
