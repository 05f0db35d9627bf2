// The generic record coder behind JSON::decode and JSON::encode. Include it only in .cpp files
// that instantiate the coder for their record types (MARROWBY_JSON_CODING).
#pragma once

#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/JSON/Record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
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
std::string_view convertKey(std::string_view key, std::string& scratch);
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

// ---- Direct writer ---------------------------------------------------------------------------
// Writes what dump(encodeValue(...)) writes, without the document: the same sorted keys, escapes
// and number forms. Returns false where the document coder would fail, which then runs to report.

// A quoted, escaped string; false for text that is not UTF-8.
bool appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
// False for a number that is not finite.
bool appendDouble(std::string& out, double value);
// False for a date outside the years 0000 to 9999.
bool appendDate(std::string& out, Date value);

template <class T>
bool writeValue(std::string& out, const T& value);

template <Record T>
struct RecordPlan {
    static constexpr std::size_t count = std::tuple_size_v<decltype(T::fields())>;
    using Writer = bool (*)(std::string&, const T&, bool&);
    std::array<std::string, count> quotedKeys;  // "key":
    std::array<std::size_t, count> order{};     // fields by key, as the document sorts them
    std::array<Writer, count> writers{};
    bool direct = true;  // false when two fields share a key: the document keeps the first
};

template <Record T>
const RecordPlan<T>& recordPlan();

template <Record T, std::size_t I>
bool writeField(std::string& out, const T& value, bool& first) {
    static constexpr auto fields = T::fields();
    const auto& member = value.*(std::get<I>(fields).member);
    if constexpr (marrowby::detail::IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
        if (!member) return true;
    }
    if (!first) out += ',';
    first = false;
    out += recordPlan<T>().quotedKeys[I];
    return writeValue(out, member);
}

template <Record T>
RecordPlan<T> makeRecordPlan() {
    RecordPlan<T> plan;
    const auto& keys = snakeKeys<T>();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((plan.writers[I] = &writeField<T, I>), ...);
    }
    (std::make_index_sequence<RecordPlan<T>::count>{});
    for (std::size_t i = 0; i < plan.count; ++i) {
        if (!appendString(plan.quotedKeys[i], keys[i])) plan.direct = false;
        plan.quotedKeys[i] += ':';
        plan.order[i] = i;
    }
    std::stable_sort(plan.order.begin(), plan.order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t i = 1; i < plan.count; ++i) {
        if (keys[plan.order[i - 1]] == keys[plan.order[i]]) plan.direct = false;
    }
    return plan;
}

template <Record T>
const RecordPlan<T>& recordPlan() {
    static const RecordPlan<T> plan = makeRecordPlan<T>();
    return plan;
}

template <class T>
bool writeValue(std::string& out, const T& value) {
    if constexpr (marrowby::detail::IsOptional<T>::value) {
        if (value) return writeValue(out, *value);
        out += "null";
        return true;
    } else if constexpr (Record<T>) {
        const auto& plan = recordPlan<T>();
        if (!plan.direct) return false;
        out += '{';
        bool first = true;
        for (const std::size_t i : plan.order) {
            if (!plan.writers[i](out, value, first)) return false;
        }
        out += '}';
        return true;
    } else if constexpr (marrowby::detail::IsVector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            if (!writeValue(out, element)) return false;
        }
        out += ']';
        return true;
    } else if constexpr (marrowby::detail::IsStringMap<T>::value) {
        // The document orders its keys with std::less; a map ordered otherwise goes through it.
        if constexpr (!std::is_same_v<typename T::key_compare, std::less<std::string>>) {
            return false;
        } else {
            out += '{';
            bool first = true;
            for (const auto& [key, element] : value) {
                if (!first) out += ',';
                first = false;
                if (!appendString(out, key)) return false;
                out += ':';
                if (!writeValue(out, element)) return false;
            }
            out += '}';
            return true;
        }
    } else if constexpr (RawEnum<T>) {
        return appendString(out, rawValue(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return appendString(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
        return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        appendInteger(out, value);
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        return appendDouble(out, value);
    } else if constexpr (std::is_same_v<T, Date>) {
        return appendDate(out, value);
    } else {
        static_assert(sizeof(T) == 0, "no JSON coding for this type");
    }
}

// Direct writing into a per-thread buffer; false when the document coder must run.
template <class T>
bool writeDirect(const T& value, std::string& text) {
    thread_local std::string buffer;
    buffer.clear();
    const bool written = writeValue(buffer, value);
    if (written) text.assign(buffer);
    // One large answer should not pin its buffer for the thread's life.
    if (buffer.capacity() > (std::size_t{1} << 20)) std::string().swap(buffer);
    return written;
}

// ---- Direct reader ---------------------------------------------------------------------------
// Decodes without building the document. It takes only input that the document decoder reads to
// the same value; on anything else (an error, an escape it does not handle, a key met twice) it
// gives up with Unreadable, and the document decoder runs to decode or report.

struct Unreadable {};

class Reader {
public:
    Reader(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    [[nodiscard]] const char* at() const { return m_at; }
    [[nodiscard]] const char* end() const { return m_end; }
    // Skips white space; the next byte, or 0 at the end.
    char peek();
    void expect(char c);
    // After peek(): consumes `c` when it comes next.
    bool consume(char c);
    // True (and consumed) for null at the current position.
    bool null();
    bool boolean();
    // A string's content: a view into the text, or into `scratch` when it held escapes.
    std::string_view string(std::string& scratch);
    std::int64_t integer();
    double number();
    // Any value, checked as strictly as the document parser checks it.
    void skipValue();
    // Only white space left.
    void finish();

private:
    std::string_view numberToken();

    const char* m_at;
    const char* m_end;
    int m_depth = 0;
};

Date readDate(std::string_view text);

// Field names and the snake keys that read back to them, for matching keys without converting.
template <Record T>
struct ReadPlan {
    static constexpr std::size_t count = std::tuple_size_v<decltype(T::fields())>;
    std::array<std::string_view, count> names;
    std::array<std::string, count> snake;  // empty when it would not read back to the name
};

template <Record T>
const ReadPlan<T>& readPlan() {
    static const ReadPlan<T> plan = [] {
        ReadPlan<T> made;
        made.names = std::apply(
            [](const auto&... f) {
                return std::array<std::string_view, ReadPlan<T>::count>{f.name...};
            },
            T::fields());
        for (std::size_t i = 0; i < made.count; ++i) {
            const std::string& key = snakeKeys<T>()[i];
            if (key.find('_') != std::string::npos && camelCaseKey(key) == made.names[i]) {
                made.snake[i] = key;
            }
        }
        return made;
    }();
    return plan;
}

template <class T>
void readValue(Reader& reader, T& out);

template <Record T>
void readRecord(Reader& reader, T& record) {
    static constexpr auto fields = T::fields();
    const auto& plan = readPlan<T>();
    constexpr std::size_t count = ReadPlan<T>::count;
    // First where each field's value starts, then the fields in declaration order, as the
    // document decoder takes them (fallbacks see the fields before their own).
    std::array<const char*, count> found{};
    thread_local std::string keyScratch;
    thread_local std::string converted;
    reader.expect('{');
    if (!reader.consume('}')) {
        do {
            if (reader.peek() != '"') throw Unreadable{};
            const std::string_view key = reader.string(keyScratch);
            reader.expect(':');
            std::size_t match = count;
            for (std::size_t i = 0; i < count && match == count; ++i) {
                if (key == plan.names[i] || (!plan.snake[i].empty() && key == plan.snake[i])) {
                    match = i;
                }
            }
            if (match == count && key.find('_') != std::string_view::npos) {
                const std::string_view name = convertKey(key, converted);
                for (std::size_t i = 0; i < count && match == count; ++i) {
                    if (name == plan.names[i]) match = i;
                }
            }
            reader.peek();
            if (match < count) {
                // Two keys for one field: the document's rule picks one; let it.
                if (found[match] != nullptr) throw Unreadable{};
                found[match] = reader.at();
            }
            reader.skipValue();
        } while (reader.consume(','));
        reader.expect('}');
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                const auto& f = std::get<I>(fields);
                using Member = typename std::remove_cvref_t<decltype(f)>::Member;
                Reader value(found[I] != nullptr ? found[I] : reader.end(), reader.end());
                if (found[I] == nullptr || value.null()) {
                    if constexpr (std::remove_cvref_t<decltype(f)>::hasFallback) {
                        record.*(f.member) = f.fallback(std::as_const(record));
                    } else if constexpr (marrowby::detail::IsOptional<Member>::value) {
                        record.*(f.member) = std::nullopt;
                    } else {
                        throw Unreadable{};
                    }
                } else {
                    readValue(value, record.*(f.member));
                }
            }(),
            ...);
    }
    (std::make_index_sequence<count>{});
}

template <class T>
void readValue(Reader& reader, T& out) {
    if constexpr (marrowby::detail::IsOptional<T>::value) {
        if (reader.null()) {
            out = std::nullopt;
        } else {
            readValue(reader, out.emplace());
        }
    } else if constexpr (Record<T>) {
        readRecord(reader, out);
    } else if constexpr (marrowby::detail::IsVector<T>::value) {
        reader.expect('[');
        out.clear();
        if (reader.consume(']')) return;
        do {
            readValue(reader, out.emplace_back());
        } while (reader.consume(','));
        reader.expect(']');
    } else if constexpr (marrowby::detail::IsStringMap<T>::value) {
        thread_local std::string scratch;
        reader.expect('{');
        out.clear();
        if (reader.consume('}')) return;
        do {
            if (reader.peek() != '"') throw Unreadable{};
            auto [place, added] = out.try_emplace(std::string(reader.string(scratch)));
            // The document keeps the last of two equal keys; let it.
            if (!added) throw Unreadable{};
            reader.expect(':');
            readValue(reader, place->second);
        } while (reader.consume(','));
        reader.expect('}');
    } else if constexpr (RawEnum<T>) {
        thread_local std::string scratch;
        if (reader.peek() != '"') throw Unreadable{};
        const auto parsed = fromRawValue<T>(reader.string(scratch));
        if (!parsed) throw Unreadable{};
        out = *parsed;
    } else if constexpr (std::is_same_v<T, std::string>) {
        thread_local std::string scratch;
        if (reader.peek() != '"') throw Unreadable{};
        out.assign(reader.string(scratch));
    } else if constexpr (std::is_same_v<T, bool>) {
        out = reader.boolean();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        out = reader.integer();
    } else if constexpr (std::is_same_v<T, double>) {
        out = reader.number();
    } else if constexpr (std::is_same_v<T, Date>) {
        thread_local std::string scratch;
        if (reader.peek() != '"') throw Unreadable{};
        out = readDate(reader.string(scratch));
    } else {
        static_assert(sizeof(T) == 0, "no JSON coding for this type");
    }
}

// The direct reader over a whole text; nullopt when the document decoder must run.
template <class T>
std::optional<T> readDirect(std::string_view bytes) {
    try {
        Reader reader(bytes.data(), bytes.data() + bytes.size());
        std::optional<T> value(std::in_place);
        readValue(reader, *value);
        reader.finish();
        return value;
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

}  // namespace marrowby::JSON::detail

namespace marrowby::JSON {

template <class T>
T decode(std::string_view bytes) {
    if (auto value = detail::readDirect<T>(bytes)) return std::move(*value);
    return detail::decodeValue<T>(detail::parse(bytes), nullptr);
}

template <class T>
std::string encode(const T& value) {
    std::string text;
    if (detail::writeDirect(value, text)) return text;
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
