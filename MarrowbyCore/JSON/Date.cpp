/*
 * Turns ISO date text into UTC instants in whole milliseconds, and back. Reading works by fixed
 * character positions: dayAt checks the calendar day, parseDateTime adds the clock time and takes
 * off the zone offset, and text that breaks the form gives an empty result instead of an
 * exception. Writing splits an instant into day and time of day and fills a fixed-width buffer.
 * Both directions keep to the years 0000 to 9999, so a date that was read can be written again.
 */
#include "MarrowbyCore/JSON/Date.h"

#include <cstdio>

namespace marrowby {
namespace {

using namespace std::chrono;

// Reads exactly `count` ASCII digits at `pos`; -1 when any is missing.
int digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Looks at the first ten characters and ignores what follows, so each caller must check the total
// length itself.
std::optional<sys_days> dayAt(std::string_view text) {
    const int y = digitsAt(text, 0, 4);
    const int m = digitsAt(text, 5, 2);
    const int d = digitsAt(text, 8, 2);
    // The digit checks come first: d is -1 unless the text has ten characters, so text[4] and
    // text[7] are read only when they exist.
    if (y < 0 || m < 0 || d < 0 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    // Digits alone allow days such as 2023-02-29; ok() refuses them before the conversion to
    // sys_days.
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd};
}

// "yyyy-MM-ddTHH:mm:ss", then an optional ".fff", then "Z" or "+HH:MM" / "-HH:MM".
std::optional<Date> parseDateTime(std::string_view text, bool withFraction) {
    // The shortest form is 19 characters plus "Z". This also keeps the fixed indexes and the
    // substr below in range.
    if (text.size() < 20) return std::nullopt;
    const auto day = dayAt(text);
    if (!day || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    const int h = digitsAt(text, 11, 2);
    const int mi = digitsAt(text, 14, 2);
    const int s = digitsAt(text, 17, 2);
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
    std::size_t pos = 19;
    int millis = 0;
    if (withFraction) {
        // 24 is 19 characters, the dot, three digits and at least a "Z".
        if (text.size() < 24 || text[19] != '.') return std::nullopt;
        millis = digitsAt(text, 20, 3);
        if (millis < 0) return std::nullopt;
        pos = 23;
    }
    const std::string_view zone = text.substr(pos);
    minutes offset{0};
    if (zone != "Z") {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
            return std::nullopt;
        }
        const int oh = digitsAt(zone, 1, 2);
        const int om = digitsAt(zone, 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
        offset = hours{oh} + minutes{om};
        if (zone[0] == '-') offset = -offset;
    }
    // Local time minus its offset is UTC: 09:30:28+02:00 becomes 07:30:28Z.
    const Date instant =
        Date{*day} + hours{h} + minutes{mi} + seconds{s} + milliseconds{millis} - offset;
    // An offset can carry the instant out of the years the writer knows; every date read must
    // be writable again.
    constexpr Date first{sys_days{year{0} / 1 / 1}};
    constexpr Date end{sys_days{year{10000} / 1 / 1}};
    // The end is exclusive, so 9999-12-31T23:59:59.999Z passes, while 0000-01-01T00:00:00+01:00
    // falls into the year before and is refused.
    if (instant < first || instant >= end) return std::nullopt;
    return instant;
}

}  // namespace

std::optional<Date> dateFromDay(std::string_view text) {
    if (text.size() != 10) return std::nullopt;
    const auto day = dayAt(text);
    if (!day) return std::nullopt;
    return Date{*day};
}

std::string dayString(Date date) {
    // Floor, not truncation: one millisecond before 1970 belongs to 1969-12-31.
    const year_month_day ymd{floor<days>(date)};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buffer;
}

std::optional<Date> parseISOFractional(std::string_view text) {
    return parseDateTime(text, true);
}

std::optional<Date> parseISOPlain(std::string_view text) {
    return parseDateTime(text, false);
}

std::optional<std::string> formatISOFractional(Date date) {
    char buffer[isoFractionalLength];
    if (!formatISOFractional(date, buffer)) return std::nullopt;
    // The buffer has no terminator, so the length must be passed.
    return std::string(buffer, sizeof buffer);
}

bool formatISOFractional(Date date, char* out) {
    const auto dayStart = floor<days>(date);
    const year_month_day ymd{dayStart};
    const int y = static_cast<int>(ymd.year());
    // Four digits are all the layout has room for, and a negative year would wrap in the unsigned
    // cast below.
    if (y < 0 || y > 9999) return false;
    // Since dayStart is a floor, the difference lies between zero and just under 24 hours, also
    // before 1970, so no part is negative.
    const hh_mm_ss<milliseconds> time{date - dayStart};
    // By hand: snprintf was a tenth of the cost of encoding a holding.
    const auto put = [&](std::size_t at, unsigned value, std::size_t width) {
        // Fills from the last digit to the first, which gives the leading zeros: 7 at width 3
        // becomes "007".
        for (std::size_t i = width; i-- > 0; value /= 10)
            out[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, static_cast<unsigned>(y), 4);
    out[4] = '-';
    put(5, static_cast<unsigned>(ymd.month()), 2);
    out[7] = '-';
    put(8, static_cast<unsigned>(ymd.day()), 2);
    out[10] = 'T';
    put(11, static_cast<unsigned>(time.hours().count()), 2);
    out[13] = ':';
    put(14, static_cast<unsigned>(time.minutes().count()), 2);
    out[16] = ':';
    put(17, static_cast<unsigned>(time.seconds().count()), 2);
    out[19] = '.';
    put(20, static_cast<unsigned>(time.subseconds().count()), 3);
    out[23] = 'Z';
    return true;
}

}  // namespace marrowby
