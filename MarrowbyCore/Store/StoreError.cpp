#include "MarrowbyCore/Store/StoreError.h"

#include <sqlite3.h>

#include <cerrno>

namespace marrowby {

StoreError StoreError::fromSqlite(int code, const char* message, int systemErrno) {
    Cause cause = Cause::other;
    const int primary = code & 0xff;
    switch (primary) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            cause = Cause::damaged;
            break;
        case SQLITE_FULL:
            cause = Cause::space;
            break;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            cause = Cause::access;
            break;
        default:
            break;
    }
    // The system's reason is only trusted for the codes SQLite gives a failed system call; for
    // others the errno may be left from an earlier call.
    if (systemErrno != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN)) {
        if (const Cause system = causeOfErrno(systemErrno); system != Cause::other) cause = system;
    }
    return StoreError(message != nullptr ? message : "?", cause, code);
}

StoreError StoreError::fromConnection(sqlite3* db, int code) {
    // Without a handle (out of memory at open) there is only the code.
    if (db == nullptr) return fromSqlite(code, sqlite3_errstr(code));
    return fromSqlite(code, sqlite3_errmsg(db), sqlite3_system_errno(db));
}

StoreError::Cause StoreError::causeOfErrno(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOTDIR:  // a file stands where a folder of the path should be
        case EEXIST:
            return Cause::access;
        case ENOSPC:
        case EDQUOT:
            return Cause::space;
        default:
            return Cause::other;
    }
}

}  // namespace marrowby
