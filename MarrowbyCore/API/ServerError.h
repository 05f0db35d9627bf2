// The service's JSON error body, and the login wall it can demand.
#pragma once

#include "MarrowbyCore/JSON/Record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

struct ServerError {
    std::string error;
    std::optional<std::string> reason;
    std::optional<std::string> kind;
    std::optional<std::int64_t> retryAfter;

    static constexpr auto fields() {
        return std::tuple{field("error", &ServerError::error),
                          field("reason", &ServerError::reason),
                          field("kind", &ServerError::kind, AbsentOnMismatch{}),
                          field("retryAfter", &ServerError::retryAfter)};
    }
    bool operator==(const ServerError&) const = default;

    // The body as a ServerError, or nothing when it does not decode as one.
    static std::optional<ServerError> decode(std::string_view body);
};

struct LoginWall {
    enum class Reason { account };

    std::string id;  // a new random UUID for every wall
    Reason reason = Reason::account;
    std::optional<std::string> kind;

    // A new wall for an error body that asks the user to sign in.
    explicit LoginWall(const ServerError& error);
    explicit LoginWall(Reason reason, std::optional<std::string> kind = std::nullopt);

    bool operator==(const LoginWall&) const = default;
};

template <>
struct EnumTraits<LoginWall::Reason> {
    static constexpr std::string_view name = "Reason";
    static constexpr std::array<std::pair<LoginWall::Reason, std::string_view>, 1> cases{{
        {LoginWall::Reason::account, "account"},
    }};
};

}  // namespace marrowby
