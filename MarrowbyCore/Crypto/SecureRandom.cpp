#include "MarrowbyCore/Crypto/SecureRandom.h"

#include "MarrowbyCore/Crypto/CryptoLibrary.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>

namespace marrowby {

namespace {

bool fillFromOpenSSL(std::uint8_t* out, std::size_t count) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (crypto == nullptr) return false;
    // RAND_bytes takes an int length.
    while (count > 0) {
        const auto chunk = std::min<std::size_t>(count, INT_MAX);
        if (crypto->randBytes(out, static_cast<int>(chunk)) != 1) return false;
        out += chunk;
        count -= chunk;
    }
    return true;
}

bool fillFromKernel(std::uint8_t* out, std::size_t count) {
    // Without GRND_NONBLOCK this waits for the pool to be seeded; large requests may come back
    // short and a signal may interrupt it.
    while (count > 0) {
        const ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    secureRandomFill(bytes.data(), count);
    return bytes;
}

void secureRandomFill(std::uint8_t* out, std::size_t count) {
    if (count == 0) return;
    if (fillFromOpenSSL(out, count)) return;
    if (fillFromKernel(out, count)) return;
    // Keys and tokens made from predictable bytes would be worse than not running at all.
    std::terminate();
}

}  // namespace marrowby
