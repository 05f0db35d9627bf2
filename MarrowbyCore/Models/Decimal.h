// An exact base-10 amount: digits and a scale, never a binary floating-point number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

struct Decimal {
    bool negative = false;
    std::string digits = "0";  // ASCII digits, no sign, no point
    std::int32_t scale = 0;    // how many of `digits` stand after the decimal point

    // Plain text such as "12.34", "-0.5", "+7" or ".25"; absent for anything else.
    static std::optional<Decimal> parse(std::string_view text);
    // The minor units divided by 10^scale, exactly (INT64_MIN included).
    static Decimal fromMinor(std::int64_t minor, int scale);

    // "-12.34"-style text with a leading zero before the point; never exponent notation.
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] bool isZero() const;

    bool operator==(const Decimal&) const = default;
};

}  // namespace marrowby
