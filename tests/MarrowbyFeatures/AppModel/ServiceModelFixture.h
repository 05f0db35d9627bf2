// A model over the loopback fake of the service: the live client, a real sync engine and real
// credentials over a memory token store (signed in with a far-future token, or signed out).
#pragma once

#include "ModelFixture.h"
#include "qt/QtWaits.h"

#include "FakeAccountService.h"
#include "FakeService.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/API/SessionRefresher.h"
#include "MarrowbyCore/Crypto/Base64.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"

#include <atomic>

namespace marrowby::test {

// Refreshes nothing: the tests' token is valid until 2100.
class IdleRefresher final : public SessionRefresher {
public:
    TokenPair refresh(const std::string&, std::stop_token) const override {
        throw APIError::http(400, "invalid_grant");
    }
    void revoke(const std::string&, std::stop_token) const noexcept override {}
};

inline std::string farFutureToken(const std::string& user) {
    return "eyJhbGciOiJub25lIn0." +
           Base64URL::encode(R"({"sub": ")" + user + R"(", "exp": 4102444800})") + ".sig";
}

inline std::string valuationBody(std::int64_t current, const std::string& items = "[]") {
    return R"({"currency": "USD", "range": "3m", "mode": "actual", "points": [],
        "current": {"minor": )" +
           std::to_string(current) + R"(, "currency": "USD"},
        "cost_basis": {"minor": 0, "currency": "USD"}, "priced_items": 0, "unpriced_items": 0,
        "items": )" +
           items + "}";
}

inline std::string syncBody(std::int64_t cursor, const std::string& items = "[]") {
    return R"({"cursor": )" + std::to_string(cursor) + R"(, "items": )" + items +
           R"(, "watch": []})";
}

inline std::vector<HttpHeader> jsonHeaders() {
    return {{"Content-Type", "application/json"}};
}

// An answer of the fake with a JSON body, held back `delay`.
inline testsupport::FakeResponse jsonResponse(std::string body, int status = 200,
                                              std::chrono::milliseconds delay = {}) {
    return {status, jsonHeaders(), std::move(body), delay};
}

// Signed-out requests carry an anonymous token.
inline void serveAnonymousTokens(testsupport::FakeService& service) {
    service.on("POST", "/v1/auth/anonymous", jsonResponse(R"({"access_token": "anon-1",
        "expires_in": 3600, "scope": "catalog", "anon_id": "a-1"})"));
}

// The composition root's pieces over both fakes: memory stores, the manual clock and scheduler,
// a store file in `dir`.
inline AppEnvironment::Dependencies fakeDependencies(
    const testsupport::TempDir& dir, std::shared_ptr<const Clock> clock, Scheduler& scheduler,
    const testsupport::FakeService& service, const testsupport::FakeAccountService& accounts,
    std::optional<TokenPair> session = std::nullopt) {
    AppEnvironment::Dependencies deps;
    deps.storePath = dir / "data" / "marrowby.sqlite";
    deps.tokens = std::make_shared<MemoryTokenStore>(std::move(session));
    deps.accountKeys = std::make_shared<InMemoryKeyStore>();
    deps.secrets = std::make_shared<MemorySecretStore>();
    deps.clock = std::move(clock);
    deps.baseURL = service.baseURL();
    deps.accounts = accounts.config();
    deps.arguments = {"tesmira"};
    deps.seams.locale = AppLocale::named("en_US");
    deps.seams.toastScheduler = &scheduler;
    return deps;
}

class ServiceModelFixture : public ModelFixture {
protected:
    ServiceModelFixture() { serveAnonymousTokens(service); }

    // The model with the live client and the sync engine; signed in unless told otherwise.
    // `adjust` changes its seams; with `waitLoaded`, the model's first read has landed.
    AppModel& makeServiceModel(bool signedIn = true,
                               const std::function<void(AppModel::Seams&)>& adjust = {},
                               bool waitLoaded = true) {
        if (!store) store = openStore();
        tokens = std::make_shared<MemoryTokenStore>(
            signedIn ? std::optional<TokenPair>(TokenPair{farFutureToken("user-1"), "refresh-1",
                                                          3600, "user-1", std::nullopt})
                     : std::nullopt);
        credentials = std::make_shared<Credentials>(
            service.baseURL(), tokens, std::make_shared<MemorySecretStore>(), http,
            std::make_shared<IdleRefresher>(), CredentialsSeams{clock, {}});
        api = std::make_shared<LiveAPI>(
            service.baseURL(), http, credentials, store, LiveAPI::LoginWallHandler{},
            LiveAPISeams{clock, [] { return 0.0; }, std::chrono::milliseconds(5)});
        engine = std::make_shared<SyncEngine>(service.baseURL(), store, credentials, http);
        AppModel::Seams seams;
        seams.clock = clock;
        seams.locale = AppLocale::named("en_US");
        seams.toastScheduler = &scheduler;
        if (adjust) adjust(seams);
        model = std::make_unique<AppModel>(api, store, std::nullopt, engine, nullptr, seams);
        if (waitLoaded) {
            EXPECT_TRUE(test::waitLoaded(*model) && waitIdle(*model));
        }
        return *model;
    }

    // The model, signed out, with its first read held until startFirstRead(), as the launch holds
    // it until the first frame.
    AppModel& makeModelHoldingFirstRead() {
        return makeServiceModel(
            false,
            [this](AppModel::Seams& seams) {
                seams.holdFirstRead = [this](std::function<void()> start) {
                    heldFirstRead = std::move(start);
                };
                seams.firstReadLatest = std::chrono::hours(1);
            },
            false);
    }
    void startFirstRead() {
        ASSERT_TRUE(heldFirstRead);
        heldFirstRead();
    }

    // The composition root's pieces over both fakes: memory stores, the manual clock and
    // scheduler, a store file in the test's folder.
    AppEnvironment::Dependencies dependencies(std::optional<TokenPair> session = std::nullopt) {
        return fakeDependencies(dir, clock, scheduler, service, accounts, std::move(session));
    }

    // Requests of one method and path, in arrival order.
    std::vector<testsupport::FakeRequest> requests(std::string_view method,
                                                   std::string_view path) const {
        std::vector<testsupport::FakeRequest> out;
        for (auto& request : service.requests()) {
            if (request.method == method && request.path == path) out.push_back(request);
        }
        return out;
    }

    testsupport::FakeService service;
    testsupport::FakeAccountService accounts{clock};
    std::shared_ptr<HttpClient> http = std::make_shared<CurlHttpClient>();
    std::shared_ptr<MemoryTokenStore> tokens;
    std::shared_ptr<Credentials> credentials;
    std::shared_ptr<LiveAPI> api;
    std::shared_ptr<SyncEngine> engine;
    std::function<void()> heldFirstRead;
};

}  // namespace marrowby::test
