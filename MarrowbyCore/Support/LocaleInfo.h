// What a locale name says about money and place: its currency and its region, as ICU knows them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

struct LocaleInfo {
    std::optional<std::string> currency;  // ISO 4217 code, upper case
    std::optional<std::string> region;    // ISO 3166 code, upper case

    bool operator==(const LocaleInfo&) const = default;
};

// "de_DE" gives EUR and DE; a name without a region ("de") gives neither.
[[nodiscard]] LocaleInfo localeInfo(std::string_view localeName);

}  // namespace marrowby
