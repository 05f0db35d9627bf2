// The rows of the market and currency pickers, shared by the settings window and the settings
// page, and the order of the currencies they offer.
#pragma once

#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyFeatures/AppModel/AppLocale.h"

#include <QString>

#include <string>
#include <vector>

namespace marrowby {

// "US market", "EU market", "Japan market".
[[nodiscard]] QString marketPickerLabel(Market market);

// The locale's long name of a currency code, or the code when the locale has none.
[[nodiscard]] QString currencyDisplayName(const std::string& code, const AppLocale& locale);

// "EUR · Euro": the code, a middle dot and the display name.
[[nodiscard]] QString currencyPickerLabel(const std::string& code, const AppLocale& locale);

// By display name in code-point order of the NFC forms (not by collation); stable.
[[nodiscard]] std::vector<std::string> sortCurrencyCodesByLocalizedName(
    std::vector<std::string> codes, const AppLocale& locale);

// The display-currency picker's codes: the locale's currency, USD and EUR where supported,
// then the other supported codes by name; the current choice first when it is none of them.
[[nodiscard]] std::vector<std::string> currencyOptions(const std::vector<std::string>& supported,
                                                       const std::string& current,
                                                       const AppLocale& locale);

}  // namespace marrowby
