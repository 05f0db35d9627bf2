// The alerts page's rules without widgets: which content it shows and the texts of its rows.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace marrowby {

struct PriceAlert;

// The first that holds: signed out; a failure while nothing is listed (its message, or its
// cooldown); not loaded yet; the alerts; none.
enum class AlertsContent { signedOut, failure, cooldown, loading, alerts, empty };

[[nodiscard]] AlertsContent alertsContent(bool signedIn, const std::optional<LoadFailure>& failure,
                                          bool loaded, bool hasAlerts);

// "0 alerts", "1 alert"; none unless signed in and loaded.
[[nodiscard]] std::optional<QString> alertCountText(bool signedIn, bool loaded, std::size_t count);

// The card's name, else "Card 12" with a card id or "Card" without one.
[[nodiscard]] QString alertTitle(const PriceAlert& alert);
// The set name and the summary joined by " · "; the summary alone without a set name.
[[nodiscard]] QString alertDescription(const PriceAlert& alert, std::string_view locale);
// "fired yesterday".
[[nodiscard]] QString alertFiredText(Date firedAt, Date now, std::string_view locale);
// A firing time: medium date and short time, in the local zone.
[[nodiscard]] QString alertEventTime(Date firedAt, std::string_view locale);

// The page's fixed texts, with the service's web site host and the shell's key text.
[[nodiscard]] QString alertsSignedOutMessage(const QString& siteHost, const QString& alertKey);
[[nodiscard]] QString alertsHint(const QString& siteHost);
[[nodiscard]] QString noAlertsMessage(const QString& alertKey);

}  // namespace marrowby
