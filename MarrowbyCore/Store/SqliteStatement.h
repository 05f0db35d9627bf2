// One prepared statement: bound, stepped and read by column. Finalized by its destructor, so no
// path out of an operation (a throwing row callback included) leaves one behind.
#pragma once

#include "MarrowbyCore/Store/SqliteValue.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace marrowby {

class SqliteStatement final {
public:
    SqliteStatement() = default;
    // Takes ownership of a prepared statement (null for a text without a statement).
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqliteStatement();

    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False when the SQL text held no statement (only blanks or comments).
    [[nodiscard]] bool valid() const { return m_statement != nullptr; }

    // Parameters count from 1. A refused bind throws StoreError, so a value never silently
    // turns into NULL.
    void bind(int index, const SqliteValue& value);
    void bindAll(std::span<const SqliteValue> values);
    void bindNull(int index);
    // Bound with its byte length: an embedded NUL is kept.
    void bindText(int index, std::string_view text);
    void bindInteger(int index, std::int64_t value);
    void bindReal(int index, double value);
    void bindBoolean(int index, bool value);
    void bindBlob(int index, std::string_view bytes);

    // True while a row is ready, false once done; any other result throws StoreError with
    // SQLite's message.
    bool step();
    // Ready to run again with new bindings.
    void reset();

    // Columns count from 0. Texts and blobs are read with their byte count.
    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::string_view textView(int column) const;  // valid until the next step
    [[nodiscard]] std::string text(int column) const { return std::string(textView(column)); }
    [[nodiscard]] std::string blob(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] double real(int column) const;

private:
    [[noreturn]] void fail() const;
    void check(int result) const;

    sqlite3_stmt* m_statement = nullptr;
};

}  // namespace marrowby
