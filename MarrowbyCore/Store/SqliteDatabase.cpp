#include "MarrowbyCore/Store/SqliteDatabase.h"

#include "MarrowbyCore/HTTP/URL.h"
#include "MarrowbyCore/Store/StoreError.h"

#include <sqlite3.h>

#include <climits>
#include <string>
#include <utility>

namespace marrowby {

namespace {

// Another process holding the file's lock for a moment (a second copy starting, the sqlite3
// tool) is waited out rather than reported.
constexpr int kBusyTimeoutMs = 5000;

// The file as a URI whose -shm, when there, is only read: a reader that finds the index stale
// rebuilds it in its own memory instead of in the file.
std::string readOnlyUri(const std::filesystem::path& path) {
    std::string uri =
        "file:" + URLs::percentEncode(std::filesystem::absolute(path).string(),
                                      [](char32_t c) { return URLs::isUnreserved(c) || c == '/'; });
    std::error_code error;
    if (std::filesystem::exists(path.string() + "-shm", error)) uri += "?readonly_shm=1";
    return uri;
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path, Mode mode) {
    sqlite3* db = nullptr;
    const int result =
        mode == Mode::readOnly
            ? sqlite3_open_v2(readOnlyUri(path).c_str(), &db,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                              nullptr)
            : sqlite3_open_v2(path.c_str(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                              nullptr);
    if (result != SQLITE_OK) {
        // A failed open can still hand back a handle that must be closed.
        const StoreError error("open failed", StoreError::fromConnection(db, result).cause());
        sqlite3_close(db);
        throw error;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

SqliteDatabase::~SqliteDatabase() {
    if (m_db != nullptr) sqlite3_close(m_db);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        if (m_db != nullptr) sqlite3_close(m_db);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) throw StoreError("string or blob too big");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        throw StoreError::fromConnection(m_db, sqlite3_extended_errcode(m_db));
    }
    return SqliteStatement(statement);
}

void SqliteDatabase::run(std::string_view sql, std::span<const SqliteValue> bindings,
                         const RowCallback& row) {
    SqliteStatement statement = prepare(sql);
    if (!statement.valid()) return;
    statement.bindAll(bindings);
    while (statement.step()) {
        if (row) row(statement);
    }
}

void SqliteDatabase::runScript(const std::string& sql) {
    char* message = nullptr;
    if (const int result = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
        result != SQLITE_OK) {
        const StoreError error = StoreError::fromSqlite(
            sqlite3_extended_errcode(m_db), message != nullptr ? message : sqlite3_errmsg(m_db),
            sqlite3_system_errno(m_db));
        sqlite3_free(message);
        throw error;
    }
    sqlite3_free(message);
}

bool SqliteDatabase::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

std::int64_t SqliteDatabase::changes() const {
    return sqlite3_changes64(m_db);
}

void SqliteDatabase::close() {
    if (m_db != nullptr) sqlite3_close(std::exchange(m_db, nullptr));
}

void SqliteDatabase::setCheckpointOnClose(bool checkpoint) {
    if (m_db == nullptr) return;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
}

int SqliteDatabase::variableLimit() const {
    return sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

}  // namespace marrowby
