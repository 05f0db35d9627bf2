// SHA-256 digests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace marrowby {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

}  // namespace marrowby
