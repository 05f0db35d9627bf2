// OpenSSL's libcrypto, opened on first use. Only sign-in and new identifiers need it, long after
// the window is up; linked, it would be mapped and relocated before main on every launch.
#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace marrowby {

struct CryptoLibrary {
    decltype(&::EVP_Digest) digest;
    decltype(&::EVP_sha256) sha256;
    decltype(&::RAND_bytes) randBytes;

    // Loads the library once, on whichever thread asks first; nullptr when it cannot be loaded
    // (the next call tries again).
    static const CryptoLibrary* get() noexcept;
};

}  // namespace marrowby
