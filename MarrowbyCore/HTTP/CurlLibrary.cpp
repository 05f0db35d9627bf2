#include "MarrowbyCore/HTTP/CurlLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace marrowby {

namespace {

// The soname the package installs; never a path from outside.
constexpr const char* kSoname = "libcurl.so.4";

[[noreturn]] void fail(const std::string& what) {
    const char* reason = dlerror();
    throw std::runtime_error(what + (reason ? std::string(": ") + reason : std::string()));
}

template <class Function>
void resolve(void* library, Function& slot, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) fail(std::string("libcurl lacks ") + name);
    slot = reinterpret_cast<Function>(symbol);
}

CurlLibrary load() {
    // Kept for the life of the process: handles and callbacks may outlive any one user.
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) fail(std::string("cannot load ") + kSoname);
    CurlLibrary lib{};
    resolve(library, lib.globalInit, "curl_global_init");
    resolve(library, lib.easyStrerror, "curl_easy_strerror");
    resolve(library, lib.easyInit, "curl_easy_init");
    resolve(library, lib.easyCleanup, "curl_easy_cleanup");
    resolve(library, lib.easyReset, "curl_easy_reset");
    resolve(library, lib.easySetopt, "curl_easy_setopt");
    resolve(library, lib.easyGetinfo, "curl_easy_getinfo");
    resolve(library, lib.easyPerform, "curl_easy_perform");
    resolve(library, lib.shareInit, "curl_share_init");
    resolve(library, lib.shareSetopt, "curl_share_setopt");
    resolve(library, lib.shareCleanup, "curl_share_cleanup");
    resolve(library, lib.slistAppend, "curl_slist_append");
    resolve(library, lib.slistFreeAll, "curl_slist_free_all");
    resolve(library, lib.url, "curl_url");
    resolve(library, lib.urlCleanup, "curl_url_cleanup");
    resolve(library, lib.urlSet, "curl_url_set");
    resolve(library, lib.urlGet, "curl_url_get");
    resolve(library, lib.free, "curl_free");
    return lib;
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
    // A throwing initialiser leaves the static uninitialised: the next caller loads again.
    static const CurlLibrary library = load();
    return library;
}

void CurlLibrary::preload() noexcept {
    try {
        (void)get();
    } catch (...) {
    }
}

}  // namespace marrowby
