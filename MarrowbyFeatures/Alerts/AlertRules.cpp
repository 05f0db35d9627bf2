/*
 * Decides what the alerts page shows and words its texts, as free functions that keep no state.
 * AlertRow::render() uses the title, description and fired texts, and AlertRow::setHistory() the
 * event time. The locale and the present moment come in as arguments; the time zone of
 * alertEventTime() is ICU's default one.
 */
#include "MarrowbyFeatures/Alerts/AlertRules.h"

#include "MarrowbyCore/Models/PriceAlert.h"
#include "MarrowbyUI/Support/LocaleText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>
#include <string>

namespace marrowby {

AlertsContent alertsContent(bool signedIn, const std::optional<LoadFailure>& failure, bool loaded,
                            bool hasAlerts) {
    if (!signedIn) return AlertsContent::signedOut;
    // A failure gives way to alerts already listed: with a failure, loaded and hasAlerts all set,
    // the result is still the list.
    if (failure && !hasAlerts) {
        return failure->isCooldown() ? AlertsContent::cooldown : AlertsContent::failure;
    }
    if (!loaded) return AlertsContent::loading;
    if (hasAlerts) return AlertsContent::alerts;
    return AlertsContent::empty;
}

std::optional<QString> alertCountText(bool signedIn, bool loaded, std::size_t count) {
    // Before loading, a count of 0 would only mean "not known yet", so no text is given.
    if (!signedIn || !loaded) return std::nullopt;
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" alert") : QStringLiteral(" alerts"));
}

QString alertTitle(const PriceAlert& alert) {
    if (alert.cardName) return QString::fromStdString(*alert.cardName);
    if (alert.cardId) return QStringLiteral("Card ") + QString::number(*alert.cardId);
    return QStringLiteral("Card");
}

QString alertDescription(const PriceAlert& alert, std::string_view locale) {
    // The summary is worded by the alert itself for the given locale; only the set name is put
    // before it here.
    const QString summary = QString::fromStdString(alert.summary(locale));
    if (!alert.setName) return summary;
    return QString::fromStdString(*alert.setName) + QStringLiteral(" \u00B7 ") + summary;
}

QString alertFiredText(Date firedAt, Date now, std::string_view locale) {
    return QStringLiteral("fired ") + relativeTime(firedAt, now, locale);
}

QString alertEventTime(Date firedAt, std::string_view locale) {
    // ICU wants a null-terminated name, which a string_view doesn't promise, hence the copy.
    const icu::Locale loc(std::string(locale).c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, loc));
    if (!format) return {};
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, the unit Date holds, so the number passes over
    // unscaled.
    format->format(static_cast<UDate>(firedAt.time_since_epoch().count()), text);
    // Both sides are UTF-16, so the units are copied as they are. The length is passed because
    // ICU's buffer needn't end in a null, and the copy outlives the local string.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString alertsSignedOutMessage(const QString& siteHost, const QString& alertKey) {
    return QStringLiteral("Price alerts are checked on ") + siteHost +
           QStringLiteral(
               " after every price update, so they belong to your Tesmira account. Sign in "
               "(it's free), then set an alert from any card page with Price Alert (") +
           alertKey + QStringLiteral(").");
}

QString alertsHint(const QString& siteHost) {
    return QStringLiteral(
               "Fired alerts show here. To hear about them the moment they happen, turn on "
               "browser notifications at ") +
           siteHost + QStringLiteral(" \u203A Collection \u203A Alerts.");
}

QString noAlertsMessage(const QString& alertKey) {
    return QStringLiteral("Open a card and choose Price Alert (") + alertKey +
           QStringLiteral(
               "): falls below a price, rises above one, or moves by a percentage within 1, 7 "
               "or 30 days.");
}

}  // namespace marrowby
