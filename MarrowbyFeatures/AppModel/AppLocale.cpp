/*
 * Fills an AppLocale from a locale name, looking up currency and region before the name itself is
 * moved into it.
 */
#include "MarrowbyFeatures/AppModel/AppLocale.h"

#include "MarrowbyCore/Support/LocaleInfo.h"
#include "MarrowbyUI/Support/LocaleText.h"

namespace marrowby {

AppLocale AppLocale::current() {
    return named(appLocale());
}

AppLocale AppLocale::named(std::string name) {
    LocaleInfo info = localeInfo(name);
    return AppLocale{std::move(name), std::move(info.currency), std::move(info.region)};
}

}  // namespace marrowby
