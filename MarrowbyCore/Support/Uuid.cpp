#include "MarrowbyCore/Support/Uuid.h"

#include "MarrowbyCore/Crypto/SecureRandom.h"

#include <cstddef>
#include <cstdint>

namespace marrowby::Uuid {

namespace {

constexpr std::size_t kLength = 36;

bool isHyphenAt(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string random() {
    auto bytes = secureRandomBytes(16);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx

    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

bool isValid(std::string_view text) {
    if (text.size() != kLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenAt(i) ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

}  // namespace marrowby::Uuid
