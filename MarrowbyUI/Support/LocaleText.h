// The application's locale for ICU, and the few locale texts the components make beyond money.
#pragma once

#include "MarrowbyCore/JSON/Date.h"

#include <QString>

#include <string>
#include <string_view>

namespace marrowby {

// The ICU name of QLocale's default ("en_US", "de_DE"); the C locale reads as "en_US".
// Money, percentages, relative times and chart dates all use it, so they agree.
[[nodiscard]] std::string appLocale();

// `observed` relative to `now` in the long named style with the largest whole unit:
// "2 hours ago", "yesterday", "now", "in 3 days".
[[nodiscard]] QString relativeTime(Date observed, Date now, std::string_view locale);

// Abbreviated month and day ("Mar 5" in English) of the UTC calendar day of `date`.
[[nodiscard]] QString monthDay(Date date, std::string_view locale);

// The abbreviated date without the time ("Mar 5, 2024" in English) of the UTC calendar day of
// `date`: chart points are UTC days, whatever the local zone.
[[nodiscard]] QString abbreviatedDay(Date date, std::string_view locale);

// Abbreviated month and year ("Mar 2024" in English) of `date` in the local time zone.
[[nodiscard]] QString monthYear(Date date, std::string_view locale);

// A fraction as an unsigned percentage with the digits of MoneyFormat::percent (one below 10 %,
// none from there up), for spoken magnitudes.
[[nodiscard]] QString percentMagnitude(double fraction, std::string_view locale);

}  // namespace marrowby
