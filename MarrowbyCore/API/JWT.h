// Reading the claims of a JSON Web Token without checking its signature.
#pragma once

#include "MarrowbyCore/JSON/Date.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace marrowby {

// The payload object of a "header.payload.signature" token; absent when the token has any other
// shape or the payload is not a Base64URL-coded JSON object.
std::optional<nlohmann::json> jwtPayload(std::string_view token);

// The "exp" claim as an instant (fractions kept to the millisecond, out-of-range values clamped
// to the sentinels); distantPast when it cannot be read. Empty pieces between dots are ignored
// here, unlike in jwtPayload.
Date jwtExpiry(std::string_view token);

}  // namespace marrowby
