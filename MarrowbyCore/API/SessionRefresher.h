// Exchanging the signed-in user's refresh token for a new token pair, and revoking it.
#pragma once

#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/Models/TokenPair.h"

#include <memory>
#include <stop_token>
#include <string>

namespace marrowby {

// Immutable; both calls may run on any thread and at the same time.
class SessionRefresher {
public:
    virtual ~SessionRefresher() = default;

    // The new pair. A refresh token the service refused surfaces as APIError::http with status
    // 401; every other failure is passed on as it is.
    virtual TokenPair refresh(const std::string& refreshToken, std::stop_token stop) const = 0;

    // Tells the service the token is no longer used; any failure is swallowed.
    virtual void revoke(const std::string& refreshToken, std::stop_token stop) const noexcept = 0;
};

// Through the card-data service itself: POST "v1/auth/refresh" and "v1/auth/logout" with
// {"refresh_token": token}.
class AppSessionRefresher final : public SessionRefresher {
public:
    AppSessionRefresher(std::string baseURL, std::shared_ptr<HttpClient> http);

    // Exactly 200 decodes a pair (a body that does not decode fails with the decoder's error);
    // any other answer fails with APIError::fromAnswer. Transport failures pass through.
    TokenPair refresh(const std::string& refreshToken, std::stop_token stop) const override;
    void revoke(const std::string& refreshToken, std::stop_token stop) const noexcept override;

private:
    [[nodiscard]] HttpResponse post(const std::string& path, const std::string& refreshToken,
                                    std::stop_token stop) const;

    const std::string m_baseURL;
    const std::shared_ptr<HttpClient> m_http;
};

}  // namespace marrowby
