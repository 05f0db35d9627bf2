// Instants in whole milliseconds and the text forms the service uses for them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

using Date = std::chrono::sys_time<std::chrono::milliseconds>;

// Finite sentinels for "unknown" and "never": safe to add or subtract minutes from.
inline constexpr Date distantPast{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};
inline constexpr Date distantFuture{std::chrono::sys_days{std::chrono::year{9999} / 12 / 31}};

// Cuts a finer time point down to whole milliseconds (floor, also before 1970).
template <class Duration>
constexpr Date toDate(std::chrono::sys_time<Duration> t) {
    return std::chrono::floor<std::chrono::milliseconds>(t);
}

// Midnight UTC of a strict "yyyy-MM-dd" day; absent for any other text or an impossible day.
std::optional<Date> dateFromDay(std::string_view day);

// The UTC calendar day of an instant as "yyyy-MM-dd".
std::string dayString(Date date);

// RFC 3339 date-time with exactly three fraction digits ("2026-12-15T09:30:28.123+02:00").
std::optional<Date> parseISOFractional(std::string_view text);

// RFC 3339 date-time without a fraction ("2026-12-15T09:30:28Z").
std::optional<Date> parseISOPlain(std::string_view text);

// UTC, exactly three fraction digits and "Z"; absent outside the years 0000 to 9999.
std::optional<std::string> formatISOFractional(Date date);

// The same text into `out` (isoFractionalLength characters, no terminator); false outside the
// years 0000 to 9999.
inline constexpr std::size_t isoFractionalLength = 24;
bool formatISOFractional(Date date, char* out);

}  // namespace marrowby
