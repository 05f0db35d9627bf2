#include "MarrowbyCore/API/JWT.h"

#include "MarrowbyCore/Crypto/Base64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace marrowby {

namespace {

std::vector<std::string_view> split(std::string_view text, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return pieces;
}

std::optional<nlohmann::json> parseObject(const std::vector<std::uint8_t>& bytes) {
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

using Seconds = std::chrono::seconds;

constexpr std::int64_t kFirstSecond =
    std::chrono::duration_cast<Seconds>(distantPast.time_since_epoch()).count();
constexpr std::int64_t kLastSecond =
    std::chrono::duration_cast<Seconds>(distantFuture.time_since_epoch()).count();

// Both sentinels fall on whole seconds, so clamping the seconds alone is exact.
static_assert(Seconds{kFirstSecond} == distantPast.time_since_epoch());
static_assert(Seconds{kLastSecond} == distantFuture.time_since_epoch());

Date dateFromWholeSeconds(std::int64_t seconds) {
    if (seconds <= kFirstSecond) return distantPast;
    if (seconds >= kLastSecond) return distantFuture;
    return Date{Seconds{seconds}};
}

Date dateFromSeconds(double seconds) {
    // Compared as doubles first: converting a huge value to an integer is undefined.
    if (!(seconds > static_cast<double>(kFirstSecond))) return distantPast;
    if (seconds >= static_cast<double>(kLastSecond)) return distantFuture;
    const double whole = std::floor(seconds);
    // The cap guards against a fraction that rounds up to a whole second.
    const double fraction = seconds - whole;
    const auto millis = std::min<std::int64_t>(static_cast<std::int64_t>(fraction * 1000.0), 999);
    return Date{Seconds{static_cast<std::int64_t>(whole)}} + std::chrono::milliseconds{millis};
}

}  // namespace

std::optional<nlohmann::json> jwtPayload(std::string_view token) {
    const auto pieces = split(token, true);
    if (pieces.size() != 3) return std::nullopt;
    const auto bytes = Base64URL::decode(pieces[1]);
    if (!bytes) return std::nullopt;
    return parseObject(*bytes);
}

Date jwtExpiry(std::string_view token) {
    const auto pieces = split(token, false);
    if (pieces.size() != 3) return distantPast;
    std::string middle(pieces[1]);
    for (char& c : middle) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (middle.size() % 4 != 0) middle += '=';
    const auto bytes = Base64::decode(middle);
    if (!bytes) return distantPast;
    const auto payload = parseObject(*bytes);
    if (!payload) return distantPast;

    const auto exp = payload->find("exp");
    if (exp == payload->end()) return distantPast;
    if (exp->is_number_unsigned()) {
        const auto value = exp->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(kLastSecond)) return distantFuture;
        return dateFromWholeSeconds(static_cast<std::int64_t>(value));
    }
    if (exp->is_number_integer()) return dateFromWholeSeconds(exp->get<std::int64_t>());
    if (exp->is_number_float()) return dateFromSeconds(exp->get<double>());
    return distantPast;
}

}  // namespace marrowby
