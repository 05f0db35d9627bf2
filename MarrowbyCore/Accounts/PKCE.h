// Proof Key for Code Exchange (RFC 7636) values for the OAuth sign-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby::PKCE {

// The 66 characters a verifier may hold: letters, digits, "-", ".", "_", "~".
const std::string& unreservedCharacters();

// A random verifier of `length` characters, clamped to 43..128.
std::string verifier(int length);

// Same, drawing bytes from `randomBytes(count)`; lets tests feed chosen bytes.
using ByteSource = std::function<std::vector<std::uint8_t>(std::size_t count)>;
std::string verifier(int length, const ByteSource& randomBytes);

// An unguessable value to match the redirect against the request: 32 URL-safe characters.
std::string state();

// The S256 challenge: unpadded Base64URL of the SHA-256 of the verifier.
std::string challenge(std::string_view verifier);

// 43 to 128 characters, all of them unreserved.
bool isValid(std::string_view verifier);

}  // namespace marrowby::PKCE
