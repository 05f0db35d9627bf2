// The generic record coder behind JSON::decode and JSON::encode. Include it only in .cpp files
// that instantiate the coder for their record types (MARROWBY_JSON_CODING).
#pragma once

#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/JSON/Record.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace marrowby::JSON::detail {

using json = nlohmann::json;

// A coding path kept on the stack while decoding; turned into AnyKeys only when something fails.
struct Path {
    const Path* parent = nullptr;
    std::string_view key;
    std::int64_t index = -1;
};

[[noreturn]] void fail(DecodeError::Kind kind, const Path* path, std::string description);
[[noreturn]] void typeMismatch(const Path* path, std::string_view expected, const json& found);
[[noreturn]] void encodeFailure(const Path* path, std::string_view what);

// Applies the decoder's key rule to a key that holds "_", into `scratch`.
std::string_view convertKey(const std::string& key, std::string& scratch);
bool isValidUTF8(std::string_view text);
std::int64_t decodeInt(const json& value, const Path* path);
double decodeDouble(const json& value, const Path* path);
Date decodeDate(const json& value, const Path* path);
json encodeDouble(double value, const Path* path);
json encodeString(const std::string& value, const Path* path);
json encodeDate(Date value, const Path* path);

// Each record's snake-case keys, computed once.
template <Record T>
const auto& snakeKeys() {
    static const auto keys = std::apply(
        [](const auto&... f) {
            return std::array<std::string, sizeof...(f)>{snakeCaseKey(f.name)...};
        },
        T::fields());
    return keys;
}

template <class T>
T decodeValue(const json& value, const Path* path);

template <Record T>
T decodeRecord(const json& value, const Path* path) {
    if (!value.is_object()) typeMismatch(path, "an object", value);
    constexpr auto fields = T::fields();
    constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;
    constexpr auto names = std::apply(
        [](const auto&... f) { return std::array<std::string_view, count>{f.name...}; }, fields);

    // Match every key once; when two keys name one field, a key written with "_" wins over
    // one without, and otherwise the first in the object's (sorted) order.
    std::array<const json*, count> found{};
    std::array<bool, count> foundSnake{};
    thread_local std::string scratch;
    for (const auto& [key, element] : value.get_ref<const json::object_t&>()) {
        const bool snake = key.find('_') != std::string::npos;
        const std::string_view name = snake ? convertKey(key, scratch) : std::string_view(key);
        for (std::size_t i = 0; i < count; ++i) {
            if (names[i] != name) continue;
            if (!found[i] || (snake && !foundSnake[i])) {
                found[i] = &element;
                foundSnake[i] = snake;
            }
            break;
        }
    }

    T record{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                const auto& f = std::get<I>(fields);
                using Member = typename std::remove_cvref_t<decltype(f)>::Member;
                const Path fieldPath{path, names[I]};
                const json* element = found[I];
                if (element == nullptr || element->is_null()) {
                    if constexpr (std::remove_cvref_t<decltype(f)>::hasFallback) {
                        record.*(f.member) = f.fallback(std::as_const(record));
                    } else if constexpr (marrowby::detail::IsOptional<Member>::value) {
                        record.*(f.member) = std::nullopt;
                    } else if (element == nullptr) {
                        fail(DecodeError::Kind::keyNotFound, &fieldPath,
                             "no value for key \"" + snakeKeys<T>()[I] + "\"");
                    } else {
                        fail(DecodeError::Kind::valueNotFound, &fieldPath,
                             "null where a value is required");
                    }
                } else if constexpr (std::remove_cvref_t<decltype(f)>::absentOnMismatch) {
                    try {
                        record.*(f.member) = decodeValue<Member>(*element, &fieldPath);
                    } catch (const DecodeError&) {
                        record.*(f.member) = std::nullopt;
                    }
                } else {
                    record.*(f.member) = decodeValue<Member>(*element, &fieldPath);
                }
            }(),
            ...);
    }
    (std::make_index_sequence<count>{});
    return record;
}

template <class T>
T decodeValue(const json& value, const Path* path) {
    if constexpr (marrowby::detail::IsOptional<T>::value) {
        if (value.is_null()) return std::nullopt;
        return decodeValue<typename T::value_type>(value, path);
    } else {
        if (value.is_null())
            fail(DecodeError::Kind::valueNotFound, path, "null where a value is required");
        if constexpr (Record<T>) {
            return decodeRecord<T>(value, path);
        } else if constexpr (marrowby::detail::IsVector<T>::value) {
            if (!value.is_array()) typeMismatch(path, "an array", value);
            T list;
            list.reserve(value.size());
            std::int64_t i = 0;
            for (const auto& element : value) {
                const Path elementPath{path, {}, i++};
                list.push_back(decodeValue<typename T::value_type>(element, &elementPath));
            }
            return list;
        } else if constexpr (marrowby::detail::IsStringMap<T>::value) {
            if (!value.is_object()) typeMismatch(path, "an object", value);
            T map;
            for (const auto& [key, element] : value.get_ref<const json::object_t&>()) {
                const Path elementPath{path, key};
                map.emplace(key, decodeValue<typename T::mapped_type>(element, &elementPath));
            }
            return map;
        } else if constexpr (RawEnum<T>) {
            if (!value.is_string()) typeMismatch(path, "a string", value);
            const auto& raw = value.get_ref<const std::string&>();
            if (auto parsed = fromRawValue<T>(raw)) return *parsed;
            fail(DecodeError::Kind::dataCorrupted, path,
                 "cannot initialize " + std::string(EnumTraits<T>::name) +
                     " from invalid value \"" + raw + "\"");
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!value.is_string()) typeMismatch(path, "a string", value);
            return value.get_ref<const std::string&>();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!value.is_boolean()) typeMismatch(path, "a Boolean", value);
            return value.get_ref<const json::boolean_t&>();
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return decodeInt(value, path);
        } else if constexpr (std::is_same_v<T, double>) {
            return decodeDouble(value, path);
        } else if constexpr (std::is_same_v<T, Date>) {
            return decodeDate(value, path);
        } else {
            static_assert(sizeof(T) == 0, "no JSON coding for this type");
        }
    }
}

template <class T>
json encodeValue(const T& value, const Path* path) {
    if constexpr (marrowby::detail::IsOptional<T>::value) {
        return value ? encodeValue(*value, path) : json();
    } else if constexpr (Record<T>) {
        static constexpr auto fields = T::fields();
        json object(json::value_t::object);
        auto& members = object.get_ref<json::object_t&>();
        const auto& keys = snakeKeys<T>();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    const auto& f = std::get<I>(fields);
                    const auto& member = value.*(f.member);
                    if constexpr (marrowby::detail::IsOptional<
                                      std::remove_cvref_t<decltype(member)>>::value) {
                        if (!member) return;
                    }
                    const Path fieldPath{path, f.name};
                    members.emplace(keys[I], encodeValue(member, &fieldPath));
                }(),
                ...);
        }
        (std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
        return object;
    } else if constexpr (marrowby::detail::IsVector<T>::value) {
        json array(json::value_t::array);
        auto& elements = array.get_ref<json::array_t&>();
        elements.reserve(value.size());
        std::int64_t i = 0;
        for (const auto& element : value) {
            const Path elementPath{path, {}, i++};
            elements.push_back(encodeValue(element, &elementPath));
        }
        return array;
    } else if constexpr (marrowby::detail::IsStringMap<T>::value) {
        json object(json::value_t::object);
        auto& members = object.get_ref<json::object_t&>();
        for (const auto& [key, element] : value) {
            const Path elementPath{path, key};
            if (!isValidUTF8(key)) encodeFailure(&elementPath, "a key that is not UTF-8");
            members.emplace(key, encodeValue(element, &elementPath));
        }
        return object;
    } else if constexpr (RawEnum<T>) {
        return json(std::string(rawValue(value)));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return encodeString(value, path);
    } else if constexpr (std::is_same_v<T, bool>) {
        return json(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return json(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return encodeDouble(value, path);
    } else if constexpr (std::is_same_v<T, Date>) {
        return encodeDate(value, path);
    } else {
        static_assert(sizeof(T) == 0, "no JSON coding for this type");
    }
}

json parse(std::string_view bytes);
std::string dump(const json& value);

}  // namespace marrowby::JSON::detail

namespace marrowby::JSON {

template <class T>
T decode(std::string_view bytes) {
    return detail::decodeValue<T>(detail::parse(bytes), nullptr);
}

template <class T>
std::string encode(const T& value) {
    return detail::dump(detail::encodeValue(value, nullptr));
}

template <class T>
T fromJson(const nlohmann::json& value) {
    return detail::decodeValue<T>(value, nullptr);
}

template <class T>
nlohmann::json toJson(const T& value) {
    return detail::encodeValue(value, nullptr);
}

}  // namespace marrowby::JSON

// Instantiates the four coding entry points for a type, in one .cpp file per type family.
#define MARROWBY_JSON_CODING(...)                                                      \
    template __VA_ARGS__ marrowby::JSON::decode<__VA_ARGS__>(std::string_view);        \
    template std::string marrowby::JSON::encode<__VA_ARGS__>(const __VA_ARGS__&);      \
    template __VA_ARGS__ marrowby::JSON::fromJson<__VA_ARGS__>(const nlohmann::json&); \
    template nlohmann::json marrowby::JSON::toJson<__VA_ARGS__>(const __VA_ARGS__&);
