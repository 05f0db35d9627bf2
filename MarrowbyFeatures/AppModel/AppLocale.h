// The user's locale as the model reads it once at start: the ICU name that money and dates are
// formatted with, and the currency and region that choose the default market.
#pragma once

#include <optional>
#include <string>

namespace marrowby {

struct AppLocale {
    std::string name;                     // "en_US", "de_DE"
    std::optional<std::string> currency;  // "USD"
    std::optional<std::string> region;    // "US"

    // From QLocale's default through appLocale() (so tests that pin QLocale pin this too).
    [[nodiscard]] static AppLocale current();
    // The currency and region of an ICU locale name.
    [[nodiscard]] static AppLocale named(std::string name);

    bool operator==(const AppLocale&) const = default;
};

}  // namespace marrowby
