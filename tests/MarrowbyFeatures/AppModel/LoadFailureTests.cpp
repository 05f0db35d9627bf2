/*
 * Checks how an error becomes the failure a page shows. A rate limit turns into a cooldown with an
 * end time and a countdown, and other errors turn into a plain message: their own user text where
 * they have one, a generic line where they don't. The current time is passed in, so the tests
 * compare exact results without sleeping. The last test covers reporting, which passes the failure
 * through and logs cooldowns alone.
 */
#include "MarrowbyFeatures/AppModel/LoadFailure.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Accounts/AccountError.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "RecordingTelemetrySink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using testsupport::RecordingTelemetrySink;

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
// Well past the clock's zero, so that times a few seconds earlier are still positive.
const LoadFailure::SteadyTime kNow = LoadFailure::SteadyTime{} + 1000h;
constexpr std::string_view kGeneric = "Something went wrong. Try again in a moment.";
// The opening for waits below 600 seconds; from 600 on, the longer one that follows is used.
constexpr std::string_view kShort = "Too many requests right now. Try again in ";
constexpr std::string_view kLong =
    "Tesmira has had more requests from this network than it can answer for now. Try again in ";

// Zero and negative waits are raised to one second, so a rate limit is never already over when it
// is first shown.
TEST(LoadFailure, RateLimitedBecomesACooldownOfAtLeastOneSecond) {
    struct Row {
        std::int64_t given;
        std::int64_t seconds;
        std::chrono::seconds ahead;
        std::string message;
    };
    // Minutes are rounded up: 599 seconds is 9.98 minutes and reads as 10. At 600 the minutes read
    // the same but the opening changes. The largest value can't be added to a clock time without
    // overflow, so the end time is capped at longestWait.
    const std::vector<Row> rows{
        {std::numeric_limits<std::int64_t>::min(), 1, 1s, std::string(kShort) + "1 second."},
        {-3, 1, 1s, std::string(kShort) + "1 second."},
        {0, 1, 1s, std::string(kShort) + "1 second."},
        {1, 1, 1s, std::string(kShort) + "1 second."},
        {2, 2, 2s, std::string(kShort) + "2 seconds."},
        {30, 30, 30s, std::string(kShort) + "30 seconds."},
        {120, 120, 120s, std::string(kShort) + "about 2 minutes."},
        {599, 599, 599s, std::string(kShort) + "about 10 minutes."},
        {600, 600, 600s, std::string(kLong) + "about 10 minutes."},
        {7200, 7200, 7200s, std::string(kLong) + "about 2 hours."},
        // The countdown ends at the bound; the failure keeps the service's number.
        {kMax, kMax, LoadFailure::longestWait, std::string(kLong) + "about a day."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        const auto failure = LoadFailure::from(APIError::rateLimited(row.given), kNow);
        EXPECT_TRUE(failure.isCooldown());
        EXPECT_EQ(failure.seconds(), row.seconds);
        EXPECT_EQ(failure.until(), kNow + row.ahead);
        EXPECT_EQ(failure.message(), row.message);
        EXPECT_EQ(failure, LoadFailure::ofCooldown(kNow + row.ahead, row.seconds));
    }
}

TEST(LoadFailure, OtherErrorsBecomeTheirUserText) {
    struct Row {
        std::string label;
        std::exception_ptr error;
        std::string message;
    };
    const AccountError accountError = AccountError::cancelled();
    // Offline reads the same whether the API layer or the transport reports it. Details such as
    // "TLS alert" or "disk I/O error" are meant for developers and give way to the generic line,
    // as do a thrown int and a null pointer.
    const std::vector<Row> rows{
        {"http", std::make_exception_ptr(APIError::http(503, "Maintenance")),
         "Server error 503: Maintenance"},
        {"login",
         std::make_exception_ptr(APIError::loginRequired(LoginWall(LoginWall::Reason::account))),
         "Sign in to keep browsing."},
        {"api offline", std::make_exception_ptr(APIError::offline()),
         "You're offline. Showing what's saved on this device."},
        {"transport offline",
         std::make_exception_ptr(TransportError(TransportError::Kind::offline, 6, "no route")),
         "You're offline. Showing what's saved on this device."},
        {"account", std::make_exception_ptr(accountError), accountError.errorDescription()},
        {"transport cancelled",
         std::make_exception_ptr(TransportError(TransportError::Kind::cancelled, 42, "aborted")),
         std::string(kGeneric)},
        {"transport other",
         std::make_exception_ptr(TransportError(TransportError::Kind::other, 35, "TLS alert")),
         std::string(kGeneric)},
        {"store", std::make_exception_ptr(StoreError("disk I/O error")), std::string(kGeneric)},
        {"decode",
         std::make_exception_ptr(DecodeError(DecodeError::Kind::dataCorrupted, {}, "not JSON")),
         std::string(kGeneric)},
        {"runtime", std::make_exception_ptr(std::runtime_error("boom")), std::string(kGeneric)},
        {"not an exception", std::make_exception_ptr(17), std::string(kGeneric)},
        {"none", std::exception_ptr(), std::string(kGeneric)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto failure = LoadFailure::from(row.error, kNow);
        EXPECT_FALSE(failure.isCooldown());
        EXPECT_EQ(failure.message(), row.message);
        EXPECT_EQ(failure, LoadFailure::ofMessage(row.message));
        EXPECT_EQ(failure.seconds(), 0);
        // No value means that there is no countdown, unlike 0, which means one that has ended.
        EXPECT_EQ(failure.secondsLeft(kNow), std::nullopt);
    }
}

// Where no text is fit for users the result is empty, which leaves the choice of wording to the
// caller; LoadFailure::from puts the generic line there.
TEST(LoadFailure, UserFacingDescriptionIsAbsentForDeveloperTexts) {
    EXPECT_EQ(userFacingDescription(std::make_exception_ptr(StoreError("x"))), std::nullopt);
    EXPECT_EQ(userFacingDescription(std::make_exception_ptr(std::runtime_error("x"))),
              std::nullopt);
    EXPECT_EQ(userFacingDescription(std::exception_ptr()), std::nullopt);
    EXPECT_EQ(userFacingDescription(std::make_exception_ptr(APIError::rateLimited(5))),
              APIError::rateLimited(5).errorDescription());
}

TEST(LoadFailure, SecondsLeftRoundsUpAndNeverGoesNegative) {
    const auto failure = LoadFailure::ofCooldown(kNow, 10);
    // The cooldown ends at kNow, so a negative offset is time still to wait. 4.2 seconds left
    // shows as 5 and a single nanosecond as 1, so the countdown reaches 0 only when the wait is
    // really over.
    const std::vector<std::pair<std::chrono::nanoseconds, std::int64_t>> rows{
        {-4200ms, 5}, {-3s, 3}, {-1ms, 1}, {-1ns, 1}, {0s, 0}, {1ns, 0}, {2s, 0}, {-10s, 10},
    };
    for (const auto& [offset, left] : rows) {
        SCOPED_TRACE(offset.count());
        EXPECT_EQ(failure.secondsLeft(kNow + offset), left);
    }
}

TEST(LoadFailure, Equality) {
    EXPECT_NE(LoadFailure::ofCooldown(kNow, 5), LoadFailure::ofCooldown(kNow, 6));
    // The end time counts to the nanosecond, even where both would show the same number of
    // seconds.
    EXPECT_NE(LoadFailure::ofCooldown(kNow, 5), LoadFailure::ofCooldown(kNow + 1ns, 5));
    EXPECT_NE(LoadFailure::ofMessage("Oops"), LoadFailure::ofMessage("oops"));
    // A cooldown and a message are different kinds, so they differ even when the message is empty.
    EXPECT_NE(LoadFailure::ofCooldown(kNow, 5), LoadFailure::ofMessage(""));
}

TEST(LoadFailure, ReportedLogsOneEventForACooldownOnly) {
    const auto sink = RecordingTelemetrySink::install();
    const auto message = LoadFailure::ofMessage("Server error 500: x");
    // Returns the failure unchanged, so a caller can report it and store it in one expression.
    EXPECT_EQ(message.reported("card"), message);
    EXPECT_TRUE(sink->sent().empty());

    const auto cooldown = LoadFailure::from(APIError::rateLimited(600), kNow);
    EXPECT_EQ(cooldown.reported("sync"), cooldown);
    // The wait is logged as a word, not a number; 600 seconds is already "long". Comparing the
    // whole list also catches a second event.
    const std::vector<RecordingTelemetrySink::Sent> expected{
        {"cooldown_shown",
         {{"screen", TelemetryValue::string("sync")}, {"wait", TelemetryValue::string("long")}}},
    };
    EXPECT_EQ(sink->sent(), expected);
}

}  // namespace
}  // namespace marrowby
