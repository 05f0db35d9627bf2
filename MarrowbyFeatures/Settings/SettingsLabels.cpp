/*
 * Makes the labels for the market and currency pickers and decides the order of the currency
 * codes. Names come from ICU through a cache shared by every caller, and both the row label and
 * the sort read them through it. currencyOptions puts the preferred codes first, passes the others
 * to the sort, then makes sure the current choice is in the list.
 */
#include "MarrowbyFeatures/Settings/SettingsLabels.h"

#include "MarrowbyCore/Support/Unicode.h"

#include <QCoreApplication>

#include <unicode/ucurr.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace marrowby {

QString marketPickerLabel(Market market) {
    switch (market) {
        case Market::us:
            return QStringLiteral("US market");
        case Market::eu:
            return QStringLiteral("EU market");
        case Market::jp:
            return QStringLiteral("Japan market");
    }
    // Reached only by a value that matches no case; with no default, compilers can warn when a new
    // market is left out of the switch.
    return {};
}

namespace {

QString icuCurrencyName(const std::string& code, const AppLocale& locale) {
    const QString fallback = QString::fromStdString(code);
    // ICU's currency codes have three letters. The test also keeps the three index reads below
    // within the string.
    if (code.size() != 3) return fallback;
    // Going through unsigned char avoids sign extension where char is signed: the byte 0xE9
    // becomes U+00E9, not U+FFE9. The last 0 ends the string for ICU.
    UChar iso[4] = {static_cast<UChar>(static_cast<unsigned char>(code[0])),
                    static_cast<UChar>(static_cast<unsigned char>(code[1])),
                    static_cast<UChar>(static_cast<unsigned char>(code[2])), 0};
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar* name =
        ucurr_getName(iso, locale.name.c_str(), UCURR_LONG_NAME, &isChoiceFormat, &length, &status);
    // ICU answers a code it has no name for with the code itself.
    if (U_FAILURE(status) || !name || length <= 0) return fallback;
    // Copies the characters. For a code without a name the pointer may lead back to the local
    // array `iso`, which ends with this call.
    return QString(reinterpret_cast<const QChar*>(name), length);
}

}  // namespace

QString currencyDisplayName(const std::string& code, const AppLocale& locale) {
    // Sorting the picker asks for every name on each redraw; ICU's lookup is the cost.
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, QString> names;
    // The locale is part of the key, so after a change of locale the names are looked up afresh
    // and those of the earlier locale stay cached.
    std::pair<std::string, std::string> key{locale.name, code};
    const std::lock_guard lock(mutex);
    const auto found = names.find(key);
    if (found != names.end()) return found->second;
    // Runs with the lock held, so two threads asking for the same name do not both look it up.
    QString name = icuCurrencyName(code, locale);
    names.emplace(std::move(key), name);
    return name;
}

QString currencyPickerLabel(const std::string& code, const AppLocale& locale) {
    // The two-argument arg() fills both places in one pass, so a percent sign in a name is never
    // taken for a placeholder.
    return QCoreApplication::translate("SettingsLabels", "%1 \u00B7 %2")
        .arg(QString::fromStdString(code), currencyDisplayName(code, locale));
}

std::vector<std::string> sortCurrencyCodesByLocalizedName(std::vector<std::string> codes,
                                                          const AppLocale& locale) {
    // UTF-8 bytes compare in code-point order; UTF-16 units would not past U+FFFF.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(codes.size());
    for (std::string& code : codes) {
        // std::move is only a cast here: the code is emptied inside emplace_back, after the name
        // has been looked up with it.
        keyed.emplace_back(Unicode::nfc(currencyDisplayName(code, locale).toStdString()),
                           std::move(code));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
    return sorted;
}

std::vector<std::string> currencyOptions(const std::vector<std::string>& supported,
                                         const std::string& current, const AppLocale& locale) {
    const auto contains = [](const std::vector<std::string>& list, const std::string& code) {
        return std::find(list.begin(), list.end(), code) != list.end();
    };
    // With EUR as the locale's currency this holds EUR, USD, EUR. If CHF, EUR, GBP and USD are
    // supported, the loop below keeps EUR and USD, dropping the second EUR, and CHF and GBP go on
    // to be sorted by name.
    std::vector<std::string> preferred;
    if (locale.currency) preferred.push_back(*locale.currency);
    preferred.emplace_back("USD");
    preferred.emplace_back("EUR");

    std::vector<std::string> options;
    for (const std::string& code : preferred) {
        if (contains(supported, code) && !contains(options, code)) options.push_back(code);
    }
    std::vector<std::string> rest;
    for (const std::string& code : supported) {
        if (!contains(options, code)) rest.push_back(code);
    }
    for (std::string& code : sortCurrencyCodesByLocalizedName(std::move(rest), locale)) {
        options.push_back(std::move(code));
    }
    // Gives the picker a row for the current choice even when nothing is supported; the list is
    // then that one code.
    if (!contains(options, current)) options.insert(options.begin(), current);
    return options;
}

}  // namespace marrowby
