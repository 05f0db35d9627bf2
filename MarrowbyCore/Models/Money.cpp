#include "MarrowbyCore/Models/Money.h"

#include <algorithm>

namespace marrowby {

std::string asciiUpper(std::string_view text) {
    std::string upper(text);
    // Not std::toupper: under a Turkish locale "i" would become a dotted capital.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

int minorDigits(std::string_view currency) {
    if (currency.size() != 3) return 2;
    const std::string upper = asciiUpper(currency);
    return upper == "JPY" || upper == "KRW" ? 0 : 2;
}

namespace CostCurrencies {

const std::vector<std::string>& all() {
    static const std::vector<std::string> codes{"USD", "EUR", "GBP", "JPY", "CAD", "AUD",
                                                "CHF", "SEK", "NOK", "DKK", "PLN", "TRY"};
    return codes;
}

}  // namespace CostCurrencies

namespace Currencies {

const std::vector<std::string>& all() {
    static const std::vector<std::string> codes{
        "AUD", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR", "GBP", "HKD",
        "HUF", "IDR", "ILS", "INR", "ISK", "JPY", "KRW", "MXN", "MYR", "NOK",
        "NZD", "PHP", "PLN", "RON", "SEK", "SGD", "THB", "TRY", "USD", "ZAR"};
    return codes;
}

std::string resolve(std::optional<std::string_view> code, Market market,
                    const std::vector<std::string>& supported) {
    if (code) {
        std::string upper = asciiUpper(*code);
        if (std::find(supported.begin(), supported.end(), upper) != supported.end()) return upper;
    }
    // The market's own currency wins even when the list lacks it: there is always something to
    // show.
    return std::string(defaultCurrency(market));
}

}  // namespace Currencies

}  // namespace marrowby
