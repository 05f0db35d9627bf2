#include "MarrowbyCore/Store/StoreError.h"

#include <sqlite3.h>

#include <cerrno>

namespace marrowby {

StoreError StoreError::fromSqlite(int code, const char* message) {
    Cause cause = Cause::other;
    switch (code & 0xff) {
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
    return StoreError(message != nullptr ? message : "?", cause);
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
