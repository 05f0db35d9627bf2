// Sync passes against the loopback fake service, over a real store file and real credentials.
#include "FakeService.h"
#include "ManualClock.h"
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/SessionRefresher.h"
#include "MarrowbyCore/Crypto/Base64.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace marrowby;
using namespace marrowby::testsupport;
using nlohmann::json;
using ::testing::_;

namespace {

std::string accessToken(const std::string& user) {
    // Unsigned; valid until 2100 whatever the manual clock says.
    return "eyJhbGciOiJub25lIn0." +
           Base64URL::encode(R"({"sub": ")" + user + R"(", "exp": 4102444800})") + ".sig";
}

class MockRefresher : public SessionRefresher {
public:
    MOCK_METHOD(TokenPair, refresh, (const std::string&, std::stop_token), (const, override));
    MOCK_METHOD(void, revoke, (const std::string&, std::stop_token), (const, noexcept, override));
};

std::string answer(std::int64_t cursor, const std::string& items = "[]",
                   const std::string& extra = "") {
    return R"({"cursor": )" + std::to_string(cursor) + R"(, "items": )" + items +
           R"(, "watch": [])" + extra + "}";
}

class Sync : public ::testing::Test {
protected:
    FakeService service;
    TempDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<LocalStore> store =
        std::make_shared<LocalStore>(folder / "store.sqlite", LocalStore::Seams{clock, {}, {}});
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>(
        TokenPair{accessToken("user-1"), "refresh-1", 3600, "user-1", std::nullopt});
    std::shared_ptr<MockRefresher> refresher = std::make_shared<MockRefresher>();
    std::shared_ptr<HttpClient> http = std::make_shared<CurlHttpClient>();
    std::shared_ptr<Credentials> credentials = std::make_shared<Credentials>(
        service.baseURL(), tokens, std::make_shared<MemorySecretStore>(), http, refresher,
        CredentialsSeams{clock, {}});
    SyncEngine engine{service.baseURL(), store, credentials, http};

    CollectionItem holding(const std::string& id, std::int64_t qty = 1) {
        return CollectionItem(id, 1001, 7, qty, Condition::nm, std::nullopt, std::nullopt, "",
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, false, "", Date{}, false);
    }

    json lastBody() const { return json::parse(service.requests().back().body); }

    std::vector<std::string> dirtyIds() {
        std::vector<std::string> ids;
        for (const auto& item : store->dirtyRecords<CollectionItem>(LocalStore::itemKind)) {
            ids.push_back(item.id);
        }
        return ids;
    }
};

TEST_F(Sync, SignedOutSendsNothing) {
    tokens->save(std::nullopt);
    store->saveItem(holding("h1"));
    EXPECT_EQ(engine.sync(), (SyncEngine::Result{0, 0}));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(dirtyIds(), std::vector<std::string>{"h1"});
}

TEST_F(Sync, RequestShape) {
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(0)});
    store->setMeta("not a number", SyncEngine::cursorKey);
    EXPECT_EQ(engine.sync(), (SyncEngine::Result{0, 0}));
    const auto request = service.requests().at(0);
    EXPECT_EQ(request.rawQuery, "since=0");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + accessToken("user-1"));
    EXPECT_FALSE(request.header("Accept"));
    EXPECT_EQ(lastBody(), json::parse(R"({"portfolios": [], "items": [], "watch": []})"));
}

TEST_F(Sync, CountsHoldingsAndWatchEntriesButNotBinders) {
    store->savePortfolio(Portfolio{"p1", "Binder", 0, {}, false});
    store->savePortfolio(Portfolio{"p2", "Other", 1, {}, false});
    store->saveItem(holding("h1"));
    store->toggleWatch(1001, 7);
    const std::string items = R"([
        {"id": "s1", "printing_id": 5, "card_id": 50, "qty": 1, "updated_at": "2026-12-01",
         "deleted": false},
        {"id": "s2", "printing_id": 6, "qty": 1, "updated_at": "2026-12-01", "deleted": false}])";
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(4, items)});
    EXPECT_EQ(engine.sync(), (SyncEngine::Result{2, 1}));
    const json body = lastBody();
    EXPECT_EQ(body["portfolios"].size(), 2u);
    EXPECT_EQ(body["items"].size(), 1u);
    EXPECT_FALSE(body["watch"][0].contains("card_id"));
    EXPECT_TRUE(dirtyIds().empty());
    EXPECT_EQ(store->metaValue(SyncEngine::cursorKey), "4");
    EXPECT_EQ(store->items().size(), 2u);  // ours and the one with a card id
}

TEST_F(Sync, AnEditDuringThePassStaysDirty) {
    store->saveItem(holding("h1", 1));
    service.on("POST", "/v1/me/sync", [&](const FakeRequest&) {
        clock->advance(std::chrono::seconds(5));
        store->saveItem(holding("h1", 3));  // the user edits while the pass is in flight
        // The service also returns an older copy of it.
        return FakeResponse{200, {}, answer(1, R"([{"id": "h1", "printing_id": 1001,
            "card_id": 7, "qty": 9, "updated_at": "2020-01-01", "deleted": false}])")};
    });
    EXPECT_EQ(engine.sync(), (SyncEngine::Result{1, 0}));
    EXPECT_EQ(dirtyIds(), std::vector<std::string>{"h1"});
    EXPECT_EQ(store->items().at(0).qty, 3);

    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(2)});
    engine.sync();
    EXPECT_EQ(lastBody()["items"][0]["qty"], 3);
    EXPECT_TRUE(dirtyIds().empty());
}

TEST_F(Sync, RejectedRecordsAreMarkedCleanAndRemembered) {
    store->saveItem(holding("h1"));
    service.on("POST", "/v1/me/sync",
               FakeResponse{200, {}, answer(1, "[]", R"(, "rejected": ["h1"], "applied": 0)")});
    engine.sync();
    EXPECT_EQ(engine.lastRejected(), std::vector<std::string>{"h1"});
    EXPECT_TRUE(dirtyIds().empty());
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(2)});
    engine.sync();
    EXPECT_TRUE(lastBody()["items"].empty());
    EXPECT_TRUE(engine.lastRejected().empty());
}

TEST_F(Sync, TheCursorNeverMovesBack) {
    store->setMeta("9", SyncEngine::cursorKey);
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(5)});
    engine.sync();
    EXPECT_EQ(store->metaValue(SyncEngine::cursorKey), "9");
    EXPECT_EQ(service.requests().back().rawQuery, "since=9");
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(12)});
    engine.sync();
    EXPECT_EQ(store->metaValue(SyncEngine::cursorKey), "12");
}

TEST_F(Sync, OneRepeatAfterA401WithARefreshedToken) {
    EXPECT_CALL(*refresher, refresh("refresh-1", _))
        .WillOnce(::testing::Return(
            TokenPair{accessToken("user-1-b"), "refresh-2", 3600, "user-1", std::nullopt}));
    int calls = 0;
    service.on("POST", "/v1/me/sync", [&](const FakeRequest&) {
        return ++calls == 1 ? FakeResponse{401, {}, "expired"} : FakeResponse{200, {}, answer(1)};
    });
    EXPECT_EQ(engine.sync(), (SyncEngine::Result{0, 0}));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + accessToken("user-1-b"));
}

TEST_F(Sync, TwoRefusalsEndThePass) {
    EXPECT_CALL(*refresher, refresh(_, _))
        .WillRepeatedly(::testing::Return(
            TokenPair{accessToken("user-1"), "refresh-2", 3600, "user-1", std::nullopt}));
    service.on("POST", "/v1/me/sync", FakeResponse{401, {}, "no"});
    try {
        engine.sync();
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.text(), "no");
    }
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(Sync, FailedPassesWriteNothing) {
    store->saveItem(holding("h1"));
    store->setMeta("3", SyncEngine::cursorKey);
    struct Case {
        FakeResponse response;
        std::function<void(std::function<void()>)> check;
    };
    const auto expectAPIError = [](APIError::Kind kind) {
        return [kind](const std::function<void()>& pass) {
            try {
                pass();
                ADD_FAILURE() << "no failure";
            } catch (const APIError& error) {
                EXPECT_EQ(error.kind(), kind);
            }
        };
    };
    const auto expectDecodeError = [](const std::function<void()>& pass) {
        EXPECT_THROW(pass(), DecodeError);
    };
    FakeService elsewhere;
    const Case cases[] = {
        // The collection is never sent on to wherever a redirect points.
        {FakeResponse{307, {{"Location", elsewhere.baseURL() + "v1/me/sync"}}, ""},
         expectAPIError(APIError::Kind::http)},
        {FakeResponse{429, {{"Retry-After", "7"}}, ""},
         expectAPIError(APIError::Kind::rateLimited)},
        {FakeResponse{500, {}, "down"}, expectAPIError(APIError::Kind::http)},
        {FakeResponse{200, {}, R"({"cursor": 9, "items": []})"}, expectDecodeError},
        {FakeResponse{200, {}, answer(9, R"([{"printing_id": 1, "card_id": 2, "qty": 1,
            "updated_at": "2026-12-01", "deleted": false}])")},
         expectDecodeError},
        {FakeResponse{200, {}, answer(9, "[]", R"(, "applied": "2")")}, expectDecodeError},
        // Dates that read but could never be written back into the store.
        {FakeResponse{200, {}, answer(9, R"([{"id": "s1", "printing_id": 1, "card_id": 2,
            "qty": 1, "updated_at": "9999-12-31T23:30:00-01:00", "deleted": false}])")},
         expectDecodeError},
        {FakeResponse{200, {}, answer(9, "[]", R"(, "portfolios": [{"id": "p9", "name": "B",
            "sort": 0, "updated_at": "0000-01-01T00:00:00+00:01", "deleted": false}])")},
         expectDecodeError},
    };
    for (const auto& c : cases) {
        service.on("POST", "/v1/me/sync", c.response);
        c.check([&] { engine.sync(); });
        EXPECT_EQ(dirtyIds(), std::vector<std::string>{"h1"});
        EXPECT_EQ(store->metaValue(SyncEngine::cursorKey), "3");
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(Sync, TransportFailuresPassThrough) {
    SyncEngine closed("http://127.0.0.1:" + std::to_string(FakeService::closedPort()) + "/", store,
                      credentials, http);
    try {
        closed.sync();
        ADD_FAILURE() << "no failure";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::offline);
    }

    store->saveItem(holding("h1"));
    service.on("POST", "/v1/me/sync",
               FakeResponse{200, {}, answer(5), std::chrono::milliseconds(20000)});
    std::stop_source stop;
    std::jthread canceller([&] {
        while (service.requests().empty()) std::this_thread::yield();
        stop.request_stop();
    });
    try {
        engine.sync(stop.get_token());
        ADD_FAILURE() << "no failure";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::cancelled);
    }
    EXPECT_EQ(dirtyIds(), std::vector<std::string>{"h1"});
    EXPECT_FALSE(store->metaValue(SyncEngine::cursorKey));
}

TEST_F(Sync, AdoptTakesTheWholeCollectionToTheNewAccount) {
    store->saveItem(holding("h1"));
    auto gone = holding("h2");
    store->saveItem(gone);
    store->deleteItem(gone);
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(7)});
    engine.sync();
    ASSERT_TRUE(dirtyIds().empty());

    engine.adopt(TokenPair{accessToken("user-2"), "refresh-9", 3600, "user-2", std::nullopt});
    EXPECT_EQ(credentials->userID(), "user-2");
    EXPECT_FALSE(store->metaValue(SyncEngine::cursorKey));
    engine.sync();
    EXPECT_EQ(service.requests().back().rawQuery, "since=0");
    EXPECT_EQ(lastBody()["items"].size(), 2u);  // the tombstone too
}

TEST_F(Sync, SignOutDropsTheCursorAndKeepsDirtyFlags) {
    EXPECT_CALL(*refresher, revoke("refresh-1", _));
    store->saveItem(holding("h1"));
    store->setMeta("4", SyncEngine::cursorKey);
    engine.signOut();
    EXPECT_FALSE(engine.isSignedIn());
    EXPECT_FALSE(store->metaValue(SyncEngine::cursorKey));
    EXPECT_EQ(dirtyIds(), std::vector<std::string>{"h1"});
}

TEST_F(Sync, DirectSignIn) {
    store->saveItem(holding("h1"));
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, answer(3)});
    engine.sync();
    ASSERT_TRUE(dirtyIds().empty());
    tokens->save(std::nullopt);

    const std::string pair =
        R"({"access_token": ")" + accessToken("dev") + R"(", "refresh_token": "rd"})";
    service.on("POST", "/v1/auth/dev", FakeResponse{200, {}, pair});
    engine.devSignIn("a b&c#d");
    const auto dev = service.requests().back();
    EXPECT_EQ(dev.rawQuery, "name=a%20b%26c%23d");
    EXPECT_EQ(dev.body, "");
    EXPECT_FALSE(dev.header("Authorization"));
    EXPECT_FALSE(dev.header("Content-Type"));
    EXPECT_EQ(credentials->userID(), "dev");
    EXPECT_FALSE(store->metaValue(SyncEngine::cursorKey));
    EXPECT_EQ(dirtyIds(), std::vector<std::string>{"h1"});

    service.on("POST", "/v1/auth/apple", FakeResponse{200, {}, pair});
    engine.appleSignIn("id-token", "nonce", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(json::parse(service.requests().back().body),
              json::parse(R"({"identity_token": "id-token", "nonce": "nonce"})"));
    engine.appleSignIn("id-token", "nonce", "code", "a@b.example", "A B");
    EXPECT_EQ(json::parse(service.requests().back().body)["full_name"], "A B");

    // No retry, and nothing changes when the answer is refused or unreadable.
    tokens->save(std::nullopt);
    const auto before = service.requests().size();
    service.on("POST", "/v1/auth/dev", FakeResponse{401, {}, "no"});
    EXPECT_THROW(engine.devSignIn("local"), APIError);
    service.on("POST", "/v1/auth/dev", FakeResponse{200, {}, R"({"access_token": "x"})"});
    EXPECT_THROW(engine.devSignIn("local"), DecodeError);
    EXPECT_EQ(service.requests().size(), before + 2);
    EXPECT_FALSE(engine.isSignedIn());
}

}  // namespace
