// The session refresher of the signed-in user: the account service's OAuth token and revoke
// endpoints, with its failures put in the terms Credentials reads.
#pragma once

#include "MarrowbyCore/API/SessionRefresher.h"
#include "MarrowbyCore/Accounts/AccountsClient.h"

#include <exception>

namespace marrowby {

class OAuthSessionRefresher final : public SessionRefresher {
public:
    explicit OAuthSessionRefresher(AccountsClient client);

    // A refused refresh token ("invalid_grant") fails as APIError::http 401, so Credentials signs
    // the user out; see translate() for the rest.
    TokenPair refresh(const std::string& refreshToken, std::stop_token stop) const override;

    // Any failure is dropped: a sign-out goes on whether or not the service heard of it.
    void revoke(const std::string& refreshToken, std::stop_token stop) const noexcept override;

    // What a refresh failure becomes: signedOut is http 401 with its reason ("invalid_grant"
    // when empty), network is offline, a server 429 is a 5 s rate limit; anything else stays.
    [[nodiscard]] static std::exception_ptr translate(const AccountError& error);

    [[nodiscard]] const AccountsClient& client() const { return m_client; }

private:
    AccountsClient m_client;
};

}  // namespace marrowby
