#include "MarrowbyUI/Support/LocaleText.h"

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>

namespace marrowby {

namespace {

QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(std::string_view locale) {
    return icu::Locale(std::string(locale).c_str());
}

// Formatters are built once per locale; the components use them on the GUI thread only.
template <class Formatter>
using PerLocale = std::map<std::string, std::unique_ptr<Formatter>, std::less<>>;

const icu::RelativeDateTimeFormatter* relativeFormatter(std::string_view locale) {
    static PerLocale<icu::RelativeDateTimeFormatter> formatters;
    if (const auto it = formatters.find(locale); it != formatters.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        icuLocale(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) formatter.reset();
    return formatters.emplace(std::string(locale), std::move(formatter)).first->second.get();
}

const icu::SimpleDateFormat* monthDayFormatter(std::string_view locale) {
    static PerLocale<icu::SimpleDateFormat> formatters;
    if (const auto it = formatters.find(locale); it != formatters.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc = icuLocale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString pattern = generator->getBestPattern(u"MMMd", status);
        if (U_SUCCESS(status)) {
            formatter = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
            // The chart's days are UTC midnights: a local zone west of UTC would show the day
            // before.
            if (U_SUCCESS(status)) formatter->setTimeZone(*icu::TimeZone::getGMT());
            if (U_FAILURE(status)) formatter.reset();
        }
    }
    return formatters.emplace(std::string(locale), std::move(formatter)).first->second.get();
}

}  // namespace

std::string appLocale() {
    const QLocale locale;
    // An unconfigured POSIX locale formats "$ 24500.00" (a space, no grouping), which no desktop
    // user expects: read it as American English.
    if (locale.language() == QLocale::C) return "en_US";
    return locale.name().toStdString();
}

QString relativeTime(Date observed, Date now, std::string_view locale) {
    using namespace std::chrono;
    const double seconds = duration<double>(observed - now).count();
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
        {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    double offset = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Unit& u : units) {
        if (std::fabs(seconds) >= u.seconds) {
            offset = std::trunc(seconds / u.seconds);
            unit = u.unit;
            break;
        }
    }
    const icu::RelativeDateTimeFormatter* formatter = relativeFormatter(locale);
    if (!formatter) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The named form where the locale has one ("yesterday", "last week", "now").
    formatter->format(offset == 0 ? 0.0 : offset, unit, text, status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

QString monthDay(Date date, std::string_view locale) {
    const icu::SimpleDateFormat* formatter = monthDayFormatter(locale);
    if (!formatter) return {};
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(date.time_since_epoch().count()), text);
    return toQString(text);
}

QString percentMagnitude(double fraction, std::string_view locale) {
    namespace number = icu::number;
    const double magnitude = std::fabs(fraction);
    const int digits = magnitude < 0.1 ? 1 : 0;
    // A kept formatter compiles itself after a few uses; a new one per call rebuilds the
    // locale's symbols every time, which grids of thousands of badges cannot afford.
    thread_local std::map<std::pair<std::string, int>, number::LocalizedNumberFormatter> kept;
    auto it = kept.find({std::string(locale), digits});
    if (it == kept.end()) {
        it = kept.emplace(std::pair{std::string(locale), digits},
                          number::NumberFormatter::withLocale(icuLocale(locale))
                              .unit(icu::NoUnit::percent())
                              .scale(number::Scale::powerOfTen(2))
                              .precision(number::Precision::fixedFraction(digits))
                              .roundingMode(UNUM_ROUND_HALFEVEN)
                              .sign(UNUM_SIGN_NEVER))
                 .first;
    }
    UErrorCode status = U_ZERO_ERROR;
    const number::FormattedNumber formatted = it->second.formatDouble(magnitude, status);
    const icu::UnicodeString text = formatted.toString(status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

}  // namespace marrowby
