#include "MarrowbyCore/API/Backoff.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using testsupport::ManualClock;

constexpr double kTenYears = 10 * 365.25 * 24 * 60 * 60;

class BackoffTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Backoff backoff{clock};
};

TEST(BackoffBucket, ByPathPrefix) {
    struct Case {
        std::string_view path;
        std::string_view bucket;
    };
    const Case cases[] = {
        {"/v1/search", "search"},      {"/v1/search/suggest", "search"},
        {"/v1/searches", "search"},    {"/v1/cards/abc", "card"},
        {"/v1/printings/42", "card"},  {"/v1/valuation", "valuation"},
        {"/v1/me", "account"},         {"/v1/me/alerts", "account"},
        {"/v1/mexico", "account"},  // plain prefix, not a path segment
        {"/v1/auth/token", "auth"},    {"/v1/oauth/authorize", "auth"},
        {"/v1/oauthx", "auth"},        {"/v1/sets", "catalog"},
        {"/v1/", "catalog"},           {"", "catalog"},
        {"/V1/search", "catalog"},  // case matters
        {"/api/v1/search", "catalog"}, {"v1/search", "catalog"},
        {"/v1/sear", "catalog"},
    };
    for (const auto& [path, bucket] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Backoff::bucket(path), bucket);
    }
}

TEST(BackoffJitter, StaysInRangeAndVaries) {
    double low = 1;
    double high = -1;
    for (int i = 0; i < 10000; ++i) {
        const double jitter = Backoff::randomJitter();
        ASSERT_GE(jitter, 0.0);
        ASSERT_LE(jitter, 0.3);
        low = std::min(low, jitter);
        high = std::max(high, jitter);
    }
    // Ten thousand uniform draws all missing a 10% end of the range does not happen by chance.
    EXPECT_LT(low, 0.03);
    EXPECT_GT(high, 0.27);
}

TEST_F(BackoffTest, NeverPenalizedIsOpen) {
    EXPECT_EQ(backoff.remaining("search"), 0);
}

TEST_F(BackoffTest, PenaltyCountsDownAndThenLapses) {
    EXPECT_DOUBLE_EQ(backoff.penalize("search", 10, 0.3).delay, 13);
    EXPECT_DOUBLE_EQ(backoff.remaining("search"), 13);

    clock->advance(5500ms);
    EXPECT_DOUBLE_EQ(backoff.remaining("search"), 7.5);

    clock->advance(7500ms);
    EXPECT_EQ(backoff.remaining("search"), 0);
    clock->advance(1h);
    EXPECT_EQ(backoff.remaining("search"), 0);

    // A fresh penalty counts from now, not from the lapsed deadline.
    EXPECT_DOUBLE_EQ(backoff.penalize("search", 2, 0).delay, 2);
    EXPECT_DOUBLE_EQ(backoff.remaining("search"), 2);
}

TEST_F(BackoffTest, RetryAfterCountsAsAtLeastOneSecond) {
    struct Case {
        double retryAfter;
        double jitter;
        double delay;
    };
    const Case cases[] = {
        {0, 0, 1},     {-30, 0, 1},
        {0.25, 0, 1},  {std::nan(""), 0, 1},
        {0, 0.3, 1.3}, {-std::numeric_limits<double>::infinity(), 0.1, 1.1},
        {1.5, 0, 1.5},
    };
    for (const auto& [retryAfter, jitter, delay] : cases) {
        SCOPED_TRACE(testing::Message() << retryAfter << " with jitter " << jitter);
        Backoff fresh(clock);
        EXPECT_DOUBLE_EQ(fresh.penalize("card", retryAfter, jitter).delay, delay);
        EXPECT_DOUBLE_EQ(fresh.remaining("card"), delay);
    }
}

TEST_F(BackoffTest, ShorterPenaltyKeepsTheLaterDeadline) {
    backoff.penalize("valuation", 30, 0);
    clock->advance(1s);
    EXPECT_DOUBLE_EQ(backoff.penalize("valuation", 2, 0.1).delay, 2.2);
    EXPECT_DOUBLE_EQ(backoff.remaining("valuation"), 29);

    // A longer one does move it.
    EXPECT_DOUBLE_EQ(backoff.penalize("valuation", 40, 0).delay, 40);
    EXPECT_DOUBLE_EQ(backoff.remaining("valuation"), 40);
}

TEST_F(BackoffTest, BucketsAreIndependent) {
    backoff.penalize("search", 60, 0);
    backoff.penalize("auth", 5, 0);
    EXPECT_EQ(backoff.remaining("card"), 0);
    EXPECT_EQ(backoff.remaining("catalog"), 0);
    EXPECT_DOUBLE_EQ(backoff.remaining("auth"), 5);

    clock->advance(10s);
    EXPECT_EQ(backoff.remaining("auth"), 0);
    EXPECT_DOUBLE_EQ(backoff.remaining("search"), 50);
}

TEST_F(BackoffTest, WallClockChangesDoNotMatter) {
    backoff.penalize("account", 20, 0);
    clock->setWall(clock->wallNow() - 24h);
    EXPECT_DOUBLE_EQ(backoff.remaining("account"), 20);
    clock->setWall(clock->wallNow() + 48h);
    EXPECT_DOUBLE_EQ(backoff.remaining("account"), 20);
}

TEST_F(BackoffTest, HugeRetryAfterIsCappedAtTenYears) {
    const double cases[] = {
        9.2e18,
        static_cast<double>(std::numeric_limits<std::int64_t>::max()),
        1e300,
        std::numeric_limits<double>::infinity(),
    };
    for (const double retryAfter : cases) {
        SCOPED_TRACE(retryAfter);
        Backoff fresh(clock);
        EXPECT_DOUBLE_EQ(fresh.penalize("search", retryAfter, 0.3).delay, kTenYears);
        EXPECT_DOUBLE_EQ(fresh.remaining("search"), kTenYears);
        // Still counting down normally, not wrapped into the past.
        clock->advance(24h);
        EXPECT_DOUBLE_EQ(fresh.remaining("search"), kTenYears - 86400);
    }
}

TEST(BackoffSystemClock, RemainingIsJustUnderThePenalty) {
    Backoff backoff;
    EXPECT_DOUBLE_EQ(backoff.penalize("search", 10, 0.3).delay, 13);
    const double left = backoff.remaining("search");
    EXPECT_LE(left, 13);
    EXPECT_GT(left, 12);
}

TEST(BackoffSystemClock, SafeFromManyThreads) {
    Backoff backoff;
    const std::vector<std::string> buckets = {"search", "card", "valuation", "account"};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    const auto& bucket = buckets[(t + i) % buckets.size()];
                    backoff.penalize(bucket, i % 50, Backoff::randomJitter());
                    backoff.remaining(bucket);
                }
            });
        }
    }
    for (const auto& bucket : buckets) {
        SCOPED_TRACE(bucket);
        EXPECT_GT(backoff.remaining(bucket), 40);
        EXPECT_LE(backoff.remaining(bucket), 49 * 1.3);
    }
}

}  // namespace
}  // namespace marrowby
