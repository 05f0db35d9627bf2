// Where the card-data client gets its bearer tokens from.
#pragma once

#include <stop_token>
#include <string>

namespace marrowby {

class TokenSource {
public:
    virtual ~TokenSource() = default;

    // A token to send now; may block while one is refreshed or minted. Throws APIError,
    // TransportError or anything else when none can be had.
    virtual std::string bearerToken(std::stop_token stop) = 0;

    // The service refused this token: stop handing it out.
    virtual void invalidate(const std::string& token) noexcept = 0;
};

}  // namespace marrowby
