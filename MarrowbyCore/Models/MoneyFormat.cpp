#include "MarrowbyCore/Models/MoneyFormat.h"

#include "MarrowbyCore/Models/MoneyFormatDetail.h"

#include <unicode/currunit.h>
#include <unicode/locid.h>
#include <unicode/nounit.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace marrowby::MoneyFormat {

namespace {

namespace icu_number = icu::number;

enum class Kind : char {
    currency = 'c',
    currencySigned = 's',
    plain = 'p',  // malformed codes: the amount alone, the code is appended as text
    plainSigned = 'q',
    percent = '%',
    number = 'n',
};

// Amount text for ICU's decimal parser, built without allocating: a sign, at most 20 digits and a
// point (the currency digits are 0 or 2).
class AmountText {
public:
    AmountText(bool negative, std::uint64_t magnitude, int fractionDigits) {
        char digits[24];
        const auto count = static_cast<std::size_t>(
            std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
        const auto fraction = static_cast<std::size_t>(fractionDigits);
        // 5 minor units of a two-digit currency read "0.05".
        const std::size_t pad = count <= fraction ? fraction + 1 - count : 0;
        const std::size_t total = pad + count;
        if (negative && magnitude != 0) text_[size_++] = '-';
        for (std::size_t i = 0; i < total; ++i) {
            if (fraction > 0 && total - i == fraction) text_[size_++] = '.';
            text_[size_++] = i < pad ? '0' : digits[i - pad];
        }
    }

    [[nodiscard]] std::string_view view() const { return {text_.data(), size_}; }

private:
    std::array<char, 32> text_{};
    std::size_t size_ = 0;
};

std::uint64_t magnitudeOf(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

std::uint64_t powerOfTen(int exponent) {
    std::uint64_t result = 1;
    for (int i = 0; i < exponent; ++i) result *= 10;
    return result;
}

// The amount as shown: all of the currency's digits, or whole units once compact drops them
// (rounded here in integers, ties to even, so ICU receives nothing left to round).
struct ShownAmount {
    AmountText text;
    int fractionDigits;
};

ShownAmount shownAmount(std::int64_t minor, int currencyDigits, bool compact) {
    const std::uint64_t magnitude = magnitudeOf(minor);
    const std::uint64_t unit = powerOfTen(currencyDigits);
    if (!compact || currencyDigits == 0 || magnitude / unit < 1000) {
        return {AmountText(minor < 0, magnitude, currencyDigits), currencyDigits};
    }
    std::uint64_t whole = magnitude / unit;
    const std::uint64_t rest = magnitude % unit;
    if (2 * rest > unit || (2 * rest == unit && whole % 2 == 1)) ++whole;
    return {AmountText(minor < 0, whole, 0), 0};
}

bool isWellFormedCode(std::string_view code) {
    // ICU may cut a longer code to three letters ("EURO" in euros) or show "¤" for other shapes.
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

std::string withCode(std::string amount, std::string_view code) {
    if (!code.empty()) {
        amount += ' ';
        amount += code;
    }
    return amount;
}

std::optional<icu_number::LocalizedNumberFormatter> build(Kind kind, std::string_view code,
                                                          int digits, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu_number::UnlocalizedNumberFormatter settings =
        icu_number::NumberFormatter::with().roundingMode(UNUM_ROUND_HALFEVEN);
    switch (kind) {
        case Kind::currency:
        case Kind::currencySigned: {
            const icu::CurrencyUnit unit(
                icu::StringPiece(code.data(), static_cast<std::int32_t>(code.size())), status);
            if (U_FAILURE(status)) return std::nullopt;
            settings = std::move(settings).unit(unit).precision(
                icu_number::Precision::fixedFraction(digits));
            break;
        }
        case Kind::plain:
        case Kind::plainSigned:
            settings = std::move(settings).precision(icu_number::Precision::fixedFraction(digits));
            break;
        case Kind::percent:
            // The percent unit only adds the sign; the scale makes 0.05 read 5 %.
            settings = std::move(settings)
                           .unit(icu::NoUnit::percent())
                           .scale(icu_number::Scale::powerOfTen(2))
                           .precision(icu_number::Precision::fixedFraction(digits));
            break;
        case Kind::number:
            settings = std::move(settings).precision(icu_number::Precision::maxFraction(digits));
            break;
    }
    if (kind == Kind::currencySigned || kind == Kind::plainSigned || kind == Kind::percent) {
        settings = std::move(settings).sign(UNUM_SIGN_EXCEPT_ZERO);
    }
    const std::string localeName(locale);
    icu_number::LocalizedNumberFormatter formatter =
        std::move(settings).locale(icu::Locale(localeName.c_str()));
    formatter.copyErrorTo(status);
    if (U_FAILURE(status)) return std::nullopt;
    return formatter;
}

// Formatters are immutable and thread-safe once built; entries are never removed, so a pointer
// into the map stays valid after the lock is released.
class FormatterCache {
public:
    const icu_number::LocalizedNumberFormatter* find(const std::string& key) const {
        std::shared_lock lock(mutex_);
        const auto it = formatters_.find(key);
        return it == formatters_.end() ? nullptr : &it->second;
    }

    // Null when the cache is full; callers then use their own copy once.
    const icu_number::LocalizedNumberFormatter* insert(
        const std::string& key, icu_number::LocalizedNumberFormatter&& formatter) {
        std::unique_lock lock(mutex_);
        if (formatters_.size() >= kMaxEntries && !formatters_.contains(key)) return nullptr;
        return &formatters_.try_emplace(key, std::move(formatter)).first->second;
    }

private:
    // Bounds memory if callers pass ever new locales or codes.
    static constexpr std::size_t kMaxEntries = 4096;
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, icu_number::LocalizedNumberFormatter> formatters_;
};

FormatterCache& cache() {
    // Never destroyed: threads may still format while the process exits.
    static auto* instance = new FormatterCache;
    return *instance;
}

std::string cacheKey(Kind kind, std::string_view code, int digits, std::string_view locale) {
    std::string key;
    key.reserve(8 + code.size() + locale.size());
    key += static_cast<char>(kind);
    char buffer[12];
    key.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, digits).ptr);
    key += '|';
    key += code;
    key += '|';
    key += locale;
    return key;
}

std::optional<std::string> toUtf8(const icu_number::FormattedNumber& formatted,
                                  UErrorCode& status) {
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::optional<std::string> run(const icu_number::LocalizedNumberFormatter& formatter,
                               std::string_view amount) {
    UErrorCode status = U_ZERO_ERROR;
    const icu_number::FormattedNumber formatted = formatter.formatDecimal(
        icu::StringPiece(amount.data(), static_cast<std::int32_t>(amount.size())), status);
    return toUtf8(formatted, status);
}

std::optional<std::string> run(const icu_number::LocalizedNumberFormatter& formatter,
                               double value) {
    UErrorCode status = U_ZERO_ERROR;
    const icu_number::FormattedNumber formatted = formatter.formatDouble(value, status);
    return toUtf8(formatted, status);
}

enum class Caching { shared, none };

// Formats `input` with the formatter for these settings; absent on any ICU failure.
template <class Input>
std::optional<std::string> formatWith(Kind kind, std::string_view code, int digits,
                                      std::string_view locale, Input input,
                                      Caching caching = Caching::shared) {
    try {
        if (caching == Caching::none) {
            const auto formatter = build(kind, code, digits, locale);
            return formatter ? run(*formatter, input) : std::nullopt;
        }
        const std::string key = cacheKey(kind, code, digits, locale);
        if (const auto* cached = cache().find(key)) return run(*cached, input);
        auto formatter = build(kind, code, digits, locale);
        if (!formatter) return std::nullopt;
        if (const auto* cached = cache().insert(key, std::move(*formatter))) {
            return run(*cached, input);
        }
        return run(*formatter, input);
    } catch (...) {
        // Formatting must not throw; the callers fall back to plain text.
        return std::nullopt;
    }
}

std::string formatMoney(const ShownAmount& amount, std::string_view code, bool signedText,
                        std::string_view locale, Caching caching) {
    const std::string_view text = amount.text.view();
    if (isWellFormedCode(code)) {
        const Kind kind = signedText ? Kind::currencySigned : Kind::currency;
        if (auto result = formatWith(kind, code, amount.fractionDigits, locale, text, caching)) {
            return *result;
        }
    } else {
        const Kind kind = signedText ? Kind::plainSigned : Kind::plain;
        if (auto result = formatWith(kind, {}, amount.fractionDigits, locale, text, caching)) {
            return withCode(std::move(*result), code);
        }
    }
    std::string plain(text);
    if (signedText && !plain.starts_with('-') &&
        plain.find_first_not_of("0.") != std::string::npos) {
        plain.insert(0, 1, '+');
    }
    return withCode(std::move(plain), code);
}

// Locale-independent fixed notation for the rare case ICU fails.
std::string fixedText(double value, int fractionDigits) {
    std::string buffer(400 + static_cast<std::size_t>(fractionDigits), '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, fractionDigits);
    buffer.resize(result.ec == std::errc{} ? static_cast<std::size_t>(result.ptr - buffer.data())
                                           : 0);
    return buffer;
}

}  // namespace

int fractionDigits(std::string_view currency) {
    return minorDigits(currency);
}

Decimal decimal(std::int64_t minor, std::string_view currency) {
    return Decimal::fromMinor(minor, fractionDigits(currency));
}

std::string format(const Money& money, bool compact, std::string_view locale) {
    return format(money.minor, money.currency, compact, locale);
}

std::string format(std::int64_t minor, std::string_view currency, bool compact,
                   std::string_view locale) {
    return formatMoney(shownAmount(minor, fractionDigits(currency), compact), currency, false,
                       locale, Caching::shared);
}

std::string formatSigned(std::int64_t minor, std::string_view currency, std::string_view locale) {
    return formatMoney(shownAmount(minor, fractionDigits(currency), false), currency, true, locale,
                       Caching::shared);
}

std::string percent(double value, std::string_view locale) {
    const int digits = !std::isnan(value) && std::fabs(value) < 0.1 ? 1 : 0;
    if (auto result = formatWith(Kind::percent, {}, digits, locale, value)) return *result;
    std::string text = fixedText(value * 100, digits);
    if (value > 0 && text.find_first_not_of("0.") != std::string::npos) text.insert(0, 1, '+');
    return text + "%";
}

std::optional<double> changeRatio(std::int64_t from, std::int64_t to) {
    if (from == 0) return std::nullopt;
    // INT64_MAX - INT64_MIN does not fit 64 bits.
    const __int128 change = static_cast<__int128>(to) - static_cast<__int128>(from);
    return static_cast<double>(change) / static_cast<double>(from);
}

std::optional<std::int64_t> minorUnits(const Decimal& amount, std::string_view currency) {
    const std::int64_t shift = std::int64_t{fractionDigits(currency)} - amount.scale;
    const std::string& digits = amount.digits;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::uint64_t limit =
        amount.negative ? std::uint64_t{1} << 63
                        : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t dropped = shift < 0 ? static_cast<std::uint64_t>(-shift) : 0;
    const std::size_t kept = dropped >= digits.size() ? 0 : digits.size() - dropped;

    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        const auto digit = static_cast<std::uint64_t>(digits[i] - '0');
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    for (std::int64_t i = 0; i < shift && value != 0; ++i) {
        if (value > limit / 10) return std::nullopt;
        value *= 10;
    }
    // Ties to even, judged on every dropped digit; more dropped digits than written ones means the
    // first dropped digit is an implied leading zero, so the amount rounds down.
    if (dropped > 0 && dropped <= digits.size()) {
        const std::string_view rest = std::string_view(digits).substr(kept);
        const char first = rest.front();
        const bool beyondHalf = rest.find_first_not_of('0', 1) != std::string_view::npos;
        if (first > '5' || (first == '5' && (beyondHalf || value % 2 == 1))) {
            if (value >= limit) return std::nullopt;
            ++value;
        }
    }
    if (!amount.negative) return static_cast<std::int64_t>(value);
    return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(value);
}

std::string number(double value, int maxFractionDigits, std::string_view locale) {
    // ICU takes 0 to 999 fraction digits.
    const int digits = std::clamp(maxFractionDigits, 0, 999);
    if (auto result = formatWith(Kind::number, {}, digits, locale, value)) return *result;
    std::string text = fixedText(value, digits);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.ends_with('.')) text.pop_back();
    }
    return text;
}

namespace detail {

std::string formatUncached(std::int64_t minor, std::string_view currency, bool compact,
                           std::string_view locale) {
    return formatMoney(shownAmount(minor, fractionDigits(currency), compact), currency, false,
                       locale, Caching::none);
}

}  // namespace detail

}  // namespace marrowby::MoneyFormat
