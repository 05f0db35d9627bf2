// The one source of bearer tokens for calls to the service: the signed-in user's access token,
// refreshed shortly before it expires, or else an anonymous token minted for the device.
#pragma once

#include "MarrowbyCore/API/TokenSource.h"
#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/TokenPair.h"
#include "MarrowbyCore/Support/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace marrowby {

class HttpClient;
class SecretStore;
class SessionRefresher;
class TokenStore;

// A signed-out device's bearer token, as POST "v1/auth/anonymous" answers it.
struct AnonymousToken {
    std::string accessToken;
    std::int64_t expiresIn = 0;  // seconds from the moment the answer is processed
    std::string scope;
    std::string anonId;

    static constexpr auto fields() {
        return std::tuple{field("accessToken", &AnonymousToken::accessToken),
                          field("expiresIn", &AnonymousToken::expiresIn),
                          field("scope", &AnonymousToken::scope),
                          field("anonId", &AnonymousToken::anonId)};
    }
    bool operator==(const AnonymousToken&) const = default;
};

// Test seams of Credentials; the defaults are what the application uses.
struct CredentialsSeams {
    std::shared_ptr<const Clock> clock;   // default: the system clock
    std::function<double()> pauseFactor;  // stretches a mint's rate-limit pause; default:
                                          // uniform over [1.0, 1.3], both ends included
};

// Thread-safe. At most one refresh and one mint run at a time, each on a thread of its own;
// callers that need one meanwhile wait for it and share its outcome. A caller whose stop is
// requested stops waiting with TransportError (cancelled kind) while the operation goes on and
// still does its bookkeeping. The stored pair lives only in the token store and is read afresh
// by every call.
//
// A user token counts as valid while its "exp" claim is more than 30 s after the wall clock's
// now. The anonymous token's lifetime and the pause after a rate-limited mint are measured on the
// steady clock, so setting the system time back neither stretches a pause nor keeps a dead token.
// Lifetimes and waits beyond `longestWait` are cut to it; errors keep the service's seconds.
//
// No lock is held across a network call or the signed-out handler; the token and secret stores
// may block (Secret Service), so call these from worker threads, never from the GUI thread.
class Credentials final : public TokenSource {
public:
    using Seams = CredentialsSeams;

    static constexpr std::chrono::seconds longestWait{std::chrono::years(10)};

    // Without a refresher, the card-data service's own refresh and logout endpoints are used.
    Credentials(std::string baseURL, std::shared_ptr<TokenStore> tokens,
                std::shared_ptr<SecretStore> secrets, std::shared_ptr<HttpClient> http,
                std::shared_ptr<const SessionRefresher> refresher = nullptr, Seams seams = {});
    // Stops the refresh and mint in flight and waits for their threads.
    ~Credentials() override;
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;

    // True while a pair is stored, also one whose access token was blanked.
    [[nodiscard]] bool isSignedIn() const;
    // The stored pair's user id; absent when signed out or when it is empty.
    [[nodiscard]] std::optional<std::string> userID() const;

    // The user's access token when a pair is stored (refreshed first when it is no longer
    // valid), else the anonymous token (minted first when none is valid). A refresh or mint
    // failure is this call's failure.
    std::string bearerToken(std::stop_token stop) override;

    // The user's access token, refreshed first when needed; APIError::http(401, "signed out")
    // when no pair is stored. Never mints.
    std::string accessToken(std::stop_token stop);

    // Blanks the stored access token, then refreshes; the blank stays when the refresh fails.
    std::string refreshAccessToken(std::stop_token stop);

    // Joins the refresh in flight or starts one from the stored pair. A refresh token the
    // service refuses removes the pair and runs the signed-out handler; the caller that started
    // that refresh gets APIError::http(401, "signed out"), callers that joined it the refresher's
    // own error. Any other failure leaves the pair as it is.
    TokenPair refresh(std::stop_token stop);

    // Forgets the anonymous token when it is `token`, and blanks the stored access token when it
    // is `token`, so the next call refreshes.
    void invalidate(const std::string& token) noexcept override;

    // Stores a new session's pair and forgets the anonymous token.
    void adopt(const TokenPair& pair);

    // Revokes the stored refresh token (ignoring how that goes), removes the pair and forgets the
    // anonymous token. Does not run the signed-out handler.
    void signOut(std::stop_token stop);

    // Removes the pair; keeps the anonymous token.
    void clearTokens();

    // Run, on the refresh's thread with no lock held, when the service refused the refresh token
    // and the pair was removed. Calling back into Credentials from it is safe; keep it short.
    void setOnSignedOut(std::function<void()> handler);

    // Joins the mint in flight or starts one; while a rate-limit pause lasts, a new mint fails at
    // once with APIError::rateLimited and the seconds left, rounded up.
    AnonymousToken mintAnonymousToken(std::stop_token stop);

    // The installation's id, made (a lower-case random UUID) and stored on first use.
    std::string deviceID();

    // Callers now waiting for a refresh or a mint to end.
    [[nodiscard]] int waiters() const { return m_waiters.load(); }

private:
    template <class T>
    class Flight;

    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    // The refreshed pair, or with `onlyIfStale` the stored one while it is still valid; absent
    // when no pair is stored.
    std::optional<TokenPair> runRefresh(const std::stop_token& stop, bool onlyIfStale);
    void finishRefresh(const std::shared_ptr<Flight<TokenPair>>& flight, const TokenPair& started,
                       std::stop_token stop) noexcept;
    void finishMint(const std::shared_ptr<Flight<AnonymousToken>>& flight,
                    std::stop_token stop) noexcept;
    AnonymousToken requestAnonymousToken(std::stop_token stop);
    AnonymousToken postAnonymous(std::string body, std::stop_token stop);
    template <class T>
    T await(Flight<T>& flight, const std::stop_token& stop, bool starter);
    // Starts a thread for an operation; call with m_stateMutex held.
    void launch(std::function<void(std::stop_token)> body);
    [[nodiscard]] bool isValid(const std::string& accessToken) const;

    const std::string m_baseURL;
    const std::shared_ptr<TokenStore> m_tokens;
    const std::shared_ptr<SecretStore> m_secrets;
    const std::shared_ptr<HttpClient> m_http;
    const std::shared_ptr<const SessionRefresher> m_refresher;
    const std::shared_ptr<const Clock> m_clock;
    const std::function<double()> m_pauseFactor;

    // Serialises the read-modify-write steps of the stored pair. Taken before m_stateMutex, never
    // after; held across token-store calls, never across a network call or the handler.
    std::mutex m_pairMutex;

    mutable std::mutex m_stateMutex;  // guards what follows, down to m_pairVersion
    std::optional<AnonymousToken> m_anon;
    std::chrono::steady_clock::time_point m_anonExpiry =
        std::chrono::steady_clock::time_point::min();
    std::shared_ptr<Flight<TokenPair>> m_refreshTask;
    std::shared_ptr<Flight<AnonymousToken>> m_anonTask;
    std::optional<std::chrono::steady_clock::time_point> m_mintNotBefore;
    std::function<void()> m_onSignedOut;
    std::uint64_t m_pairVersion = 0;  // counts the writes of the stored pair made here

    std::atomic<int> m_waiters{0};

    std::mutex m_workersMutex;  // innermost; guards the two below
    std::vector<Worker> m_workers;
    bool m_closing = false;
};

}  // namespace marrowby
