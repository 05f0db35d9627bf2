// The account model the whole user interface reads: the sign-in phase, the signed-in user's
// profile, the last account failure and the failure of the last sign-in; browser sign-in,
// sign-out (here, everywhere), account deletion, and a profile cache in the account key store.
#pragma once

#include "MarrowbyCore/Accounts/AccountError.h"
#include "MarrowbyCore/Accounts/AccountProfile.h"
#include "MarrowbyCore/Accounts/AccountsClient.h"
#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/TokenPair.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace marrowby {

class Credentials;
class HttpClient;
class KeyStore;

// Thread-safe. One lock guards the model's fields; it is never held across a network call, a
// key-store call, a hook or a listener, so readers never wait for I/O. The operations (restore,
// refresh, signIn, signOut, signOutEverywhere, deleteAccount) block: run them on a worker
// thread, never on the GUI thread.
//
// Listeners hear which tracked field changed (config, phase, profile, lastError,
// lastSignInFailure), after the lock is released, on the thread that made the change, and only
// when the new value differs from the old one. Read the current value from the model; what a
// listener throws is dropped.
class TesmiraAccount final {
public:
    enum class Phase { signedOut, signingIn, signedIn };

    // The stored copy of the signed-in user's profile, so a restarted application shows the
    // user before the network answers. Counts only for the issuer and account it names.
    struct Cache {
        std::string issuer;
        std::string accountID;
        std::optional<AccountProfile> profile;

        static constexpr auto fields() {
            return std::tuple{field("issuer", &Cache::issuer),
                              field("accountId", &Cache::accountID),
                              field("profile", &Cache::profile)};
        }
        bool operator==(const Cache&) const = default;
    };

    enum class Field { config, phase, profile, lastError, lastSignInFailure };

    struct Snapshot {
        AccountsConfig config;
        Phase phase = Phase::signedOut;
        std::optional<AccountProfile> profile;
        std::optional<std::string> lastError;
        std::optional<AccountError> lastSignInFailure;
    };

    // The browser sign-in, installed once at start-up by the platform's driver.
    //
    // - Called only by signIn(), on the worker thread that runs it, with no model lock held. The
    //   driver moves its own GUI work to the GUI thread and blocks this thread until the outcome.
    // - Blocks until exactly one outcome: it returns the complete callback URL text exactly as
    //   received (no parsing or re-serialising: the callback check compares text), or throws
    //   AccountError: cancelled() when the user cancels; otherwise authorization() with "the
    //   sign-in window couldn't open" (no callback can reach it), the failure's description, or
    //   "no callback". A URL that arrives together with an error wins. A page that no browser
    //   took is no outcome: the address can still be opened by hand, so it keeps waiting.
    // - No time limit. When `stop` is requested (the application shutting down, the only time
    //   the application asks), it returns promptly by throwing cancelled(). It can be called
    //   again for later sign-ins.
    // - Any other exception is reported as authorization() with the text of a typed error that
    //   has a user-facing text, else "other".
    using WebAuthenticator = std::function<std::string(
        const std::string& authorizeUrl, const std::string& callbackScheme, std::stop_token stop)>;
    // Makes a new session's pair the credentials' current session; may throw (the sign-in then
    // fails). Without one the model calls Credentials::adopt itself.
    using AdoptSession = std::function<void(const TokenPair&)>;
    // Told once after every local sign-out; what it throws is dropped (the reset stands).
    using OnSignedOut = std::function<void()>;

    using ChangeListener = std::function<void(Field)>;
    using ListenerId = std::uint64_t;

    // The name of the cache's slot in the key store.
    static constexpr std::string_view cacheSlot = "account_cache";

    // Reads and calls nothing. The client keeps its own copy of `config`.
    TesmiraAccount(AccountsConfig config, std::shared_ptr<Credentials> credentials,
                   std::shared_ptr<KeyStore> store, std::shared_ptr<HttpClient> http);
    TesmiraAccount(const TesmiraAccount&) = delete;
    TesmiraAccount& operator=(const TesmiraAccount&) = delete;

    [[nodiscard]] AccountsConfig config() const;
    // Changes what the model reports, the issuer a cache must name and the scheme handed to
    // the web authenticator; not the client's copy.
    void setConfig(AccountsConfig config);
    [[nodiscard]] Phase phase() const;
    [[nodiscard]] std::optional<AccountProfile> profile() const;
    [[nodiscard]] std::optional<std::string> lastError() const;
    [[nodiscard]] std::optional<AccountError> lastSignInFailure() const;
    // The five tracked fields, read together.
    [[nodiscard]] Snapshot snapshot() const;
    // The in-memory copy of the stored cache.
    [[nodiscard]] std::optional<Cache> cache() const;

    [[nodiscard]] const AccountsClient& client() const { return m_client; }
    [[nodiscard]] const std::shared_ptr<Credentials>& credentials() const { return m_credentials; }

    [[nodiscard]] WebAuthenticator webAuthenticator() const;
    void setWebAuthenticator(WebAuthenticator hook);
    [[nodiscard]] AdoptSession adoptSession() const;
    void setAdoptSession(AdoptSession hook);
    [[nodiscard]] OnSignedOut onSignedOut() const;
    void setOnSignedOut(OnSignedOut hook);

    // After removeChangeListener returns, the listener is no longer called, and no call of it is
    // running on another thread. Do not remove one listener from inside another.
    ListenerId addChangeListener(ChangeListener listener);
    void removeChangeListener(ListenerId id);

    // At launch: with a stored user id, signedIn with the cached profile (or a placeholder with
    // that id), then refresh() when asked; without one, drops the stored cache. Never fails.
    void restore(bool refresh, std::stop_token stop = {});

    // Fetches the profile while signedIn, unless another refresh runs. Clears lastError first; a
    // failure changes nothing else. A profile is applied only if the same user is still signed
    // in when it arrives. Never fails.
    void refresh(std::stop_token stop = {});

    // Browser sign-in with PKCE; the outcome is read from the fields afterwards. Never fails,
    // never leaves the phase at signingIn. A stop before the session is adopted ends it like a
    // cancellation; after that the call completes, and only its closing refresh may be cut.
    void signIn(bool signup, std::stop_token stop = {});

    // Revokes the session (ignoring how that goes) and resets locally, whatever the phase.
    void signOut(std::stop_token stop = {});
    // End every session, or delete the account, at the service; only once it confirmed, forget
    // the stored pair (without revoking) and reset locally. Throw AccountError; a failure
    // changes nothing.
    void signOutEverywhere(std::stop_token stop = {});
    void deleteAccount(std::stop_token stop = {});

    // The service ended the session: reset with the signed-out text; nothing when signed out.
    void signedOutByServer();
    // The local reset every sign-out ends with; calls onSignedOut once.
    void finishSignOut(std::optional<std::string> message);

    [[nodiscard]] std::string webURL(std::string_view path) const;
    [[nodiscard]] std::string accountPageURL() const { return webURL("/account"); }
    [[nodiscard]] std::string termsURL() const { return webURL("/terms"); }
    [[nodiscard]] std::string privacyURL() const { return webURL("/privacy"); }

    // Runs `call` with a fresh access token; after an `unauthorized` failure forces one refresh
    // and runs it once more, whose second `unauthorized` becomes signedOut with the same text.
    // Credential failures arrive as accountError() of them.
    template <class F>
    auto authorized(F&& call, std::stop_token stop = {})
        -> std::invoke_result_t<F&, const std::string&> {
        using Result = std::invoke_result_t<F&, const std::string&>;
        if constexpr (std::is_void_v<Result>) {
            authorizedCall([&](const std::string& token) { call(token); }, std::move(stop));
        } else {
            std::optional<Result> result;
            authorizedCall([&](const std::string& token) { result.emplace(call(token)); },
                           std::move(stop));
            return std::move(*result);
        }
    }

    // Any failure in the account's terms: offline is network("offline"), an http 401 is
    // signedOut with its message, an AccountError stays, another APIError is network with its
    // text, anything else network with its description.
    [[nodiscard]] static AccountError accountError(std::exception_ptr error);

private:
    struct Listener;
    using Changes = std::vector<Field>;

    void authorizedCall(const std::function<void(const std::string&)>& call, std::stop_token stop);
    void notify(const Changes& changes);

    // Under m_mutex: assign and note a real change.
    void setPhase(Phase phase, Changes& changes);
    void setProfile(std::optional<AccountProfile> profile, Changes& changes);
    void setLastError(std::optional<std::string> text, Changes& changes);
    void setLastSignInFailure(std::optional<AccountError> failure, Changes& changes);

    // Cache steps; call with m_cacheMutex held and m_mutex not held.
    [[nodiscard]] std::optional<Cache> loadCache(const std::string& accountID);
    void saveCache(const Cache& cache);
    void removeStoredCache();
    // Under m_mutex: the cache of the shown profile's account, now holding `profile`; becomes
    // the in-memory cache.
    [[nodiscard]] std::optional<Cache> cacheWithProfile(const AccountProfile& profile);

    // Ends a failed sign-in; `cancelled` keeps the previous phase.
    void endSignIn(Phase previous, const AccountError& failure);
    void finishSignOut(std::optional<std::string> message, bool unlessSignedOut);
    void endAccount(void (AccountsClient::*call)(const std::string&, std::stop_token) const,
                    std::stop_token stop);

    const AccountsClient m_client;
    const std::shared_ptr<Credentials> m_credentials;
    const std::shared_ptr<KeyStore> m_store;

    // Orders the changes of the stored cache against each other and against the sign-out
    // reset. Taken before m_mutex; held across key-store and token-store calls, never across a
    // network call, a hook or a listener.
    std::mutex m_cacheMutex;

    mutable std::mutex m_mutex;  // guards everything below, down to the hooks
    AccountsConfig m_config;
    Phase m_phase = Phase::signedOut;
    std::optional<AccountProfile> m_profile;
    std::optional<std::string> m_lastError;
    std::optional<AccountError> m_lastSignInFailure;
    std::optional<Cache> m_cache;
    bool m_refreshRunning = false;
    WebAuthenticator m_webAuthenticator;
    AdoptSession m_adoptSession;
    OnSignedOut m_onSignedOut;

    mutable std::mutex m_listenersMutex;  // guards the two below; innermost
    std::vector<std::shared_ptr<Listener>> m_listeners;
    ListenerId m_nextListenerId = 1;
};

}  // namespace marrowby
