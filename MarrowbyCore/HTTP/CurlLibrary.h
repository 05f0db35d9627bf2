// libcurl, opened on first use. Linked, its dependencies (Kerberos, LDAP, GnuTLS, SSH and more)
// would be mapped and initialised before main on every launch, though the first request leaves
// long after the window is up.
#pragma once

#include <curl/curl.h>

namespace marrowby {

struct CurlLibrary {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_reset) easyReset;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_share_init) shareInit;
    decltype(&::curl_share_setopt) shareSetopt;
    decltype(&::curl_share_cleanup) shareCleanup;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) urlCleanup;
    decltype(&::curl_url_set) urlSet;
    decltype(&::curl_url_get) urlGet;
    decltype(&::curl_free) free;

    // Loads the library once, on whichever thread asks first. Throws std::runtime_error when it
    // cannot be loaded; the next call tries again.
    static const CurlLibrary& get();
    // Loads it now, on this thread; a failure is left for the first real use to report.
    static void preload() noexcept;
};

inline const CurlLibrary& curl() {
    return CurlLibrary::get();
}

}  // namespace marrowby
