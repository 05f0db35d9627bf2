// Bytes from the operating system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marrowby {

// `count` unpredictable bytes. Ends the process rather than hand out weaker randomness.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);
// The same, into a caller's buffer.
void secureRandomFill(std::uint8_t* out, std::size_t count);

}  // namespace marrowby
