// Price alerts of the signed-in account, new alerts and alert firings.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

struct PriceAlert {
    enum class Kind { below, above, pctMove };

    std::string id;
    std::int64_t printingId = 0;
    std::optional<std::int64_t> cardId;
    std::optional<std::string> cardName;
    std::optional<std::string> setName;
    Kind kind = Kind::below;
    std::string market;  // plain text: "US", "EU" or "JP"
    std::optional<std::string> condition;
    std::optional<Money> threshold;
    std::optional<double> pct;
    std::int64_t windowDays = 0;
    bool active = false;
    std::optional<Date> lastFiredAt;
    std::optional<Date> createdAt;

    static constexpr auto fields() {
        return std::tuple{
            field("id", &PriceAlert::id),
            field("printingId", &PriceAlert::printingId),
            field("cardId", &PriceAlert::cardId),
            field("cardName", &PriceAlert::cardName),
            field("setName", &PriceAlert::setName),
            field("kind", &PriceAlert::kind),
            field("market", &PriceAlert::market),
            field("condition", &PriceAlert::condition),
            field("threshold", &PriceAlert::threshold),
            field("pct", &PriceAlert::pct),
            field("windowDays", &PriceAlert::windowDays),
            field("active", &PriceAlert::active),
            field("lastFiredAt", &PriceAlert::lastFiredAt),
            field("createdAt", &PriceAlert::createdAt),
        };
    }
    bool operator==(const PriceAlert&) const = default;

    // One line for the alerts page, e.g. "Falls below $12.34 · NM · US", in the given locale.
    [[nodiscard]] std::string summary(std::string_view locale) const;
};

template <>
struct EnumTraits<PriceAlert::Kind> {
    static constexpr std::string_view name = "Kind";
    static constexpr std::array<std::pair<PriceAlert::Kind, std::string_view>, 3> cases{{
        {PriceAlert::Kind::below, "below"},
        {PriceAlert::Kind::above, "above"},
        {PriceAlert::Kind::pctMove, "pct_move"},
    }};
};

struct PriceAlertInput {
    std::int64_t printingId = 0;
    PriceAlert::Kind kind = PriceAlert::Kind::below;
    std::string market;
    std::optional<std::string> condition;
    std::optional<Money> threshold;
    std::optional<double> pct;
    std::int64_t windowDays = 0;
    bool active = false;

    static constexpr auto fields() {
        return std::tuple{
            field("printingId", &PriceAlertInput::printingId),
            field("kind", &PriceAlertInput::kind),
            field("market", &PriceAlertInput::market),
            field("condition", &PriceAlertInput::condition),
            field("threshold", &PriceAlertInput::threshold),
            field("pct", &PriceAlertInput::pct),
            field("windowDays", &PriceAlertInput::windowDays),
            field("active", &PriceAlertInput::active),
        };
    }
    bool operator==(const PriceAlertInput&) const = default;
};

struct AlertEvent {
    Date firedAt{};
    Money value;
    std::string message;

    static constexpr auto fields() {
        return std::tuple{field("firedAt", &AlertEvent::firedAt),
                          field("value", &AlertEvent::value),
                          field("message", &AlertEvent::message)};
    }
    bool operator==(const AlertEvent&) const = default;
};

}  // namespace marrowby
