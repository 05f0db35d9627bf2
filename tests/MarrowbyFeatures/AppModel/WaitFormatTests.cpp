/*
 * Pins four ways of writing a wait in seconds, through tables that sit on both sides of each
 * switch in wording. Negative input reads as zero in all of them, and the 64-bit limits must give
 * sensible text too. The forms differ in where they stop being exact: approx at one minute, the
 * others at ten.
 */
#include "MarrowbyFeatures/AppModel/WaitFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace marrowby {
namespace {

using Examples = std::vector<std::pair<std::int64_t, std::string>>;

// Rounding that adds to the seconds before dividing would overflow at this value, so the tables
// include it.
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// Takes a plain function pointer, so each formatter has to keep this exact signature. The trace
// names the seconds of a failing row.
void expectAll(std::string (*format)(std::int64_t), const Examples& examples) {
    for (const auto& [seconds, text] : examples) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(format(seconds), text);
    }
}

// Exact below 60, then rounded to the nearest unit with halves going up: 89 s is one minute, 90 s
// is two. Hours begin at 3000 s, where the minutes reach 50, and "about a day" begins at 81000 s,
// which is 22.5 hours.
TEST(WaitFormat, Approx) {
    expectAll(WaitFormat::approx,
              {
                  {kMin, "0 seconds"},      {-1, "0 seconds"},         {0, "0 seconds"},
                  {1, "1 second"},          {2, "2 seconds"},          {59, "59 seconds"},
                  {60, "about a minute"},   {89, "about a minute"},    {90, "about 2 minutes"},
                  {149, "about 2 minutes"}, {150, "about 3 minutes"},  {2999, "about 50 minutes"},
                  {3000, "about an hour"},  {5399, "about an hour"},   {5400, "about 2 hours"},
                  {9000, "about 3 hours"},  {80999, "about 22 hours"}, {81000, "about a day"},
                  {kMax, "about a day"},
              });
}

// Shows minutes and seconds up to 599, then whole minutes. Rounding comes before the split into
// hours: 3570 s is 59.5 minutes, becomes 60 and reads "1 h", never "60 min". The largest value
// leaves 1807 s after its whole hours, hence 30 min.
TEST(WaitFormat, Clock) {
    expectAll(WaitFormat::clock, {
                                     {kMin, "0:00"},
                                     {-30, "0:00"},
                                     {0, "0:00"},
                                     {5, "0:05"},
                                     {75, "1:15"},
                                     {599, "9:59"},
                                     {600, "10 min"},
                                     {629, "10 min"},
                                     {630, "11 min"},
                                     {3569, "59 min"},
                                     {3570, "1 h"},
                                     {3630, "1 h 1 min"},
                                     {5400, "1 h 30 min"},
                                     {7200, "2 h"},
                                     {kMax, "2562047788015215 h 30 min"},
                                 });
}

// Moves through three styles: bare seconds below 60, the clock form up to 599, and the approximate
// wording from 600 on, so 4000 s is "about an hour" here but not in the clock form.
TEST(WaitFormat, Label) {
    expectAll(WaitFormat::label, {
                                     {kMin, "0 s"},
                                     {-1, "0 s"},
                                     {0, "0 s"},
                                     {1, "1 s"},
                                     {45, "45 s"},
                                     {59, "59 s"},
                                     {60, "1:00"},
                                     {599, "9:59"},
                                     {600, "about 10 minutes"},
                                     {4000, "about an hour"},
                                     {kMax, "about a day"},
                                 });
}

// Follows the clock form's limits in words. Parts that are zero are left out and each unit has its
// own singular. From 600 s the seconds are rounded away: 7230 s is 120.5 minutes, becomes 121 and
// reads "2 hours 1 minute". Hours never turn into days, so 90000 s is "25 hours".
TEST(WaitFormat, Spoken) {
    expectAll(WaitFormat::spoken, {
                                      {kMin, "0 seconds"},
                                      {-1, "0 seconds"},
                                      {0, "0 seconds"},
                                      {1, "1 second"},
                                      {30, "30 seconds"},
                                      {60, "1 minute"},
                                      {61, "1 minute 1 second"},
                                      {75, "1 minute 15 seconds"},
                                      {120, "2 minutes"},
                                      {599, "9 minutes 59 seconds"},
                                      {600, "10 minutes"},
                                      {3600, "1 hour"},
                                      {3630, "1 hour 1 minute"},
                                      {3660, "1 hour 1 minute"},
                                      {5400, "1 hour 30 minutes"},
                                      {7230, "2 hours 1 minute"},
                                      {90000, "25 hours"},
                                      {kMax, "2562047788015215 hours 30 minutes"},
                                  });
}

}  // namespace
}  // namespace marrowby
