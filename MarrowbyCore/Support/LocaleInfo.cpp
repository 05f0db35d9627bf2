#include "MarrowbyCore/Support/LocaleInfo.h"

#include <unicode/locid.h>
#include <unicode/ucurr.h>

#include <string>

namespace marrowby {

LocaleInfo localeInfo(std::string_view localeName) {
    LocaleInfo info;
    const std::string name(localeName);
    const icu::Locale locale(name.c_str());
    if (locale.isBogus()) return info;
    if (const std::string region = locale.getCountry(); !region.empty()) info.region = region;
    // ICU would guess a currency from the language alone ("de" -> EUR); only a region says it.
    if (!info.region) return info;
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[4] = {};
    const int32_t length = ucurr_forLocale(name.c_str(), buffer, 4, &status);
    if (U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING && length == 3) {
        std::string code;
        for (int32_t i = 0; i < 3; ++i) {
            if (buffer[i] > 0x7F) return info;
            code.push_back(static_cast<char>(buffer[i]));
        }
        info.currency = code;
    }
    return info;
}

}  // namespace marrowby
