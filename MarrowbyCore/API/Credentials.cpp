#include "MarrowbyCore/API/Credentials.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/JWT.h"
#include "MarrowbyCore/API/SessionRefresher.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/HTTP/URL.h"
#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Keyring/SecretStore.h"
#include "MarrowbyCore/Keyring/TokenStore.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "TesmiraConfig.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <random>

namespace marrowby {

namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr auto kMargin = 30s;
constexpr const char* kDeviceIDKey = "device_id";

APIError signedOut() {
    return APIError::http(401, "signed out");
}

bool isRefusal(const APIError& error) {
    return error.kind() == APIError::Kind::http && error.status() == 401;
}

TransportError cancelled() {
    return TransportError(TransportError::Kind::cancelled, 0, "cancelled");
}

double defaultPauseFactor() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    // The upper end is included: the distribution's own range is half-open.
    std::uniform_real_distribution<double> factor(1.0, std::nextafter(1.3, 2.0));
    return factor(engine);
}

// `now` plus `seconds`, the distance cut to Credentials::longestWait either way.
SteadyTime later(SteadyTime now, double seconds) {
    const double bound = std::chrono::duration<double>(Credentials::longestWait).count();
    const double clamped = std::isnan(seconds) ? bound : std::clamp(seconds, -bound, bound);
    return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(clamped));
}

std::int64_t wholeSecondsUntil(SteadyTime deadline, SteadyTime now) {
    return static_cast<std::int64_t>(
        std::ceil(std::chrono::duration<double>(deadline - now).count()));
}

// Throws, for each waiter, its own copy of the exception now being handled, so threads never
// share one exception object. Call from inside a catch block.
std::function<void()> currentFailure() {
    try {
        throw;
    } catch (const APIError& error) {
        return [error] { throw error; };
    } catch (const TransportError& error) {
        return [error] { throw error; };
    } catch (const DecodeError& error) {
        return [error] { throw error; };
    } catch (...) {
        return [shared = std::current_exception()] { std::rethrow_exception(shared); };
    }
}

// Drops the waiter count again however the wait ends.
class WaiterCount {
public:
    explicit WaiterCount(std::atomic<int>& count) : m_count(count) {}
    ~WaiterCount() { --m_count; }
    WaiterCount(const WaiterCount&) = delete;
    WaiterCount& operator=(const WaiterCount&) = delete;

private:
    std::atomic<int>& m_count;
};

}  // namespace

// The outcome of one refresh or mint, published once to every caller that waits for it.
template <class T>
class Credentials::Flight {
public:
    void finish(T value) {
        {
            std::lock_guard lock(m_mutex);
            m_value = std::move(value);
            m_done = true;
        }
        m_ended.notify_all();
    }

    void fail(std::function<void()> error) {
        {
            std::lock_guard lock(m_mutex);
            m_error = std::move(error);
            m_done = true;
        }
        m_ended.notify_all();
    }

    T wait(const std::stop_token& stop) {
        std::unique_lock lock(m_mutex);
        if (!m_ended.wait(lock, stop, [this] { return m_done; })) throw cancelled();
        if (m_error) m_error();
        return *m_value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_ended;
    bool m_done = false;
    std::optional<T> m_value;
    std::function<void()> m_error;  // throws the failure
};

Credentials::Credentials(std::string baseURL, std::shared_ptr<TokenStore> tokens,
                         std::shared_ptr<SecretStore> secrets, std::shared_ptr<HttpClient> http,
                         std::shared_ptr<const SessionRefresher> refresher, Seams seams)
    : m_baseURL(std::move(baseURL)),
      m_tokens(std::move(tokens)),
      m_secrets(std::move(secrets)),
      m_http(std::move(http)),
      m_refresher(refresher ? std::move(refresher)
                            : std::make_shared<const AppSessionRefresher>(m_baseURL, m_http)),
      m_clock(seams.clock ? std::move(seams.clock) : Clock::system()),
      m_pauseFactor(seams.pauseFactor ? std::move(seams.pauseFactor) : defaultPauseFactor) {}

Credentials::~Credentials() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_workersMutex);
        m_closing = true;
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        worker.thread.request_stop();
        // A handler that let go of the last owner runs on one of these threads.
        if (worker.thread.get_id() == std::this_thread::get_id()) worker.thread.detach();
    }
}  // the jthreads join here

void Credentials::launch(std::function<void(std::stop_token)> body) {
    std::vector<Worker> ended;  // joined after the lock is released (declared before it)
    std::lock_guard lock(m_workersMutex);
    if (m_closing) throw cancelled();
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->finished->load(std::memory_order_acquire)) {
            ended.push_back(std::move(*it));
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back(
        Worker{std::jthread([body = std::move(body), finished](std::stop_token stop) {
                   body(std::move(stop));
                   finished->store(true, std::memory_order_release);
               }),
               finished});
}

template <class T>
T Credentials::await(Flight<T>& flight, const std::stop_token& stop, bool starter) {
    const WaiterCount count(m_waiters);
    try {
        return flight.wait(stop);
    } catch (const APIError& error) {
        if (starter && isRefusal(error)) throw signedOut();
        throw;
    }
}

bool Credentials::isValid(const std::string& accessToken) const {
    // Whole milliseconds on the left, so flooring the right side loses nothing: an integer
    // count exceeds floor(x) exactly when it exceeds x. It also keeps the sentinels of
    // jwtExpiry from overflowing a finer duration.
    return jwtExpiry(accessToken) >
           std::chrono::floor<std::chrono::milliseconds>(m_clock->wallNow() + kMargin);
}

bool Credentials::isSignedIn() const {
    return m_tokens->load().has_value();
}

std::optional<std::string> Credentials::userID() const {
    const auto pair = m_tokens->load();
    if (!pair || pair->userId.empty()) return std::nullopt;
    return pair->userId;
}

std::string Credentials::bearerToken(std::stop_token stop) {
    if (const auto pair = m_tokens->load()) {
        if (isValid(pair->accessToken)) return pair->accessToken;
        if (auto refreshed = runRefresh(stop, true)) return std::move(refreshed->accessToken);
        // Signed out while this call looked: go on as a signed-out caller.
    }
    {
        std::lock_guard lock(m_stateMutex);
        if (m_anon && m_anonExpiry > m_clock->steadyNow() + kMargin) return m_anon->accessToken;
    }
    return mintAnonymousToken(std::move(stop)).accessToken;
}

std::string Credentials::accessToken(std::stop_token stop) {
    const auto pair = m_tokens->load();
    if (!pair) throw signedOut();
    if (isValid(pair->accessToken)) return pair->accessToken;
    auto refreshed = runRefresh(stop, true);
    if (!refreshed) throw signedOut();
    return std::move(refreshed->accessToken);
}

std::string Credentials::refreshAccessToken(std::stop_token stop) {
    {
        std::lock_guard pairLock(m_pairMutex);
        auto pair = m_tokens->load();
        if (!pair) throw signedOut();
        pair->accessToken.clear();
        m_tokens->save(pair);
        std::lock_guard lock(m_stateMutex);
        ++m_pairVersion;
    }
    return refresh(std::move(stop)).accessToken;
}

TokenPair Credentials::refresh(std::stop_token stop) {
    auto refreshed = runRefresh(stop, false);
    if (!refreshed) throw signedOut();
    return std::move(*refreshed);
}

std::optional<TokenPair> Credentials::runRefresh(const std::stop_token& stop, bool onlyIfStale) {
    for (;;) {
        std::shared_ptr<Flight<TokenPair>> flight;
        bool starter = false;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(m_stateMutex);
            flight = m_refreshTask;
            version = m_pairVersion;
            if (flight) ++m_waiters;
        }
        if (!flight) {
            auto pair = m_tokens->load();
            if (!pair) return std::nullopt;
            if (onlyIfStale && isValid(pair->accessToken)) return pair;

            std::lock_guard lock(m_stateMutex);
            if (m_refreshTask) {
                flight = m_refreshTask;
            } else if (m_pairVersion != version) {
                // A refresh ended, or the pair was written, while it was read: starting from
                // that reading could spend a refresh token that is already spent.
                continue;
            } else {
                flight = std::make_shared<Flight<TokenPair>>();
                launch([this, flight, started = *pair](std::stop_token own) {
                    finishRefresh(flight, started, std::move(own));
                });
                m_refreshTask = flight;
                starter = true;
            }
            ++m_waiters;
        }
        return await(*flight, stop, starter);
    }
}

void Credentials::finishRefresh(const std::shared_ptr<Flight<TokenPair>>& flight,
                                const TokenPair& started, std::stop_token stop) noexcept {
    std::optional<TokenPair> fresh;
    std::function<void()> failure;
    bool refused = false;
    try {
        fresh = m_refresher->refresh(started.refreshToken, std::move(stop));
        if (fresh->userId.empty()) fresh->userId = started.userId;
    } catch (const APIError& error) {
        refused = isRefusal(error);
        failure = currentFailure();
    } catch (...) {
        failure = currentFailure();
    }

    std::function<void()> handler;
    {
        std::lock_guard pairLock(m_pairMutex);
        bool wrote = false;
        if (fresh || refused) {
            try {
                // Only over the pair this refresh started from: after a sign-out or an adopt
                // the outcome belongs to a session that is gone, and writing it would undo them.
                const auto stored = m_tokens->load();
                if (stored && stored->refreshToken == started.refreshToken) {
                    m_tokens->save(refused ? std::nullopt : fresh);
                    wrote = true;
                }
            } catch (...) {
                // A store that throws after all: the pair stays as it was.
            }
        }
        std::lock_guard lock(m_stateMutex);
        if (m_refreshTask == flight) m_refreshTask.reset();
        if (wrote) ++m_pairVersion;
        if (wrote && refused) handler = m_onSignedOut;
    }
    if (handler) {
        try {
            handler();
        } catch (...) {
            // The waiters still get their outcome.
        }
    }
    if (fresh) {
        flight->finish(std::move(*fresh));
    } else {
        flight->fail(std::move(failure));
    }
}

void Credentials::invalidate(const std::string& token) noexcept {
    try {
        {
            std::lock_guard lock(m_stateMutex);
            if (m_anon && m_anon->accessToken == token) {
                m_anon.reset();
                m_anonExpiry = SteadyTime::min();
            }
        }
        std::lock_guard pairLock(m_pairMutex);
        auto pair = m_tokens->load();
        if (!pair || pair->accessToken != token) return;
        pair->accessToken.clear();
        m_tokens->save(pair);
        std::lock_guard lock(m_stateMutex);
        ++m_pairVersion;
    } catch (...) {
        // Nothing to report: the next call finds the token refused again.
    }
}

void Credentials::adopt(const TokenPair& pair) {
    std::lock_guard pairLock(m_pairMutex);
    m_tokens->save(pair);
    std::lock_guard lock(m_stateMutex);
    ++m_pairVersion;
    m_anon.reset();
    m_anonExpiry = SteadyTime::min();
}

void Credentials::signOut(std::stop_token stop) {
    if (const auto pair = m_tokens->load())
        m_refresher->revoke(pair->refreshToken, std::move(stop));
    std::lock_guard pairLock(m_pairMutex);
    m_tokens->save(std::nullopt);
    std::lock_guard lock(m_stateMutex);
    ++m_pairVersion;
    m_anon.reset();
    m_anonExpiry = SteadyTime::min();
}

void Credentials::clearTokens() {
    std::lock_guard pairLock(m_pairMutex);
    m_tokens->save(std::nullopt);
    std::lock_guard lock(m_stateMutex);
    ++m_pairVersion;
}

void Credentials::setOnSignedOut(std::function<void()> handler) {
    std::lock_guard lock(m_stateMutex);
    m_onSignedOut = std::move(handler);
}

AnonymousToken Credentials::mintAnonymousToken(std::stop_token stop) {
    std::shared_ptr<Flight<AnonymousToken>> flight;
    bool starter = false;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_anonTask) {
            flight = m_anonTask;
        } else {
            // Only a new mint is held back by the pause; joiners of a running one never are.
            const auto now = m_clock->steadyNow();
            if (m_mintNotBefore && *m_mintNotBefore > now) {
                throw APIError::rateLimited(wholeSecondsUntil(*m_mintNotBefore, now));
            }
            flight = std::make_shared<Flight<AnonymousToken>>();
            launch([this, flight](std::stop_token own) { finishMint(flight, std::move(own)); });
            m_anonTask = flight;
            starter = true;
        }
        ++m_waiters;
    }
    return await(*flight, stop, starter);
}

void Credentials::finishMint(const std::shared_ptr<Flight<AnonymousToken>>& flight,
                             std::stop_token stop) noexcept {
    std::optional<AnonymousToken> token;
    std::function<void()> failure;
    std::optional<std::int64_t> wait;
    try {
        token = requestAnonymousToken(std::move(stop));
    } catch (const APIError& error) {
        if (error.kind() == APIError::Kind::rateLimited) wait = error.rateLimitSeconds();
        failure = currentFailure();
    } catch (...) {
        failure = currentFailure();
    }
    double factor = 1.0;
    if (wait) {
        try {
            factor = m_pauseFactor();
        } catch (...) {
        }
    }

    {
        std::lock_guard lock(m_stateMutex);
        const auto now = m_clock->steadyNow();
        if (token) {
            m_anon = token;
            m_anonExpiry = later(now, static_cast<double>(token->expiresIn));
        } else if (wait) {
            m_mintNotBefore = later(now, static_cast<double>(*wait) * factor);
        }
        if (m_anonTask == flight) m_anonTask.reset();
    }
    if (token) {
        flight->finish(std::move(*token));
    } else {
        flight->fail(std::move(failure));
    }
}

std::string Credentials::deviceID() {
    // Any stored value is kept, even an empty one: the service knows the device by it.
    if (auto stored = m_secrets->get(kDeviceIDKey)) return std::move(*stored);
    std::string id = Uuid::random();
    m_secrets->set(kDeviceIDKey, id);
    return id;
}

AnonymousToken Credentials::requestAnonymousToken(std::stop_token stop) {
    const nlohmann::json body = {{"platform", config::platform}, {"device_id", deviceID()}};
    return postAnonymous(body.dump(), std::move(stop));
}

AnonymousToken Credentials::postAnonymous(std::string body, std::stop_token stop) {
    HttpRequest request;
    request.method = "POST";
    request.url = URLs::appendPath(m_baseURL, "v1/auth/anonymous");
    request.timeout = 60s;
    // No Authorization and no Accept: this request is how a token is had in the first place.
    request.setHeader("Content-Type", "application/json");
    request.body = std::move(body);
    const HttpResponse response = m_http->send(request, std::move(stop));
    if (response.status != 200) {
        throw APIError::fromAnswer(response.status, response.body, &response);
    }
    return JSON::decode<AnonymousToken>(response.body);
}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::AnonymousToken)
