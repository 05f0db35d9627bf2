// Rate-limit deadlines per bucket of paths, after 429 answers.
#pragma once

#include "MarrowbyCore/Support/Clock.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace marrowby {

class Backoff final {
public:
    explicit Backoff(std::shared_ptr<const Clock> clock = Clock::system());

    // "search", "card", "valuation", "account", "auth" or "catalog", by case-sensitive prefix of
    // the URL's whole path.
    static std::string_view bucket(std::string_view path);

    // A jitter fraction drawn uniformly from [0, 0.3], both ends possible, from the secure
    // random source.
    static double randomJitter();

    // Seconds until the bucket's deadline; 0 (and the entry erased) once it has passed.
    double remaining(std::string_view bucket);

    struct Penalty {
        double delay = 0;  // seconds
        // now + delay on the steady clock, exactly as stored when it moved the bucket's deadline.
        std::chrono::steady_clock::time_point deadline;
    };

    // delay = (1 + jitter) × max(retryAfter, 1); moves the deadline to now + delay unless it is
    // already later. A repeat that waits until the returned deadline finds the bucket open
    // (unless a later penalty came in between).
    Penalty penalize(std::string_view bucket, double retryAfter, double jitter);

private:
    std::shared_ptr<const Clock> m_clock;
    std::mutex m_mutex;
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> m_until;
};

}  // namespace marrowby
