// Readable test failures for account errors: the code and the payload.
#pragma once

#include "MarrowbyCore/Accounts/AccountError.h"

#include <ostream>

namespace marrowby {

inline void PrintTo(const AccountError& error, std::ostream* os) {
    *os << error.code() << "(" << error.message();
    if (error.kind() == AccountError::Kind::server) {
        *os << ", " << error.status() << ", " << error.detail().value_or("<none>");
    }
    *os << ")";
}

}  // namespace marrowby
