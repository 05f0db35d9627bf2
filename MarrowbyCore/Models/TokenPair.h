// The signed-in user's tokens as the token endpoint answers them and the token stores keep them.
#pragma once

#include "MarrowbyCore/JSON/Record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marrowby {

// The "sub" claim of an access token when it is a string, else "".
std::string subjectClaim(const std::string& accessToken);

struct TokenPair {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;  // seconds, as the server stated it
    std::string userId;
    std::optional<std::string> scope;

    // Read in this order, so the first failing one is reported; the user id comes last because
    // its fallback reads the access token.
    static constexpr auto fields() {
        return std::tuple{
            field("accessToken", &TokenPair::accessToken,
                  [](const TokenPair&) { return std::string(); }),
            field("refreshToken", &TokenPair::refreshToken),
            field("expiresIn", &TokenPair::expiresIn,
                  [](const TokenPair&) { return std::int64_t{900}; }),
            field("scope", &TokenPair::scope),
            field("userId", &TokenPair::userId,
                  [](const TokenPair& pair) { return subjectClaim(pair.accessToken); }),
        };
    }
    bool operator==(const TokenPair&) const = default;
};

}  // namespace marrowby
