#include "MarrowbyCore/API/SessionRefresher.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/HTTP/URL.h"
#include "MarrowbyCore/JSON/Coding.h"

#include <chrono>

namespace marrowby {

namespace {

struct RefreshTokenBody {
    std::string refreshToken;

    static constexpr auto fields() {
        return std::tuple{field("refreshToken", &RefreshTokenBody::refreshToken)};
    }
};

}  // namespace

AppSessionRefresher::AppSessionRefresher(std::string baseURL, std::shared_ptr<HttpClient> http)
    : m_baseURL(std::move(baseURL)), m_http(std::move(http)) {}

HttpResponse AppSessionRefresher::post(const std::string& path, const std::string& refreshToken,
                                       std::stop_token stop) const {
    HttpRequest request;
    request.method = "POST";
    request.url = URLs::appendPath(m_baseURL, path);
    request.timeout = std::chrono::seconds(60);
    request.setHeader("Content-Type", "application/json");
    request.body = JSON::encode(RefreshTokenBody{refreshToken});
    return m_http->send(request, std::move(stop));
}

TokenPair AppSessionRefresher::refresh(const std::string& refreshToken,
                                       std::stop_token stop) const {
    const HttpResponse response = post("v1/auth/refresh", refreshToken, std::move(stop));
    if (response.status != 200) {
        throw APIError::fromAnswer(response.status, response.body, &response);
    }
    return JSON::decode<TokenPair>(response.body);
}

void AppSessionRefresher::revoke(const std::string& refreshToken,
                                 std::stop_token stop) const noexcept {
    try {
        (void)post("v1/auth/logout", refreshToken, std::move(stop));
    } catch (...) {
        // The sign-out goes on whether or not the service heard of it.
    }
}

}  // namespace marrowby
