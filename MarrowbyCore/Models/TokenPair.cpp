#include "MarrowbyCore/Models/TokenPair.h"

#include "MarrowbyCore/API/JWT.h"
#include "MarrowbyCore/JSON/Coding.h"

namespace marrowby {

std::string subjectClaim(const std::string& accessToken) {
    const auto claims = jwtPayload(accessToken);
    if (!claims) return {};
    const auto sub = claims->find("sub");
    if (sub == claims->end() || !sub->is_string()) return {};
    return sub->get<std::string>();
}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::TokenPair)
