#include "MarrowbyCore/Accounts/TesmiraAccount.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/Accounts/PKCE.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Keyring/KeyStore.h"

#include <algorithm>

MARROWBY_JSON_CODING(marrowby::TesmiraAccount::Cache)

namespace marrowby {

namespace {

constexpr int kVerifierLength = 64;

const std::string& slotName() {
    static const std::string name(TesmiraAccount::cacheSlot);
    return name;
}

// What a failed sign-in reports: our own error as it is, the text of the card-data client's
// error, else "other".
AccountError signInFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& failure) {
        return failure;
    } catch (const APIError& failure) {
        return AccountError::authorization(failure.errorDescription());
    } catch (...) {
        return AccountError::authorization("other");
    }
}

}  // namespace

struct TesmiraAccount::Listener {
    ListenerId id = 0;
    ChangeListener callback;
    // Held while the callback runs, so a removal waits for a call in progress; recursive, so a
    // listener can remove itself.
    std::recursive_mutex calling;
    bool removed = false;  // guarded by `calling`
};

TesmiraAccount::TesmiraAccount(AccountsConfig config, std::shared_ptr<Credentials> credentials,
                               std::shared_ptr<KeyStore> store, std::shared_ptr<HttpClient> http)
    : m_client(config, std::move(http)),
      m_credentials(std::move(credentials)),
      m_store(std::move(store)),
      m_config(std::move(config)) {}

// --- Readers and hooks ---------------------------------------------------------------------

AccountsConfig TesmiraAccount::config() const {
    std::lock_guard lock(m_mutex);
    return m_config;
}

void TesmiraAccount::setConfig(AccountsConfig config) {
    Changes changes;
    {
        std::lock_guard lock(m_mutex);
        if (m_config != config) {
            m_config = std::move(config);
            changes.push_back(Field::config);
        }
    }
    notify(changes);
}

TesmiraAccount::Phase TesmiraAccount::phase() const {
    std::lock_guard lock(m_mutex);
    return m_phase;
}

std::optional<AccountProfile> TesmiraAccount::profile() const {
    std::lock_guard lock(m_mutex);
    return m_profile;
}

std::optional<std::string> TesmiraAccount::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

std::optional<AccountError> TesmiraAccount::lastSignInFailure() const {
    std::lock_guard lock(m_mutex);
    return m_lastSignInFailure;
}

TesmiraAccount::Snapshot TesmiraAccount::snapshot() const {
    std::lock_guard lock(m_mutex);
    return {m_config, m_phase, m_profile, m_lastError, m_lastSignInFailure};
}

std::optional<TesmiraAccount::Cache> TesmiraAccount::cache() const {
    std::lock_guard lock(m_mutex);
    return m_cache;
}

TesmiraAccount::WebAuthenticator TesmiraAccount::webAuthenticator() const {
    std::lock_guard lock(m_mutex);
    return m_webAuthenticator;
}

void TesmiraAccount::setWebAuthenticator(WebAuthenticator hook) {
    std::lock_guard lock(m_mutex);
    m_webAuthenticator = std::move(hook);
}

TesmiraAccount::AdoptSession TesmiraAccount::adoptSession() const {
    std::lock_guard lock(m_mutex);
    return m_adoptSession;
}

void TesmiraAccount::setAdoptSession(AdoptSession hook) {
    std::lock_guard lock(m_mutex);
    m_adoptSession = std::move(hook);
}

TesmiraAccount::OnSignedOut TesmiraAccount::onSignedOut() const {
    std::lock_guard lock(m_mutex);
    return m_onSignedOut;
}

void TesmiraAccount::setOnSignedOut(OnSignedOut hook) {
    std::lock_guard lock(m_mutex);
    m_onSignedOut = std::move(hook);
}

// --- Listeners -----------------------------------------------------------------------------

TesmiraAccount::ListenerId TesmiraAccount::addChangeListener(ChangeListener listener) {
    auto entry = std::make_shared<Listener>();
    entry->callback = std::move(listener);
    std::lock_guard lock(m_listenersMutex);
    entry->id = m_nextListenerId++;
    m_listeners.push_back(entry);
    return entry->id;
}

void TesmiraAccount::removeChangeListener(ListenerId id) {
    std::shared_ptr<Listener> entry;
    {
        std::lock_guard lock(m_listenersMutex);
        const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                     [id](const auto& listener) { return listener->id == id; });
        if (it == m_listeners.end()) return;
        entry = *it;
        m_listeners.erase(it);
    }
    std::lock_guard calling(entry->calling);
    entry->removed = true;
}

void TesmiraAccount::notify(const Changes& changes) {
    if (changes.empty()) return;
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(m_listenersMutex);
        listeners = m_listeners;
    }
    for (const auto& listener : listeners) {
        std::lock_guard calling(listener->calling);
        if (listener->removed) continue;
        for (const Field field : changes) {
            try {
                listener->callback(field);
            } catch (...) {
                // A listener's failure is its own; the change has happened all the same.
            }
        }
    }
}

void TesmiraAccount::setPhase(Phase phase, Changes& changes) {
    if (m_phase == phase) return;
    m_phase = phase;
    changes.push_back(Field::phase);
}

void TesmiraAccount::setProfile(std::optional<AccountProfile> profile, Changes& changes) {
    if (m_profile == profile) return;
    m_profile = std::move(profile);
    changes.push_back(Field::profile);
}

void TesmiraAccount::setLastError(std::optional<std::string> text, Changes& changes) {
    if (m_lastError == text) return;
    m_lastError = std::move(text);
    changes.push_back(Field::lastError);
}

void TesmiraAccount::setLastSignInFailure(std::optional<AccountError> failure, Changes& changes) {
    if (m_lastSignInFailure == failure) return;
    m_lastSignInFailure = std::move(failure);
    changes.push_back(Field::lastSignInFailure);
}

// --- Cache ---------------------------------------------------------------------------------

std::optional<TesmiraAccount::Cache> TesmiraAccount::loadCache(const std::string& accountID) {
    const auto text = m_store->load(slotName());
    if (!text) return std::nullopt;
    Cache cache;
    try {
        cache = JSON::decode<Cache>(*text);
    } catch (const DecodeError&) {
        return std::nullopt;  // left in place; the next sign-in replaces it
    }
    std::lock_guard lock(m_mutex);
    if (cache.issuer != m_config.issuer || cache.accountID != accountID) return std::nullopt;
    return cache;
}

void TesmiraAccount::saveCache(const Cache& cache) {
    std::string text;
    try {
        text = JSON::encode(cache);
    } catch (const EncodeError&) {
        return;
    }
    m_store->save(text, slotName());
}

void TesmiraAccount::removeStoredCache() {
    if (m_store->contains(slotName())) m_store->save(std::nullopt, slotName());
}

std::optional<TesmiraAccount::Cache> TesmiraAccount::cacheWithProfile(
    const AccountProfile& profile) {
    std::optional<Cache> cache = m_cache;
    if (!cache) {
        if (!m_profile) return std::nullopt;
        cache = Cache{m_config.issuer, m_profile->id, m_profile};
    }
    cache->profile = profile;
    m_cache = cache;
    return cache;
}

// --- Restore and refresh -------------------------------------------------------------------

void TesmiraAccount::restore(bool refresh, std::stop_token stop) {
    Changes changes;
    bool signedIn = false;
    {
        // Read under the cache lock, so a sign-out's reset cannot fall between this reading and
        // what is made of it.
        std::lock_guard cacheLock(m_cacheMutex);
        const auto userID = m_credentials->userID();
        if (userID) {
            signedIn = true;
            auto cache = loadCache(*userID);
            AccountProfile shown;
            if (cache && cache->profile) {
                shown = *cache->profile;
            } else {
                shown.id = *userID;
            }
            std::lock_guard lock(m_mutex);
            setPhase(Phase::signedIn, changes);
            setProfile(std::move(shown), changes);
            m_cache = std::move(cache);
        } else {
            {
                std::lock_guard lock(m_mutex);
                m_cache.reset();
            }
            removeStoredCache();
        }
    }
    notify(changes);
    if (signedIn && refresh) this->refresh(std::move(stop));
}

void TesmiraAccount::refresh(std::stop_token stop) {
    Changes changes;
    {
        std::lock_guard lock(m_mutex);
        if (m_phase != Phase::signedIn || m_refreshRunning) return;
        m_refreshRunning = true;
        setLastError(std::nullopt, changes);
    }
    struct Running {
        TesmiraAccount& account;
        ~Running() {
            std::lock_guard lock(account.m_mutex);
            account.m_refreshRunning = false;
        }
    } running{*this};
    notify(changes);
    changes.clear();

    const auto startedFor = m_credentials->userID();
    std::optional<AccountProfile> fetched;
    try {
        fetched = authorized(
            [&](const std::string& token) { return m_client.profile(token, stop); }, stop);
    } catch (...) {
        return;  // nothing shown; the profile and cache stay as they are
    }

    {
        std::lock_guard cacheLock(m_cacheMutex);
        // The session may have ended or changed hands while the profile was on its way; the
        // old user's profile must not come back onto the model or into the key store.
        if (m_credentials->userID() != startedFor) return;
        std::optional<Cache> toStore;
        {
            std::lock_guard lock(m_mutex);
            if (m_phase != Phase::signedIn) return;
            setProfile(*fetched, changes);
            toStore = cacheWithProfile(*fetched);
        }
        if (toStore) saveCache(*toStore);
    }
    notify(changes);
}

// --- Sign-in -------------------------------------------------------------------------------

void TesmiraAccount::signIn(bool signup, std::stop_token stop) {
    Changes changes;
    Phase previous = Phase::signedOut;
    WebAuthenticator authenticator;
    std::string scheme;
    {
        std::lock_guard lock(m_mutex);
        if (m_phase == Phase::signingIn) return;
        if (!m_webAuthenticator) {
            const AccountError failure = AccountError::notConfigured();
            setLastError(failure.errorDescription(), changes);
            setLastSignInFailure(failure, changes);
        } else {
            authenticator = m_webAuthenticator;
            scheme = m_config.callbackScheme;
            setLastError(std::nullopt, changes);
            setLastSignInFailure(std::nullopt, changes);
            previous = m_phase;
            setPhase(Phase::signingIn, changes);
        }
    }
    notify(changes);
    changes.clear();
    if (!authenticator) return;

    // Whatever happens below, the phase does not stay at signingIn.
    struct Settle {
        TesmiraAccount& account;
        bool done = false;
        ~Settle() {
            if (done) return;
            try {
                account.endSignIn(Phase::signedOut, AccountError::authorization("other"));
            } catch (...) {
            }
        }
    } settle{*this};

    AccountProfile profile;
    bool adopting = false;
    try {
        const AuthorizationRequest request =
            m_client.authorizationURL(PKCE::verifier(kVerifierLength), PKCE::state(), signup);
        if (stop.stop_requested()) throw AccountError::cancelled();
        const std::string callback = authenticator(request.url, scheme, stop);
        if (stop.stop_requested()) throw AccountError::cancelled();
        const std::string code = m_client.handleCallback(callback, request.state);
        TokenPair pair = m_client.exchange(code, request.verifier, stop);
        profile = m_client.profile(pair.accessToken, stop);
        if (!pair.userId.empty() && pair.userId != profile.id) {
            throw AccountError::invalidResponse("account mismatch");
        }
        pair.userId = profile.id;
        if (stop.stop_requested()) throw AccountError::cancelled();

        adopting = true;
        if (const AdoptSession adopt = adoptSession()) {
            adopt(pair);
        } else {
            m_credentials->adopt(pair);
        }
    } catch (...) {
        // Before the adoption a requested stop is a cancellation, never the transport's
        // "can't reach" that the cut request would read as.
        const AccountError failure = !adopting && stop.stop_requested()
                                         ? AccountError::cancelled()
                                         : signInFailure(std::current_exception());
        endSignIn(previous, failure);
        settle.done = true;
        return;
    }

    // Adopted: from here on nothing fails.
    {
        std::lock_guard cacheLock(m_cacheMutex);
        bool foreign = false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_cache || m_cache->accountID != profile.id) {
                m_cache.reset();
                foreign = true;
            }
        }
        if (foreign) removeStoredCache();
        std::optional<Cache> toStore;
        {
            std::lock_guard lock(m_mutex);
            setProfile(profile, changes);
            setPhase(Phase::signedIn, changes);
            toStore = cacheWithProfile(profile);
        }
        if (toStore) saveCache(*toStore);
    }
    settle.done = true;
    notify(changes);
    refresh(std::move(stop));
}

void TesmiraAccount::endSignIn(Phase previous, const AccountError& failure) {
    const bool cancelled = failure == AccountError::cancelled();
    const bool stored = !cancelled && m_credentials->isSignedIn();
    Changes changes;
    {
        std::lock_guard lock(m_mutex);
        if (cancelled) {
            // Another operation that already moved the phase (a sign-out meanwhile) stands.
            if (m_phase == Phase::signingIn) {
                setPhase(previous == Phase::signedIn ? Phase::signedIn : Phase::signedOut, changes);
            }
            setLastSignInFailure(failure, changes);
        } else {
            setPhase(stored ? Phase::signedIn : Phase::signedOut, changes);
            setLastError(failure.errorDescription(), changes);
            setLastSignInFailure(failure, changes);
        }
    }
    notify(changes);
}

// --- Sign-out ------------------------------------------------------------------------------

void TesmiraAccount::signOut(std::stop_token stop) {
    try {
        m_credentials->signOut(std::move(stop));
    } catch (...) {
        try {
            m_credentials->clearTokens();
        } catch (...) {
        }
    }
    finishSignOut(std::nullopt);
}

void TesmiraAccount::signOutEverywhere(std::stop_token stop) {
    endAccount(&AccountsClient::signOutEverywhere, std::move(stop));
}

void TesmiraAccount::deleteAccount(std::stop_token stop) {
    endAccount(&AccountsClient::deleteAccount, std::move(stop));
}

void TesmiraAccount::endAccount(void (AccountsClient::*call)(const std::string&, std::stop_token)
                                    const,
                                std::stop_token stop) {
    authorized([&](const std::string& token) { (m_client.*call)(token, stop); }, stop);
    // The service already ended every session, this computer's too: nothing to revoke.
    m_credentials->clearTokens();
    finishSignOut(std::nullopt);
}

void TesmiraAccount::signedOutByServer() {
    finishSignOut(AccountError::signedOut("revoked").errorDescription(), true);
}

void TesmiraAccount::finishSignOut(std::optional<std::string> message) {
    finishSignOut(std::move(message), false);
}

void TesmiraAccount::finishSignOut(std::optional<std::string> message, bool unlessSignedOut) {
    Changes changes;
    OnSignedOut hook;
    {
        std::lock_guard cacheLock(m_cacheMutex);
        {
            std::lock_guard lock(m_mutex);
            if (unlessSignedOut && m_phase == Phase::signedOut) return;
            m_cache.reset();
        }
        removeStoredCache();
        std::lock_guard lock(m_mutex);
        setProfile(std::nullopt, changes);
        setPhase(Phase::signedOut, changes);
        setLastError(std::move(message), changes);
        hook = m_onSignedOut;
    }
    notify(changes);
    if (hook) {
        try {
            hook();
        } catch (...) {
            // The reset has happened; the hook's own failure does not undo it.
        }
    }
}

std::string TesmiraAccount::webURL(std::string_view path) const {
    std::string issuer;
    {
        std::lock_guard lock(m_mutex);
        issuer = m_config.issuer;
    }
    return AccountsClient::url(issuer, path);
}

// --- Authorized calls ----------------------------------------------------------------------

void TesmiraAccount::authorizedCall(const std::function<void(const std::string&)>& call,
                                    std::stop_token stop) {
    std::string token;
    try {
        token = m_credentials->accessToken(stop);
    } catch (...) {
        throw accountError(std::current_exception());
    }
    try {
        call(token);
        return;
    } catch (const AccountError& failure) {
        if (failure.kind() != AccountError::Kind::unauthorized) throw;
    }
    try {
        token = m_credentials->refreshAccessToken(stop);
    } catch (...) {
        throw accountError(std::current_exception());
    }
    try {
        call(token);
    } catch (const AccountError& failure) {
        if (failure.kind() == AccountError::Kind::unauthorized) {
            throw AccountError::signedOut(failure.message());
        }
        throw;
    }
}

AccountError TesmiraAccount::accountError(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const APIError& failure) {
        if (failure.kind() == APIError::Kind::offline) return AccountError::network("offline");
        if (failure.kind() == APIError::Kind::http && failure.status() == 401) {
            return AccountError::signedOut(failure.text());
        }
        return AccountError::network(failure.errorDescription());
    } catch (const AccountError& failure) {
        return failure;
    } catch (const std::exception& failure) {
        return AccountError::network(failure.what());
    } catch (...) {
        return AccountError::network("unknown error");
    }
}

}  // namespace marrowby
