#include "MarrowbyCore/Models/Decimal.h"

#include <algorithm>
#include <limits>

// Canonical form, kept by parse and fromMinor: `digits` has no leading zeros (zero is "0"), the
// scale stays as written (1.50 keeps scale 2 and differs from 1.5) and zero is never negative.

namespace marrowby {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void stripLeadingZeros(std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        digits = "0";
    } else {
        digits.erase(0, first);
    }
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
    Decimal result;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        result.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (!std::all_of(whole.begin(), whole.end(), isDigit)) return std::nullopt;
    if (!std::all_of(fraction.begin(), fraction.end(), isDigit)) return std::nullopt;
    if (fraction.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }

    result.digits.assign(whole);
    result.digits.append(fraction);
    stripLeadingZeros(result.digits);
    result.scale = static_cast<std::int32_t>(fraction.size());
    if (result.isZero()) result.negative = false;
    return result;
}

Decimal Decimal::fromMinor(std::int64_t minor, int scale) {
    // Negating in unsigned arithmetic keeps INT64_MIN exact.
    const std::uint64_t magnitude =
        minor < 0 ? 0 - static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
    Decimal result;
    result.negative = minor < 0;
    result.digits = std::to_string(magnitude);
    if (scale >= 0) {
        result.scale = scale;
    } else if (magnitude != 0) {
        result.digits.append(static_cast<std::size_t>(-static_cast<std::int64_t>(scale)), '0');
    }
    return result;
}

std::string Decimal::toString() const {
    std::string text = digits.empty() ? std::string("0") : digits;
    if (scale > 0) {
        const auto fractionSize = static_cast<std::size_t>(scale);
        if (text.size() <= fractionSize) text.insert(0, fractionSize + 1 - text.size(), '0');
        text.insert(text.size() - fractionSize, 1, '.');
        // Hand-built values may carry leading zeros; keep exactly one before the point.
        const auto firstNonZero = text.find_first_not_of('0');
        if (firstNonZero != std::string::npos && text[firstNonZero] == '.') {
            text.erase(0, firstNonZero - 1);
        } else if (firstNonZero != std::string::npos) {
            text.erase(0, firstNonZero);
        }
    } else {
        stripLeadingZeros(text);
        if (scale < 0 && text != "0") {
            text.append(static_cast<std::size_t>(-static_cast<std::int64_t>(scale)), '0');
        }
    }
    if (negative && !isZero()) text.insert(0, 1, '-');
    return text;
}

bool Decimal::isZero() const {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

}  // namespace marrowby
