#include "MarrowbyCore/Crypto/SHA256.h"

#include <openssl/evp.h>

#include <exception>

namespace marrowby {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != digest.size()) {
        // Only a broken crypto library gets here; a wrong digest must never leave this function.
        std::terminate();
    }
    return digest;
}

}  // namespace marrowby
