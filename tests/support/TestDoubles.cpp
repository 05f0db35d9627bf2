#include "TestDoubles.h"

#include <gtest/gtest.h>

namespace marrowby::testsupport {

HttpResponse response(int status, std::string body, std::vector<HttpHeader> headers) {
    HttpResponse answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers = std::move(headers);
    return answer;
}

void ScriptedHttpClient::enqueue(HttpResponse answer) {
    enqueue([answer = std::move(answer)](const HttpRequest&, std::stop_token) { return answer; });
}

void ScriptedHttpClient::enqueue(TransportError failure) {
    enqueue([failure = std::move(failure)](const HttpRequest&, std::stop_token) -> HttpResponse {
        throw failure;
    });
}

void ScriptedHttpClient::enqueue(Responder responder) {
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(responder));
}

HttpResponse ScriptedHttpClient::send(const HttpRequest& request, std::stop_token stop) {
    Responder next;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (m_script.empty()) {
            ADD_FAILURE() << "unexpected request " << request.method << " " << request.url;
            return response(599, "no scripted answer");
        }
        next = std::move(m_script.front());
        m_script.pop_front();
    }
    return next(request, std::move(stop));
}

std::vector<HttpRequest> ScriptedHttpClient::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t ScriptedHttpClient::pending() const {
    std::lock_guard lock(m_mutex);
    return m_script.size();
}

std::optional<CachedResponse> MemoryHTTPCache::cachedResponse(const std::string& url) noexcept {
    std::lock_guard lock(m_mutex);
    ++m_lookups;
    const auto it = m_entries.find(url);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

void MemoryHTTPCache::storeResponse(const std::string& url, const std::string& etag,
                                    const std::string& body) noexcept {
    std::lock_guard lock(m_mutex);
    ++m_writes;
    m_entries[url] = CachedResponse{etag, body};
}

void MemoryHTTPCache::seed(const std::string& url, std::string etag, std::string body) {
    std::lock_guard lock(m_mutex);
    m_entries[url] = CachedResponse{std::move(etag), std::move(body)};
}

int MemoryHTTPCache::lookups() const {
    std::lock_guard lock(m_mutex);
    return m_lookups;
}

int MemoryHTTPCache::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

std::optional<CachedResponse> MemoryHTTPCache::entry(const std::string& url) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(url);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

ScriptedTokenSource::ScriptedTokenSource(std::string fallback) : m_fallback(std::move(fallback)) {}

void ScriptedTokenSource::enqueue(std::string token) {
    std::lock_guard lock(m_mutex);
    m_script.emplace_back(std::move(token));
}

void ScriptedTokenSource::enqueueFailure(std::exception_ptr failure) {
    std::lock_guard lock(m_mutex);
    m_script.emplace_back(std::move(failure));
}

std::string ScriptedTokenSource::bearerToken(std::stop_token) {
    std::unique_lock lock(m_mutex);
    ++m_calls;
    if (m_script.empty()) return m_fallback;
    auto next = std::move(m_script.front());
    m_script.pop_front();
    if (auto* failure = std::get_if<std::exception_ptr>(&next)) {
        lock.unlock();
        std::rethrow_exception(*failure);
    }
    return std::get<std::string>(next);
}

void ScriptedTokenSource::invalidate(const std::string& token) noexcept {
    std::lock_guard lock(m_mutex);
    m_invalidated.push_back(token);
}

std::vector<std::string> ScriptedTokenSource::invalidated() const {
    std::lock_guard lock(m_mutex);
    return m_invalidated;
}

int ScriptedTokenSource::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

}  // namespace marrowby::testsupport
