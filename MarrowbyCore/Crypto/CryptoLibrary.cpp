#include "MarrowbyCore/Crypto/CryptoLibrary.h"

#include "MarrowbyCore/Support/OnDemandLibrary.h"

namespace marrowby {

const CryptoLibrary* CryptoLibrary::get() noexcept {
    using onDemandLibrary::resolve;
    return onDemandLibrary::load<CryptoLibrary>(
        "libcrypto.so.3", [](void* handle, CryptoLibrary& found) {
            return resolve(handle, found.digest, "EVP_Digest") &&
                   resolve(handle, found.sha256, "EVP_sha256") &&
                   resolve(handle, found.randBytes, "RAND_bytes");
        });
}

}  // namespace marrowby
