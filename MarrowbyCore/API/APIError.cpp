#include "MarrowbyCore/API/APIError.h"

#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <limits>
#include <memory>

namespace marrowby {
namespace {

std::string describe(APIError::Kind kind, std::int64_t number, const std::string& text) {
    switch (kind) {
        case APIError::Kind::http:
            return "Server error " + std::to_string(number) + ": " +
                   Unicode::firstCharacters(text, 120);
        case APIError::Kind::decoding:
            return "Unexpected response (" + text + ")";
        case APIError::Kind::loginRequired:
            return "Sign in to keep browsing.";
        case APIError::Kind::rateLimited:
            return "Too many requests. Try again in " + std::to_string(number) + " s.";
        case APIError::Kind::offline:
            return "You're offline. Showing what's saved on this device.";
    }
    return {};
}

// An optional sign and digits only, within 64 bits.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

APIError::APIError(Kind kind, std::int64_t number, std::string text, std::optional<LoginWall> wall)
    : m_kind(kind),
      m_number(number),
      m_text(std::move(text)),
      m_wall(std::move(wall)),
      m_description(describe(m_kind, m_number, m_text)) {}

APIError APIError::http(std::int64_t status, std::string body) {
    return APIError(Kind::http, status, std::move(body), std::nullopt);
}

APIError APIError::decoding(std::string text) {
    return APIError(Kind::decoding, 0, std::move(text), std::nullopt);
}

APIError APIError::loginRequired(LoginWall wall) {
    return APIError(Kind::loginRequired, 0, {}, std::move(wall));
}

APIError APIError::rateLimited(std::int64_t seconds) {
    return APIError(Kind::rateLimited, seconds, {}, std::nullopt);
}

APIError APIError::offline() {
    return APIError(Kind::offline, 0, {}, std::nullopt);
}

std::optional<std::int64_t> APIError::rateLimitSeconds() const {
    if (m_kind != Kind::rateLimited) return std::nullopt;
    return m_number;
}

APIError APIError::fromAnswer(std::int64_t status, std::string_view body,
                              const HttpResponse* response) {
    if (status == 403) {
        if (const auto error = ServerError::decode(body);
            error && error->error == "login_required") {
            return loginRequired(LoginWall(*error));
        }
    } else if (status == 429) {
        std::optional<std::int64_t> seconds;
        if (response != nullptr) {
            if (const auto header = response->header("Retry-After"); header && !header->empty()) {
                seconds = parseSeconds(*header);
            }
        }
        if (!seconds) {
            if (const auto error = ServerError::decode(body)) seconds = error->retryAfter;
        }
        return rateLimited(std::max<std::int64_t>(seconds.value_or(5), 1));
    }
    return http(status, Unicode::repair(body));
}

}  // namespace marrowby
