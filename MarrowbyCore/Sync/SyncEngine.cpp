#include "MarrowbyCore/Sync/SyncEngine.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/HTTP/URL.h"
#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Sync/SyncDTOs.h"

#include <algorithm>
#include <charconv>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

// The whole text as a 64-bit decimal (one leading "+" allowed); anything else is 0.
std::int64_t parseCursor(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    std::string_view digits(*text);
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

std::vector<LocalStore::Stamp> stampsOf(const auto& records) {
    std::vector<LocalStore::Stamp> stamps;
    stamps.reserve(records.size());
    for (const auto& record : records) stamps.push_back({record.id, record.updatedAt});
    return stamps;
}

std::int64_t countWritten(const std::vector<bool>& written) {
    return std::count(written.begin(), written.end(), true);
}

// Apple sign-in body: only the keys that are given.
struct AppleSignInBody {
    std::string identityToken;
    std::string nonce;
    std::optional<std::string> authorizationCode;
    std::optional<std::string> email;
    std::optional<std::string> fullName;
    static constexpr auto fields() {
        using B = AppleSignInBody;
        return std::tuple{field("identityToken", &B::identityToken), field("nonce", &B::nonce),
                          field("authorizationCode", &B::authorizationCode),
                          field("email", &B::email), field("fullName", &B::fullName)};
    }
};

}  // namespace

SyncEngine::SyncEngine(std::string baseURL, std::shared_ptr<LocalStore> store,
                       std::shared_ptr<Credentials> credentials, std::shared_ptr<HttpClient> http)
    : m_baseURL(std::move(baseURL)),
      m_store(std::move(store)),
      m_credentials(std::move(credentials)),
      m_http(std::move(http)) {}

bool SyncEngine::isSignedIn() const {
    return m_credentials->isSignedIn();
}

std::vector<std::string> SyncEngine::lastRejected() const {
    std::lock_guard lock(m_rejectedMutex);
    return m_lastRejected;
}

std::int64_t SyncEngine::storedCursor() const {
    try {
        return parseCursor(m_store->metaValue(cursorKey));
    } catch (...) {
        return 0;  // an unreadable cursor only means asking for everything again
    }
}

SyncEngine::Result SyncEngine::sync(std::stop_token stop) {
    if (!m_credentials->isSignedIn()) return {};
    const std::int64_t cursor = storedCursor();

    const auto items = m_store->dirtyRecords<CollectionItem>(LocalStore::itemKind);
    const auto watch = m_store->dirtyRecords<WatchItem>(LocalStore::watchKind);
    const auto portfolios = m_store->dirtyRecords<Portfolio>(LocalStore::portfolioKind);

    SyncPayloadDTO payload;
    payload.portfolios.reserve(portfolios.size());
    for (const auto& p : portfolios) payload.portfolios.push_back(SyncPortfolioDTO::from(p));
    payload.items.reserve(items.size());
    for (const auto& i : items) payload.items.push_back(SyncItemDTO::from(i));
    payload.watch.reserve(watch.size());
    for (const auto& w : watch) payload.watch.push_back(SyncWatchDTO::from(w));

    HttpRequest request;
    request.method = "POST";
    request.url = URLs::appendPath(m_baseURL, "v1/me/sync") + "?since=" + std::to_string(cursor);
    request.setHeader("Content-Type", "application/json");
    request.timeout = 60s;
    request.body = JSON::encode(payload);

    // Decoded whole before anything is written: a body we cannot read changes nothing.
    const auto response = JSON::decode<SyncResponseDTO>(send(request, false, std::move(stop)));

    m_store->markClean(LocalStore::portfolioKind, stampsOf(portfolios));
    m_store->markClean(LocalStore::itemKind, stampsOf(items));
    m_store->markClean(LocalStore::watchKind, stampsOf(watch));
    {
        std::lock_guard lock(m_rejectedMutex);
        m_lastRejected = response.rejected.value_or(std::vector<std::string>{});
    }

    std::int64_t received = 0;
    std::vector<LocalStore::Remote<Portfolio>> remotePortfolios;
    for (const auto& dto : response.portfolios.value_or(std::vector<SyncPortfolioDTO>{})) {
        remotePortfolios.push_back({dto.id, dto.portfolio(), dto.updatedAt, dto.deleted});
    }
    received += countWritten(m_store->applyRemote(LocalStore::portfolioKind, remotePortfolios));
    std::vector<LocalStore::Remote<CollectionItem>> remoteItems;
    for (const auto& dto : response.items) {
        if (auto item = dto.collectionItem()) {
            remoteItems.push_back({dto.id, std::move(*item), dto.updatedAt, dto.deleted});
        }
    }
    received += countWritten(m_store->applyRemote(LocalStore::itemKind, remoteItems));
    std::vector<LocalStore::Remote<WatchItem>> remoteWatch;
    for (const auto& dto : response.watch) {
        if (auto entry = dto.watchItem()) {
            remoteWatch.push_back({dto.id, std::move(*entry), dto.updatedAt, dto.deleted});
        }
    }
    received += countWritten(m_store->applyRemote(LocalStore::watchKind, remoteWatch));

    // Never back: a lower cursor from the service leaves the stored one.
    const std::int64_t newCursor = std::max(storedCursor(), response.cursor);
    m_store->setMeta(std::to_string(newCursor), cursorKey);

    // Binders travel but are not counted.
    return {static_cast<std::int64_t>(items.size() + watch.size()), received};
}

std::string SyncEngine::send(const HttpRequest& prepared, bool isRetry, std::stop_token stop) {
    HttpRequest request = prepared;
    const std::string token = m_credentials->bearerToken(stop);
    request.setHeader("Authorization", "Bearer " + token);
    HttpResponse response = m_http->send(request, stop);
    if (response.status == 401 && !isRetry) {
        m_credentials->invalidate(token);
        return send(prepared, true, std::move(stop));
    }
    if (response.status >= 200 && response.status <= 299) return std::move(response.body);
    throw APIError::fromAnswer(response.status, response.body, &response);
}

void SyncEngine::adopt(const TokenPair& pair) {
    m_credentials->adopt(pair);
    m_store->setMeta(std::nullopt, cursorKey);
    m_store->markAllDirty();
}

void SyncEngine::signOut(std::stop_token stop) noexcept {
    try {
        m_credentials->signOut(std::move(stop));
    } catch (...) {
        // Signing out of this computer goes on whatever the revocation did.
    }
    try {
        m_store->setMeta(std::nullopt, cursorKey);
    } catch (...) {
    }
}

void SyncEngine::signInDirectly(const HttpRequest& request, std::stop_token stop) {
    const HttpResponse response = m_http->send(request, std::move(stop));
    if (response.status < 200 || response.status > 299) {
        throw APIError::fromAnswer(response.status, response.body, &response);
    }
    adopt(JSON::decode<TokenPair>(response.body));
}

void SyncEngine::devSignIn(const std::string& name, std::stop_token stop) {
    HttpRequest request;
    request.method = "POST";
    // Encoded, so a name with "&", "#" or blanks arrives as typed.
    request.url = URLs::withQuery(URLs::appendPath(m_baseURL, "v1/auth/dev"), {{"name", name}});
    request.timeout = 60s;
    signInDirectly(request, std::move(stop));
}

void SyncEngine::appleSignIn(const std::string& identityToken, const std::string& nonce,
                             const std::optional<std::string>& authorizationCode,
                             const std::optional<std::string>& email,
                             const std::optional<std::string>& fullName, std::stop_token stop) {
    HttpRequest request;
    request.method = "POST";
    request.url = URLs::appendPath(m_baseURL, "v1/auth/apple");
    request.timeout = 60s;
    request.setHeader("Content-Type", "application/json");
    request.body =
        JSON::encode(AppleSignInBody{identityToken, nonce, authorizationCode, email, fullName});
    signInDirectly(request, std::move(stop));
}

}  // namespace marrowby
