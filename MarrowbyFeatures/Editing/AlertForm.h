// The price alert sheet's form without widgets: the prefill, the typed amount and percentage,
// when it can be saved and the alert it sends.
#pragma once

#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Models/PriceAlert.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

class AlertForm {
public:
    using Kind = PriceAlert::Kind;

    static constexpr std::array<std::int64_t, 3> windows{1, 7, 30};
    static constexpr std::int64_t fixedWindowDays = 7;
    static constexpr double maxPercent = 1000;

    // `price` is fixed for the sheet's life; `market` follows the model.
    AlertForm(std::vector<PrintingChoice> printings, std::optional<Money> price,
              std::optional<std::int64_t> printingId, Market market);

    [[nodiscard]] const std::vector<PrintingChoice>& printings() const { return m_printings; }
    [[nodiscard]] const std::optional<Money>& price() const { return m_price; }

    // The price's currency, else the market's.
    [[nodiscard]] std::string currency() const;
    [[nodiscard]] std::optional<std::int64_t> threshold() const;
    [[nodiscard]] std::optional<double> percent() const;
    [[nodiscard]] bool canSave() const;
    // What the service is sent; meaningful only while canSave().
    [[nodiscard]] PriceAlertInput input() const;

    // Sets the kind; below and above overwrite the amount with the prefill when there is one.
    void choose(Kind newKind);

    // The minor units times 0.9 (below) or 1.1 (above), halves away from zero; none when the
    // product leaves the 64-bit range.
    [[nodiscard]] static std::optional<std::int64_t> prefill(std::int64_t minor, Kind kind);
    // "12,5" and "+12.5" read as 12.5; the whole text, no blanks.
    [[nodiscard]] static std::optional<double> readPercent(std::string_view text);
    // "1 day", "7 days".
    [[nodiscard]] static std::string windowTitle(std::int64_t days);

    // State, as the sheet's widgets edit it.
    std::int64_t printingId = 0;
    Kind kind = Kind::below;
    std::string amount;
    std::string pct = "10";
    std::int64_t window = 7;
    Condition condition = Condition::nm;
    Market market = Market::us;
    bool busy = false;
    std::optional<std::string> failure;

private:
    std::vector<PrintingChoice> m_printings;
    std::optional<Money> m_price;
};

}  // namespace marrowby
