/*
 * Turns a number of seconds into English wait texts of differing precision: approximate,
 * clock-like, short label and fully spelled out. Each function walks ascending thresholds and
 * returns at the first match, so the order of the tests matters. Negative waits read as zero.
 */
#include "MarrowbyFeatures/AppModel/WaitFormat.h"

#include <charconv>
#include <string_view>

namespace marrowby::WaitFormat {
namespace {

std::string digits(std::int64_t n) {
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, n);
    (void)error;  // 24 bytes hold every 64-bit value
    return std::string(buffer, end);
}

std::int64_t positive(std::int64_t seconds) {
    return seconds > 0 ? seconds : 0;
}

// n / unit to the nearest whole number, halves up, for n >= 0. Splitting first keeps values
// near the 64-bit limit from overflowing.
std::int64_t rounded(std::int64_t n, std::int64_t unit) {
    // For 90 seconds in minutes: 90 / 60 is 1, the rest 30 doubled reaches 60, so the result is 2.
    return n / unit + (n % unit * 2 >= unit ? 1 : 0);
}

// "1 minute", "2 minutes": the unit takes "s" unless the number is exactly 1.
std::string counted(std::int64_t n, std::string_view unit) {
    std::string out = digits(n);
    out += ' ';
    out += unit;
    if (n != 1) out += 's';
    return out;
}

}  // namespace

std::string approx(std::int64_t seconds) {
    if (seconds == 1) return "1 second";
    if (seconds <= 59) return digits(positive(seconds)) + " seconds";
    if (seconds <= 89) return "about a minute";
    // The limits sit where rounding changes the number: 90 is the first value to give 2 minutes
    // and 2999 still gives 50. Likewise 5400 gives 2 hours and 80999 gives 22, so neither branch
    // can produce a plural with 1.
    if (seconds <= 2999) return "about " + digits(rounded(seconds, 60)) + " minutes";
    if (seconds <= 5399) return "about an hour";
    if (seconds <= 80999) return "about " + digits(rounded(seconds, 3600)) + " hours";
    return "about a day";
}

std::string clock(std::int64_t seconds) {
    const std::int64_t s = positive(seconds);
    if (s <= 599) {
        const std::int64_t rest = s % 60;
        // The zero pads single-digit seconds: 65 gives "1:05".
        return digits(s / 60) + (rest < 10 ? ":0" : ":") + digits(rest);
    }
    // Rounded to minutes before hours are split off, so 3599 becomes 60 minutes and reads "1 h",
    // not "60 min".
    const std::int64_t minutes = rounded(s, 60);
    if (minutes < 60) return digits(minutes) + " min";
    if (minutes % 60 == 0) return digits(minutes / 60) + " h";
    return digits(minutes / 60) + " h " + digits(minutes % 60) + " min";
}

std::string label(std::int64_t seconds) {
    if (seconds <= 59) return digits(positive(seconds)) + " s";
    // From 60 to 599 this is the m:ss form, as in "1:00"; 600 goes on to approx() and reads "about
    // 10 minutes".
    if (seconds <= 599) return clock(seconds);
    return approx(seconds);
}

std::string spoken(std::int64_t seconds) {
    if (seconds <= 59) return counted(positive(seconds), "second");
    if (seconds <= 599) {
        const std::int64_t rest = seconds % 60;
        // Zero parts are left out: 120 gives "2 minutes", while 61 gives "1 minute 1 second".
        if (rest == 0) return counted(seconds / 60, "minute");
        return counted(seconds / 60, "minute") + " " + counted(rest, "second");
    }
    const std::int64_t minutes = rounded(seconds, 60);
    if (minutes < 60) return counted(minutes, "minute");
    const std::int64_t rest = minutes % 60;
    if (rest == 0) return counted(minutes / 60, "hour");
    return counted(minutes / 60, "hour") + " " + counted(rest, "minute");
}

}  // namespace marrowby::WaitFormat
