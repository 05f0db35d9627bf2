#include "MarrowbyCore/Crypto/SHA256.h"

#include "MarrowbyCore/Crypto/CryptoLibrary.h"

#include <exception>

namespace marrowby {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (crypto == nullptr ||
        crypto->digest(bytes.data(), bytes.size(), digest.data(), &length, crypto->sha256(),
                       nullptr) != 1 ||
        length != digest.size()) {
        // Only a missing or broken crypto library gets here; a wrong digest must never leave
        // this function.
        std::terminate();
    }
    return digest;
}

}  // namespace marrowby
