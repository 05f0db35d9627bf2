/*
 * Holds the state of a price alert being edited and turns it into the request to send. The fields
 * keep the typed texts as they are; threshold() and percent() parse them on demand, canSave()
 * judges the parsed values and input() packs them. choose() switches the kind and may refill the
 * amount from the current price.
 */
#include "MarrowbyFeatures/Editing/AlertForm.h"

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Store/CollectionCSV.h"

#include <charconv>
#include <cmath>

namespace marrowby {

AlertForm::AlertForm(std::vector<PrintingChoice> printings, std::optional<Money> price,
                     std::optional<std::int64_t> chosen, Market marketNow)
    : market(marketNow), m_printings(std::move(printings)), m_price(std::move(price)) {
    // A given id is taken without looking for it in the list. With neither an id nor a printing,
    // printingId stays 0 and canSave() refuses.
    if (chosen) {
        printingId = *chosen;
    } else if (!m_printings.empty()) {
        printingId = m_printings.front().id;
    }
    // Going through choose() also prefills the amount, so it must come after m_price is set.
    choose(Kind::below);
}

std::string AlertForm::currency() const {
    return m_price ? m_price->currency : std::string(defaultCurrency(market));
}

std::optional<std::int64_t> AlertForm::threshold() const {
    return CollectionCSV::parseAmount(amount, currency());
}

std::optional<double> AlertForm::percent() const {
    return readPercent(pct);
}

bool AlertForm::canSave() const {
    if (printingId <= 0) return false;
    if (kind == Kind::pctMove) {
        const std::optional<double> value = percent();
        // from_chars() also reads "inf" and "nan"; both fail this range test.
        return value && *value > 0 && *value <= maxPercent;
    }
    const std::optional<std::int64_t> minor = threshold();
    return minor && *minor > 0;
}

PriceAlertInput AlertForm::input() const {
    PriceAlertInput input;
    input.printingId = printingId;
    input.kind = kind;
    input.market = std::string(rawValue(market));
    input.condition = std::string(rawValue(condition));
    if (kind == Kind::pctMove) {
        input.pct = percent();
        input.windowDays = window;
    } else {
        // The 0 stands in only for an amount that does not parse, which canSave() has already
        // refused.
        input.threshold = Money{threshold().value_or(0), currency()};
        input.windowDays = fixedWindowDays;
    }
    input.active = true;
    return input;
}

void AlertForm::choose(Kind newKind) {
    kind = newKind;
    if (!m_price || kind == Kind::pctMove) return;
    // Without a prefill the amount keeps its earlier text.
    if (const std::optional<std::int64_t> minor = prefill(m_price->minor, kind)) {
        amount = CollectionCSV::amountText(*minor, m_price->currency);
    }
}

std::optional<std::int64_t> AlertForm::prefill(std::int64_t minor, Kind kind) {
    if (kind == Kind::pctMove) return std::nullopt;
    // 1999 minor units give 1799.1, so 1799, for below, and 2198.9, so 2199, for above.
    const double product = static_cast<double>(minor) * (kind == Kind::below ? 0.9 : 1.1);
    // 2^63 is exact in a double; llround of anything at or past it is undefined.
    constexpr double bound = 9223372036854775808.0;
    if (!(product > -bound && product < bound)) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(product));
}

std::optional<double> AlertForm::readPercent(std::string_view text) {
    std::string normal(text);
    for (char& c : normal) {
        // A comma counts as a decimal mark, not as grouping: "1,234.5" becomes "1.234.5" and is
        // refused below.
        if (c == ',') c = '.';
    }
    std::string_view rest = normal;
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // from_chars() takes a minus but no plus, so one plus is stripped above and any sign still
    // left is refused, as in "-5" or "+-5".
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // Stopping before the end means trailing characters, so "12%" is refused instead of read as
    // 12.
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return value;
}

std::string AlertForm::windowTitle(std::int64_t days) {
    return days == 1 ? std::string("1 day") : std::to_string(days) + " days";
}

}  // namespace marrowby
