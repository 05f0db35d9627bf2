// Money and percentages as text in a given locale ("en_US", "de_DE"), and typed amounts back
// into minor units. Formatting never throws and is safe from any thread.
#pragma once

#include "MarrowbyCore/Models/Decimal.h"
#include "MarrowbyCore/Models/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby::MoneyFormat {

// 0 or 2 by the two-code rule.
int fractionDigits(std::string_view currency);

// The minor units as an exact decimal amount of the currency.
Decimal decimal(std::int64_t minor, std::string_view currency);

// Currency text; compact drops the fraction digits once the magnitude reaches 1000 units.
std::string format(const Money& money, bool compact, std::string_view locale);
std::string format(std::int64_t minor, std::string_view currency, bool compact,
                   std::string_view locale);

// Currency text with the locale's sign on every non-zero amount.
std::string formatSigned(std::int64_t minor, std::string_view currency, std::string_view locale);

// A change given as a fraction (0.05 is five per cent), signed except on zero.
std::string percent(double value, std::string_view locale);

// (current - base) / base; absent when the base is 0.
std::optional<double> changeRatio(std::int64_t from, std::int64_t to);

// The amount in whole minor units, ties to even; absent when it does not fit 64 bits.
std::optional<std::int64_t> minorUnits(const Decimal& amount, std::string_view currency);

// A plain locale number with at most `maxFractionDigits` digits (ties to even, no forced sign,
// the locale's grouping), as alert summaries show a percentage.
std::string number(double value, int maxFractionDigits, std::string_view locale);

}  // namespace marrowby::MoneyFormat
