// In-process doubles of the core's seams: a scripted HTTP client, an ETag cache and a token
// source. All are thread-safe.
#pragma once

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/HTTPCacheStore.h"
#include "MarrowbyCore/API/TokenSource.h"
#include "MarrowbyCore/HTTP/HttpClient.h"

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace marrowby::testsupport {

// Runs `call` and returns the APIError it throws; fails the calling test when it throws none.
template <class F>
APIError apiErrorOf(F&& call) {
    try {
        call();
    } catch (const APIError& error) {
        return error;
    }
    ADD_FAILURE() << "no APIError";
    return APIError::offline();
}

HttpResponse response(int status, std::string body = {}, std::vector<HttpHeader> headers = {});

// Answers each request with the next scripted step; records every request it was given.
class ScriptedHttpClient final : public HttpClient {
public:
    using Responder = std::function<HttpResponse(const HttpRequest&, std::stop_token)>;

    void enqueue(HttpResponse answer);
    void enqueue(TransportError failure);
    void enqueue(Responder responder);

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override;

    [[nodiscard]] std::vector<HttpRequest> requests() const;
    [[nodiscard]] std::size_t pending() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Responder> m_script;
    std::vector<HttpRequest> m_requests;
};

class MemoryHTTPCache final : public HTTPCacheStore {
public:
    std::optional<CachedResponse> cachedResponse(const std::string& url) noexcept override;
    void storeResponse(const std::string& url, const std::string& etag,
                       const std::string& body) noexcept override;

    void seed(const std::string& url, std::string etag, std::string body);
    [[nodiscard]] int lookups() const;
    [[nodiscard]] int writes() const;
    [[nodiscard]] std::optional<CachedResponse> entry(const std::string& url) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, CachedResponse> m_entries;
    int m_lookups = 0;
    int m_writes = 0;
};

// Hands out scripted tokens or failures; once the script is used up, repeats `fallback`.
class ScriptedTokenSource final : public TokenSource {
public:
    explicit ScriptedTokenSource(std::string fallback = "token-1");

    void enqueue(std::string token);
    void enqueueFailure(std::exception_ptr failure);

    std::string bearerToken(std::stop_token stop) override;
    void invalidate(const std::string& token) noexcept override;

    [[nodiscard]] std::vector<std::string> invalidated() const;
    [[nodiscard]] int calls() const;

private:
    mutable std::mutex m_mutex;
    std::string m_fallback;
    std::deque<std::variant<std::string, std::exception_ptr>> m_script;
    std::vector<std::string> m_invalidated;
    int m_calls = 0;
};

}  // namespace marrowby::testsupport
