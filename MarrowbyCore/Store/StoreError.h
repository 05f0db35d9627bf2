// The store's one error: the message SQLite gave for the failed call, and what kind of trouble
// it is as far as a user can act on it.
#pragma once

#include <exception>
#include <string>

struct sqlite3;

namespace marrowby {

class StoreError final : public std::exception {
public:
    // What stands between the user and the store.
    enum class Cause {
        other,
        damaged,  // the file is not a database, or its pages do not hold together
        access,   // the file or its folder may not be read or written
        space,    // the disk (or the user's quota) is full
    };

    explicit StoreError(std::string message, Cause cause = Cause::other, int sqliteCode = 0)
        : m_message(std::move(message)), m_cause(cause), m_sqliteCode(sqliteCode) {}

    // From a SQLite result code (extended codes too), its message and the errno of the system
    // call behind it (sqlite3_system_errno; 0 when none): SQLite reports a full disk met while it
    // syncs or grows its side files as an I/O error, and a refused file as one it cannot open.
    [[nodiscard]] static StoreError fromSqlite(int code, const char* message, int systemErrno = 0);
    // The error of the last failed call on a connection (its handle may be one whose open
    // failed).
    [[nodiscard]] static StoreError fromConnection(sqlite3* db, int code);
    // From an errno value met on the store's file or folder.
    [[nodiscard]] static Cause causeOfErrno(int code);

    // SQLite's text, "open failed", or "?" when SQLite gave none.
    [[nodiscard]] const std::string& message() const { return m_message; }
    [[nodiscard]] Cause cause() const { return m_cause; }
    // SQLite's extended result code, 0 when the error did not come from SQLite.
    [[nodiscard]] int sqliteCode() const { return m_sqliteCode; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
    Cause m_cause;
    int m_sqliteCode;
};

}  // namespace marrowby
