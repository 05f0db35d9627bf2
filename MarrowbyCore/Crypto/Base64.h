// Base64 (RFC 4648 section 4) and its URL-safe, unpadded form used by OAuth and JWTs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

namespace Base64 {

std::string encode(std::span<const std::uint8_t> bytes);

// Strict: length a multiple of 4, alphabet characters only, "=" only as the last one or two
// characters. Leftover bits under the padding are ignored.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace Base64

namespace Base64URL {

// "-" and "_" in place of "+" and "/", no padding.
std::string encode(std::span<const std::uint8_t> bytes);

// Encodes the UTF-8 bytes of `text`.
std::string encode(std::string_view text);

// Accepts only letters, digits, "-" and "_" (no padding); "" decodes to no bytes.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace Base64URL

}  // namespace marrowby
