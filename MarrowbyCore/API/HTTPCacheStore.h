// The ETag cache of the catalogue requests, keyed by the absolute URL text.
#pragma once

#include <optional>
#include <string>

namespace marrowby {

struct CachedResponse {
    std::string etag;
    std::string body;
    bool operator==(const CachedResponse&) const = default;
};

// Both operations are callable from any thread and never fail: a store that cannot answer reads
// as a miss, and a write it cannot make is dropped.
class HTTPCacheStore {
public:
    virtual ~HTTPCacheStore() = default;
    virtual std::optional<CachedResponse> cachedResponse(const std::string& url) noexcept = 0;
    virtual void storeResponse(const std::string& url, const std::string& etag,
                               const std::string& body) noexcept = 0;
};

}  // namespace marrowby
