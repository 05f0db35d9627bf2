// Amounts in whole minor units, the minor-digit rule and the built-in currency lists.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/Market.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

struct Money {
    std::int64_t minor = 0;
    std::string currency;

    static constexpr auto fields() {
        return std::tuple{field("minor", &Money::minor), field("currency", &Money::currency)};
    }
    bool operator==(const Money&) const = default;
};

// One entry of the service's currency list.
struct CurrencyInfo {
    std::string code;
    std::int64_t minorUnits = 0;
    std::optional<std::string> rateDay;

    static constexpr auto fields() {
        return std::tuple{field("code", &CurrencyInfo::code),
                          field("minorUnits", &CurrencyInfo::minorUnits),
                          field("rateDay", &CurrencyInfo::rateDay)};
    }
    bool operator==(const CurrencyInfo&) const = default;
};

// Upper-cases ASCII letters only, whatever the process locale says.
std::string asciiUpper(std::string_view text);

// 0 for "JPY" and "KRW" (in any letter case), 2 for every other code.
int minorDigits(std::string_view currency);

namespace CostCurrencies {
// The currencies offered for the price paid for a holding, in picker order.
const std::vector<std::string>& all();
}  // namespace CostCurrencies

namespace Currencies {
// The built-in display currencies, alphabetical.
const std::vector<std::string>& all();

// The upper-cased code when `supported` holds it, else the market's default currency.
std::string resolve(std::optional<std::string_view> code, Market market,
                    const std::vector<std::string>& supported);
}  // namespace Currencies

}  // namespace marrowby
