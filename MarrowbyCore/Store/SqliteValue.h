// A value bound to a statement parameter. Built only through the named factories, so a
// `const char*` can never turn into a boolean by accident.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace marrowby {

class SqliteValue final {
public:
    enum class Kind { null, text, integer, real, boolean, blob };

    static SqliteValue null() { return SqliteValue(Kind::null, std::monostate{}); }
    static SqliteValue text(std::string value) { return SqliteValue(Kind::text, std::move(value)); }
    static SqliteValue integer(std::int64_t value) { return SqliteValue(Kind::integer, value); }
    static SqliteValue real(double value) { return SqliteValue(Kind::real, value); }
    static SqliteValue boolean(bool value) { return SqliteValue(Kind::boolean, value); }
    // Bytes stored as a blob; an empty buffer is an empty blob, not NULL.
    static SqliteValue blob(std::string bytes) { return SqliteValue(Kind::blob, std::move(bytes)); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The text or the blob bytes; empty for the other kinds.
    [[nodiscard]] const std::string& bytes() const;
    [[nodiscard]] std::int64_t integerValue() const { return std::get<std::int64_t>(m_value); }
    [[nodiscard]] double realValue() const { return std::get<double>(m_value); }
    [[nodiscard]] bool booleanValue() const { return std::get<bool>(m_value); }

private:
    using Storage = std::variant<std::monostate, std::string, std::int64_t, double, bool>;
    SqliteValue(Kind kind, Storage value) : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind;
    Storage m_value;
};

inline const std::string& SqliteValue::bytes() const {
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&m_value);
    return text != nullptr ? *text : empty;
}

}  // namespace marrowby
