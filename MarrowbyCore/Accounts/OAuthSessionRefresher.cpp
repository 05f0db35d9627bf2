#include "MarrowbyCore/Accounts/OAuthSessionRefresher.h"

#include "MarrowbyCore/API/APIError.h"

namespace marrowby {

OAuthSessionRefresher::OAuthSessionRefresher(AccountsClient client) : m_client(std::move(client)) {}

TokenPair OAuthSessionRefresher::refresh(const std::string& refreshToken,
                                         std::stop_token stop) const {
    try {
        return m_client.refresh(refreshToken, std::move(stop));
    } catch (const AccountError& error) {
        std::rethrow_exception(translate(error));
    }
}

void OAuthSessionRefresher::revoke(const std::string& refreshToken,
                                   std::stop_token stop) const noexcept {
    try {
        m_client.revoke(refreshToken, std::move(stop));
    } catch (...) {
        // Nothing to report; the local sign-out goes on.
    }
}

std::exception_ptr OAuthSessionRefresher::translate(const AccountError& error) {
    switch (error.kind()) {
        case AccountError::Kind::signedOut:
            return std::make_exception_ptr(
                APIError::http(401, error.message().empty() ? "invalid_grant" : error.message()));
        case AccountError::Kind::network:
            return std::make_exception_ptr(APIError::offline());
        case AccountError::Kind::server:
            if (error.status() == 429) return std::make_exception_ptr(APIError::rateLimited(5));
            break;
        default:
            break;
    }
    return std::make_exception_ptr(error);
}

}  // namespace marrowby
