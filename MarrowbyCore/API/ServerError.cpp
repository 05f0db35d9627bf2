#include "MarrowbyCore/API/ServerError.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Support/Uuid.h"

namespace marrowby {

std::optional<ServerError> ServerError::decode(std::string_view body) {
    try {
        return JSON::decode<ServerError>(body);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

LoginWall::LoginWall(const ServerError& error) : LoginWall(Reason::account, error.kind) {}

LoginWall::LoginWall(Reason reason, std::optional<std::string> kind)
    : id(Uuid::random()), reason(reason), kind(std::move(kind)) {}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::ServerError)
