#include "MarrowbyCore/Accounts/PKCE.h"

#include "MarrowbyCore/Crypto/Base64.h"
#include "MarrowbyCore/Crypto/SHA256.h"
#include "MarrowbyCore/Crypto/SecureRandom.h"

#include <algorithm>

namespace marrowby::PKCE {

namespace {

constexpr int kMinLength = 43;
constexpr int kMaxLength = 128;

// 198 = 3 * 66: bytes at or below 197 map evenly onto the 66 characters; folding the rest in
// would favour the first characters.
constexpr std::uint8_t kLargestUsableByte = 197;

}  // namespace

const std::string& unreservedCharacters() {
    static const std::string characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    return characters;
}

std::string verifier(int length) {
    return verifier(length, secureRandomBytes);
}

std::string verifier(int length, const ByteSource& randomBytes) {
    const auto wanted = static_cast<std::size_t>(std::clamp(length, kMinLength, kMaxLength));
    const std::string& characters = unreservedCharacters();
    std::string out;
    out.reserve(wanted);
    while (out.size() < wanted) {
        for (const std::uint8_t byte : randomBytes(wanted)) {
            if (byte > kLargestUsableByte || out.size() >= wanted) continue;
            out += characters[byte % characters.size()];
        }
    }
    return out;
}

std::string state() {
    return Base64URL::encode(secureRandomBytes(24));
}

std::string challenge(std::string_view verifier) {
    return Base64URL::encode(sha256(verifier));
}

bool isValid(std::string_view verifier) {
    if (verifier.size() < static_cast<std::size_t>(kMinLength) ||
        verifier.size() > static_cast<std::size_t>(kMaxLength)) {
        return false;
    }
    const std::string& characters = unreservedCharacters();
    return std::all_of(verifier.begin(), verifier.end(),
                       [&](char c) { return characters.find(c) != std::string::npos; });
}

}  // namespace marrowby::PKCE
