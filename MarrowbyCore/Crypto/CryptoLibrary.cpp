#include "MarrowbyCore/Crypto/CryptoLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace marrowby {

namespace {

// The soname the package installs; never a path from outside.
constexpr const char* kSoname = "libcrypto.so.3";

template <class Function>
bool resolve(void* library, Function& slot, const char* name) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    return slot != nullptr;
}

}  // namespace

const CryptoLibrary* CryptoLibrary::get() noexcept {
    static std::atomic<const CryptoLibrary*> ready{nullptr};
    if (const CryptoLibrary* loaded = ready.load(std::memory_order_acquire)) return loaded;
    static std::mutex mutex;
    static CryptoLibrary library{};
    std::lock_guard lock(mutex);
    if (const CryptoLibrary* loaded = ready.load(std::memory_order_relaxed)) return loaded;
    // Kept for the life of the process, as a linked library would be.
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    CryptoLibrary found{};
    if (!resolve(handle, found.digest, "EVP_Digest") ||
        !resolve(handle, found.sha256, "EVP_sha256") ||
        !resolve(handle, found.randBytes, "RAND_bytes")) {
        return nullptr;
    }
    library = found;
    ready.store(&library, std::memory_order_release);
    return &library;
}

}  // namespace marrowby
