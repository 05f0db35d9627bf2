// The one JSON decoder and encoder every record passes through, and their key and date rules.
#pragma once

#include "MarrowbyCore/JSON/Date.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

// One step of a coding path: a field name, or an index into a list.
struct AnyKey {
    std::string stringValue;
    std::optional<std::int64_t> intValue;

    static AnyKey named(std::string name) { return {std::move(name), std::nullopt}; }
    static AnyKey index(std::int64_t i) { return {std::to_string(i), i}; }
    bool operator==(const AnyKey&) const = default;
};

// Why a JSON text could not become a record; distinct from every other error of the system.
class DecodeError final : public std::exception {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodeError(Kind kind, std::vector<AnyKey> codingPath, std::string debugDescription);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::vector<AnyKey>& codingPath() const { return m_codingPath; }
    [[nodiscard]] const std::string& debugDescription() const { return m_debugDescription; }
    // The path as "items[3].marketPrice"; empty at the top level.
    [[nodiscard]] std::string pathText() const;
    // A readable one-line description: kind, path and details.
    [[nodiscard]] const std::string& description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    Kind m_kind;
    std::vector<AnyKey> m_codingPath;
    std::string m_debugDescription;
    std::string m_description;
};

// A value that JSON cannot carry (NaN, infinity, text that is not UTF-8, a date out of range).
class EncodeError final : public std::exception {
public:
    explicit EncodeError(std::string description) : m_description(std::move(description)) {}
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    std::string m_description;
};

namespace JSON {

// Decoder key rule: split at "_" (empty pieces dropped), later pieces get their first letter
// upper-cased; an empty or underscore-only key stays as it is.
std::string camelCaseKey(std::string_view key);

// Encoder key rule: camel case to snake case, a run of capitals kept as one word.
std::string snakeCaseKey(std::string_view name);

// Cuts or pads a seconds fraction standing at position 19 or later to exactly three digits.
std::string normalizeFraction(std::string_view text);

// The decoder's date rule: normalise the fraction, then RFC 3339 with a fraction, without one,
// or a bare "yyyy-MM-dd" day (midnight UTC).
std::optional<Date> parseDate(std::string_view text);

// Documents from outside (the site, resource files) nest a few levels at most.
inline constexpr int maxDocumentDepth = 16;

// Whether the arrays and objects of a JSON text nest at most `maxDepth` deep. It only counts
// brackets outside strings, walking nothing: copying, dumping or comparing a parsed value
// recurses once per level, so a text must pass this before its value is built.
[[nodiscard]] bool nestsWithin(std::string_view bytes, int maxDepth = maxDocumentDepth);

// The value of a JSON text from outside; discarded (is_discarded()) when the text is not JSON
// or nests deeper than maxDocumentDepth.
[[nodiscard]] nlohmann::json parseDocument(std::string_view bytes);

// Decodes a record, a list or a map of records from UTF-8 JSON bytes; throws DecodeError.
template <class T>
T decode(std::string_view bytes);

// Compact UTF-8 JSON; absent optional fields are left out; throws EncodeError.
template <class T>
std::string encode(const T& value);

// The same coding to and from a JSON value, for bodies that embed records.
template <class T>
T fromJson(const nlohmann::json& value);
template <class T>
nlohmann::json toJson(const T& value);

}  // namespace JSON
}  // namespace marrowby
