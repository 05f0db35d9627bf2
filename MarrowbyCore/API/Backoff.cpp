#include "MarrowbyCore/API/Backoff.h"

#include "MarrowbyCore/Crypto/SecureRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace marrowby {

namespace {

using Seconds = std::chrono::duration<double>;

// A server asking for more is treated as "a very long time"; the cap keeps now + delay far
// inside the steady clock's range. penalize() returns the capped delay, so it always matches
// what remaining() will report.
constexpr double kMaxDelaySeconds = 10.0 * 365.25 * 24 * 60 * 60;

constexpr std::pair<std::string_view, std::string_view> kBuckets[] = {
    {"/v1/search", "search"},       {"/v1/cards", "card"}, {"/v1/printings", "card"},
    {"/v1/valuation", "valuation"}, {"/v1/me", "account"}, {"/v1/auth", "auth"},
    {"/v1/oauth", "auth"},
};

}  // namespace

Backoff::Backoff(std::shared_ptr<const Clock> clock) : m_clock(std::move(clock)) {}

std::string_view Backoff::bucket(std::string_view path) {
    for (const auto& [prefix, name] : kBuckets) {
        if (path.starts_with(prefix)) return name;
    }
    return "catalog";
}

double Backoff::randomJitter() {
    const auto bytes = secureRandomBytes(sizeof(std::uint32_t));
    std::uint32_t r = 0;
    for (const auto byte : bytes) r = (r << 8) | byte;
    // Dividing first makes the top draw exactly 1.0, so 0.3 itself is reachable and never
    // exceeded by rounding.
    return static_cast<double>(r) / std::numeric_limits<std::uint32_t>::max() * 0.3;
}

double Backoff::remaining(std::string_view bucket) {
    std::lock_guard lock(m_mutex);
    const auto it = m_until.find(bucket);
    if (it == m_until.end()) return 0;
    const double left = Seconds(it->second - m_clock->steadyNow()).count();
    if (left > 0) return left;
    m_until.erase(it);
    return 0;
}

Backoff::Penalty Backoff::penalize(std::string_view bucket, double retryAfter, double jitter) {
    const double base = std::isnan(retryAfter) ? 1.0 : std::max(retryAfter, 1.0);
    double delay = (1 + jitter) * base;
    // Whatever the inputs, the clock arithmetic below must see a finite, non-negative delay.
    if (std::isnan(delay)) delay = base;
    delay = std::clamp(delay, 0.0, kMaxDelaySeconds);

    std::lock_guard lock(m_mutex);
    const auto candidate = m_clock->steadyNow() +
                           std::chrono::round<std::chrono::steady_clock::duration>(Seconds(delay));
    const auto it = m_until.find(bucket);
    if (it == m_until.end()) {
        m_until.emplace(bucket, candidate);
    } else if (it->second < candidate) {
        it->second = candidate;
    }
    return {delay, candidate};
}

}  // namespace marrowby
