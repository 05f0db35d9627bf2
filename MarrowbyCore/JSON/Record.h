// Field lists: every record names its JSON fields once; coding and hashing walk that list.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace marrowby {

struct NoFallback {};

// A policy for an optional field: a present value that does not decode reads as absent instead
// of failing the record.
struct AbsentOnMismatch {};

// One field of a record: its name exactly as the records name it (the wire key follows from it),
// the member, and an optional fallback `(const Record& decodedSoFar) -> M` for an absent or null
// key.
template <class C, class M, class Fallback = NoFallback>
struct Field {
    using Class = C;
    using Member = M;
    std::string_view name;
    M C::*member;
    [[no_unique_address]] Fallback fallback{};

    static constexpr bool hasFallback = std::is_invocable_v<Fallback, const C&>;
    static constexpr bool absentOnMismatch = std::is_same_v<Fallback, AbsentOnMismatch>;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member) {
    return {name, member, {}};
}

template <class C, class M, class Fallback>
constexpr Field<C, M, Fallback> field(std::string_view name, M C::*member, Fallback fallback) {
    return {name, member, fallback};
}

template <class T>
concept Record = requires {
    T::fields();
};

// Records whose texts compare by canonical equivalence ("é" precomposed or decomposed) declare
// `static constexpr bool canonicalText = true` and define == with canonicalEqual.
template <class T>
concept CanonicalTextRecord = Record<T> && requires {
    requires T::canonicalText;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <bool Canonical = false, class T>
void hashAppend(std::size_t& seed, const T& value) {
    if constexpr (Record<T>) {
        constexpr bool canonical = Canonical || CanonicalTextRecord<T>;
        std::apply([&](const auto&... f) { (hashAppend<canonical>(seed, value.*(f.member)), ...); },
                   T::fields());
    } else if constexpr (IsOptional<T>::value) {
        hashCombine(seed, value.has_value());
        if (value) hashAppend<Canonical>(seed, *value);
    } else if constexpr (IsVector<T>::value) {
        hashCombine(seed, value.size());
        for (const auto& element : value) hashAppend<Canonical>(seed, element);
    } else if constexpr (IsStringMap<T>::value) {
        hashCombine(seed, value.size());
        for (const auto& [k, v] : value) {
            hashAppend<Canonical>(seed, k);
            hashAppend<Canonical>(seed, v);
        }
    } else if constexpr (RawEnum<T>) {
        hashCombine(seed, std::hash<std::string_view>{}(rawValue(value)));
    } else if constexpr (std::is_same_v<T, std::string> && Canonical) {
        hashCombine(seed, std::hash<std::string>{}(Unicode::nfc(value)));
    } else if constexpr (std::is_same_v<T, double>) {
        // -0.0 == 0.0, so both must hash alike.
        hashCombine(seed, std::hash<double>{}(value == 0.0 ? 0.0 : value));
    } else if constexpr (std::is_same_v<T, Date>) {
        hashCombine(seed, std::hash<std::int64_t>{}(value.time_since_epoch().count()));
    } else {
        hashCombine(seed, std::hash<T>{}(value));
    }
}

template <class T>
bool canonicalEqualValue(const T& a, const T& b) {
    if constexpr (Record<T>) {
        return std::apply(
            [&](const auto&... f) {
                return (canonicalEqualValue(a.*(f.member), b.*(f.member)) && ...);
            },
            T::fields());
    } else if constexpr (IsOptional<T>::value) {
        if (a.has_value() != b.has_value()) return false;
        return !a || canonicalEqualValue(*a, *b);
    } else if constexpr (IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!canonicalEqualValue(a[i], b[i])) return false;
        }
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Unicode::canonicallyEqual(a, b);
    } else {
        return a == b;
    }
}

}  // namespace detail

// Field-wise equality in which texts compare by canonical equivalence.
template <Record T>
bool canonicalEqual(const T& a, const T& b) {
    return detail::canonicalEqualValue(a, b);
}

// Member-wise hash over a record's field list, in declaration order.
template <Record T>
std::size_t hashValue(const T& value) {
    std::size_t seed = 0;
    detail::hashAppend(seed, value);
    return seed;
}

}  // namespace marrowby

template <marrowby::Record T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const noexcept { return marrowby::hashValue(value); }
};
