#include "MarrowbyCore/Store/SqliteStatement.h"

#include "MarrowbyCore/Store/StoreError.h"

#include <sqlite3.h>

#include <utility>

namespace marrowby {

SqliteStatement::~SqliteStatement() {
    if (m_statement != nullptr) sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        if (m_statement != nullptr) sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

void SqliteStatement::fail() const {
    // Copied at once: the next call on the connection replaces the message.
    sqlite3* db = sqlite3_db_handle(m_statement);
    throw StoreError::fromConnection(db, sqlite3_extended_errcode(db));
}

void SqliteStatement::check(int result) const {
    if (result != SQLITE_OK) fail();
}

void SqliteStatement::bind(int index, const SqliteValue& value) {
    switch (value.kind()) {
        case SqliteValue::Kind::null:
            return bindNull(index);
        case SqliteValue::Kind::text:
            return bindText(index, value.bytes());
        case SqliteValue::Kind::integer:
            return bindInteger(index, value.integerValue());
        case SqliteValue::Kind::real:
            return bindReal(index, value.realValue());
        case SqliteValue::Kind::boolean:
            return bindBoolean(index, value.booleanValue());
        case SqliteValue::Kind::blob:
            return bindBlob(index, value.bytes());
    }
}

void SqliteStatement::bindAll(std::span<const SqliteValue> values) {
    int index = 1;
    for (const auto& value : values) bind(index++, value);
}

void SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(m_statement, index));
}

void SqliteStatement::bindText(int index, std::string_view text) {
    // A null pointer would bind NULL; an empty text must stay a text.
    check(sqlite3_bind_text64(m_statement, index, text.data() != nullptr ? text.data() : "",
                              text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bindInteger(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_statement, index, value));
}

void SqliteStatement::bindReal(int index, double value) {
    check(sqlite3_bind_double(m_statement, index, value));
}

void SqliteStatement::bindBoolean(int index, bool value) {
    check(sqlite3_bind_int(m_statement, index, value ? 1 : 0));
}

void SqliteStatement::bindBlob(int index, std::string_view bytes) {
    // A null pointer binds NULL, so an empty blob gets a pointer to zero bytes.
    static const char none = 0;
    check(sqlite3_bind_blob64(m_statement, index, bytes.empty() ? &none : bytes.data(),
                              bytes.size(), SQLITE_TRANSIENT));
}

bool SqliteStatement::step() {
    if (m_statement == nullptr) return false;
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    fail();
}

void SqliteStatement::reset() {
    if (m_statement == nullptr) return;
    // The result repeats the last step's error, which that step already reported.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::string_view SqliteStatement::textView(int column) const {
    // Text first, then its byte count: the order SQLite documents for a stable answer.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    if (text == nullptr || size <= 0) return {};
    return {text, static_cast<std::size_t>(size)};
}

std::string SqliteStatement::blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    if (bytes == nullptr || size <= 0) return {};
    return {bytes, static_cast<std::size_t>(size)};
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(m_statement, column);
}

}  // namespace marrowby
