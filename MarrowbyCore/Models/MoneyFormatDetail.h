// Hooks for tests and benchmarks only; the app goes through MoneyFormat.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marrowby::MoneyFormat::detail {

// MoneyFormat::format with a formatter built for this one call, bypassing the shared cache.
std::string formatUncached(std::int64_t minor, std::string_view currency, bool compact,
                           std::string_view locale);

}  // namespace marrowby::MoneyFormat::detail
