// The one SQLite connection of a store: opened read-write (creating the file) or read-only, full
// mutex, waiting a few seconds for a lock another process holds; closed by its destructor. Not
// synchronised itself: its owner serialises every call.
#pragma once

#include "MarrowbyCore/Store/SqliteStatement.h"
#include "MarrowbyCore/Store/SqliteValue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;

namespace marrowby {

class SqliteDatabase final {
public:
    using RowCallback = std::function<void(const SqliteStatement&)>;

    enum class Mode {
        readWrite,  // creates a missing file
        // Reads an existing file and writes nothing to it: a hot journal is not rolled back
        // (SQLITE_READONLY_ROLLBACK), and an existing -shm is only read. SQLite still makes a
        // missing -wal and -shm of a WAL-mode file.
        readOnly,
    };

    // Closed: every call but close() and assignment fails.
    SqliteDatabase() = default;
    // Opens the file; throws StoreError("open failed").
    explicit SqliteDatabase(const std::filesystem::path& path, Mode mode = Mode::readWrite);
    ~SqliteDatabase();

    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Prepares the first statement of `sql` (the rest is ignored), binds `bindings` to
    // parameters 1, 2, ..., and steps it to the end, handing each row to `row`. Throws
    // StoreError with SQLite's message; rows handed out before a failure stay handed out.
    void run(std::string_view sql, std::span<const SqliteValue> bindings = {},
             const RowCallback& row = {});

    // Runs every statement of `sql`; throws StoreError with SQLite's message, or "?".
    void runScript(const std::string& sql);

    // The first statement of `sql`, for callers that reset and re-bind it per row.
    [[nodiscard]] SqliteStatement prepare(std::string_view sql);

    // True inside BEGIN ... COMMIT; false again once SQLite ended the transaction itself.
    [[nodiscard]] bool inTransaction() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] std::int64_t changes() const;
    // The most parameters one statement may have.
    [[nodiscard]] int variableLimit() const;
    [[nodiscard]] bool isOpen() const { return m_db != nullptr; }
    // Closes the connection now; later calls fail.
    void close();
    // Whether closing the connection copies a WAL database's log into its file (SQLite's
    // default). Off, closing leaves the file and its -wal as they are.
    void setCheckpointOnClose(bool checkpoint);

private:
    sqlite3* m_db = nullptr;
};

}  // namespace marrowby
