// Credentials with a mocked refresher, memory stores, the manual clock and the loopback fake
// for the anonymous-token endpoint. Joiners are lined up with latches and the waiter count.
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
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <iomanip>
#include <latch>
#include <sstream>
#include <thread>

using namespace marrowby;
using namespace marrowby::testsupport;
using namespace std::chrono_literals;
using ::testing::_;
using ::testing::Return;
using ::testing::StrictMock;

namespace {

class MockRefresher : public SessionRefresher {
public:
    MOCK_METHOD(TokenPair, refresh, (const std::string& refreshToken, std::stop_token stop),
                (const, override));
    MOCK_METHOD(void, revoke, (const std::string& refreshToken, std::stop_token stop),
                (const, noexcept, override));
};

template <class E, class F>
std::optional<E> failure(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

template <class F>
auto onThread(F&& call) {
    return std::async(std::launch::async, std::forward<F>(call));
}

const APIError kSignedOut = APIError::http(401, "signed out");

class CredentialsTest : public ::testing::Test {
protected:
    CredentialsTest() {
        credentials = make();
        serveAnonymous(3600);
    }
    ~CredentialsTest() override { credentials.reset(); }  // before the fake

    std::unique_ptr<Credentials> make(std::shared_ptr<TokenStore> store = nullptr) {
        return std::make_unique<Credentials>(
            fake.baseURL(), store ? std::move(store) : tokens, secrets, http, refresher,
            CredentialsSeams{clock, [this] { return pauseFactor.load(); }});
    }

    // A token whose "exp" lies this many seconds after the clock's start.
    std::string token(double seconds, const std::string& id = "t") const {
        std::ostringstream claims;
        claims << std::fixed << std::setprecision(3) << R"({"jti":")" << id << R"(","exp":)"
               << std::chrono::duration<double>(start.time_since_epoch()).count() + seconds << "}";
        return "eyJhbGciOiJub25lIn0." + Base64URL::encode(claims.str()) + ".sig";
    }
    static TokenPair pair(std::string access, std::string refresh = "r1", std::string user = "u1") {
        return TokenPair{std::move(access), std::move(refresh), 900, std::move(user), "all"};
    }

    void serveAnonymous(std::int64_t expiresIn) {
        fake.on("POST", "/v1/auth/anonymous", [this, expiresIn](const FakeRequest&) {
            const std::string n = std::to_string(++minted);
            return FakeResponse{200,
                                {{"Content-Type", "application/json"}},
                                R"({"access_token": "anon-)" + n + R"(", "expires_in": )" +
                                    std::to_string(expiresIn) + R"(, "scope": "catalog", )" +
                                    R"("anon_id": "a-)" + n + R"("})"};
        });
    }
    std::size_t posts() const {
        std::size_t count = 0;
        for (const auto& request : fake.requests()) count += request.path == "/v1/auth/anonymous";
        return count;
    }
    void waitForWaiters(int count) const {
        while (credentials->waiters() != count) std::this_thread::yield();
    }
    std::string bearer() { return credentials->bearerToken({}); }

    FakeService fake;  // outlives the clients below
    std::shared_ptr<HttpClient> http = std::make_shared<CurlHttpClient>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const std::chrono::system_clock::time_point start = clock->wallNow();
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<StrictMock<MockRefresher>> refresher =
        std::make_shared<StrictMock<MockRefresher>>();
    std::atomic<double> pauseFactor{1.0};
    std::atomic<int> minted{0};
    std::unique_ptr<Credentials> credentials;
};

TEST_F(CredentialsTest, AUserTokenServesOnlyWhileItExpiresMoreThan30sAhead) {
    struct Case {
        const char* name;
        std::chrono::milliseconds wallShift;
        std::string access;
        bool refreshes;
    };
    const Case cases[] = {
        {"exactly 30 s", 0ms, token(30), true},
        {"29.5 s", 0ms, token(29.5), true},
        {"30.5 s", 0ms, token(30.5), false},
        {"31 s", 0ms, token(31), false},
        {"30.5 s at 500 ms past", 500ms, token(30.5), true},
        {"30.5 s at 499 ms past", 499ms, token(30.5), false},
        {"not a token", 0ms, "opaque", true},
        {"blanked", 0ms, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->setWall(start + c.wallShift);
        tokens->save(pair(c.access));
        const std::string fresh = token(3600, "fresh");
        if (c.refreshes) {
            EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce(Return(pair(fresh, "r2")));
        } else {
            EXPECT_CALL(*refresher, refresh).Times(0);
        }
        EXPECT_EQ(bearer(), c.refreshes ? fresh : c.access);
        EXPECT_EQ(credentials->accessToken({}), c.refreshes ? fresh : c.access);
        ::testing::Mock::VerifyAndClearExpectations(refresher.get());
    }
    EXPECT_EQ(posts(), 0u);
}

TEST_F(CredentialsTest, AnAnonymousTokenServesUntil30sBeforeItsEndOnTheSteadyClock) {
    serveAnonymous(31);
    EXPECT_EQ(bearer(), "anon-1");
    EXPECT_EQ(bearer(), "anon-1");
    clock->advance(1s);  // 30 s left: no longer enough
    EXPECT_EQ(bearer(), "anon-2");

    serveAnonymous(30);
    clock->advance(1s);
    EXPECT_EQ(bearer(), "anon-3");
    EXPECT_EQ(bearer(), "anon-4");

    // Wall time set back or forward moves nothing.
    serveAnonymous(3600);
    clock->advance(1s);
    EXPECT_EQ(bearer(), "anon-5");
    clock->setWall(start - 48h);
    EXPECT_EQ(bearer(), "anon-5");
    clock->setWall(start + 48h);
    EXPECT_EQ(bearer(), "anon-5");
    clock->advance(3570s);
    EXPECT_EQ(bearer(), "anon-6");
    EXPECT_EQ(posts(), 6u);
}

TEST_F(CredentialsTest, ConcurrentCallersShareOneRefresh) {
    constexpr int kCallers = 16;
    tokens->save(pair(token(10, "old")));
    const std::string fresh = token(3600, "fresh");
    std::latch release(1);
    EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce([&](const std::string&, std::stop_token) {
        release.wait();
        return TokenPair{fresh, "r2", 600, "", "all"};  // no user id: the old one stays
    });

    std::vector<std::future<std::string>> callers;
    for (int i = 0; i < kCallers; ++i) callers.push_back(onThread([this] { return bearer(); }));
    waitForWaiters(kCallers);
    release.count_down();
    for (auto& caller : callers) EXPECT_EQ(caller.get(), fresh);

    EXPECT_EQ(tokens->load(), (TokenPair{fresh, "r2", 600, "u1", "all"}));
    EXPECT_EQ(credentials->userID(), "u1");
    EXPECT_EQ(credentials->waiters(), 0);
}

TEST_F(CredentialsTest, ConcurrentSignedOutCallersShareOneMint) {
    constexpr int kCallers = 16;
    std::latch release(1);
    fake.on("POST", "/v1/auth/anonymous", [&](const FakeRequest&) {
        release.wait();
        return FakeResponse{
            200, {}, R"({"access_token":"anon-x","expires_in":60,"scope":"s","anon_id":"a"})"};
    });

    std::vector<std::future<std::string>> callers;
    for (int i = 0; i < kCallers; ++i) callers.push_back(onThread([this] { return bearer(); }));
    waitForWaiters(kCallers);
    release.count_down();
    for (auto& caller : callers) EXPECT_EQ(caller.get(), "anon-x");
    EXPECT_EQ(posts(), 1u);
}

TEST_F(CredentialsTest, ARefusedRefreshSignsOutOnceAndLeavesAnonymousTokens) {
    tokens->save(pair(token(10)));
    std::atomic<int> handled{0};
    std::atomic<bool> signedInDuringHandler{true};
    credentials->setOnSignedOut([&] {
        // Runs with no lock held: calling back in must not deadlock.
        signedInDuringHandler = credentials->isSignedIn();
        credentials->clearTokens();
        ++handled;
    });
    std::latch release(1);
    EXPECT_CALL(*refresher, refresh("r1", _))
        .WillOnce([&](const std::string&, std::stop_token) -> TokenPair {
            release.wait();
            throw APIError::http(401, "invalid_grant");
        });

    auto starter = onThread([this] { return bearer(); });
    waitForWaiters(1);
    auto joiner = onThread([this] { return bearer(); });
    waitForWaiters(2);
    release.count_down();

    EXPECT_EQ(failure<APIError>([&] { starter.get(); }), kSignedOut);
    EXPECT_EQ(failure<APIError>([&] { joiner.get(); }), APIError::http(401, "invalid_grant"));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(signedInDuringHandler);
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_EQ(bearer(), "anon-1");
}

TEST_F(CredentialsTest, AnyOtherRefreshFailureKeepsThePairForTheNextTry) {
    const std::vector<APIError> errors = {APIError::offline(), APIError::rateLimited(5),
                                          APIError::http(500, "down"),
                                          APIError::http(403, "forbidden")};
    const TokenPair stored = pair(token(10));
    std::atomic<int> handled{0};
    credentials->setOnSignedOut([&] { ++handled; });
    for (const APIError& error : errors) {
        SCOPED_TRACE(error.errorDescription());
        tokens->save(stored);
        EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce(::testing::Throw(error));
        EXPECT_EQ(failure<APIError>([&] { bearer(); }), error);
        EXPECT_EQ(tokens->load(), stored);
    }

    EXPECT_CALL(*refresher, refresh("r1", _))
        .WillOnce(::testing::Throw(TransportError(TransportError::Kind::other, 7, "tls")));
    const auto transport = failure<TransportError>([&] { bearer(); });
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->code(), 7);

    EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce(Return(pair(token(3600, "n"), "r2")));
    EXPECT_EQ(bearer(), token(3600, "n"));
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(posts(), 0u);
}

TEST_F(CredentialsTest, RefreshAccessTokenBlanksTheStoredTokenFirst) {
    tokens->save(pair(token(3600, "a1")));
    EXPECT_CALL(*refresher, refresh("r1", _))
        .WillOnce([&](const std::string&, std::stop_token) -> TokenPair {
            EXPECT_EQ(tokens->load()->accessToken, "");
            throw APIError::offline();
        });
    EXPECT_EQ(failure<APIError>([&] { credentials->refreshAccessToken({}); }), APIError::offline());
    EXPECT_EQ(tokens->load(), pair(""));  // still signed in, with nothing to send
    EXPECT_TRUE(credentials->isSignedIn());

    EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce(Return(pair(token(3600, "a2"), "r2")));
    EXPECT_EQ(bearer(), token(3600, "a2"));
}

TEST_F(CredentialsTest, UserTokenCallsFailSignedOutWithoutAPairAndNeverMint) {
    EXPECT_EQ(failure<APIError>([&] { credentials->accessToken({}); }), kSignedOut);
    EXPECT_EQ(failure<APIError>([&] { credentials->refreshAccessToken({}); }), kSignedOut);
    EXPECT_EQ(failure<APIError>([&] { credentials->refresh({}); }), kSignedOut);
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_EQ(credentials->userID(), std::nullopt);
    EXPECT_EQ(posts(), 0u);
}

TEST_F(CredentialsTest, InvalidateForgetsOnlyTheTokensItNames) {
    EXPECT_EQ(bearer(), "anon-1");
    credentials->invalidate("someone else's");
    EXPECT_EQ(bearer(), "anon-1");
    credentials->invalidate("anon-1");
    EXPECT_EQ(bearer(), "anon-2");

    const std::string a1 = token(3600, "a1");
    tokens->save(pair(a1));
    credentials->invalidate("anon-1");  // no longer held: changes nothing
    EXPECT_EQ(bearer(), a1);
    credentials->invalidate(a1);
    EXPECT_EQ(tokens->load(), pair(""));
    EXPECT_TRUE(credentials->isSignedIn());
    EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce(Return(pair(token(3600, "a2"), "r2")));
    EXPECT_EQ(bearer(), token(3600, "a2"));

    // Both checks run: one text can be the anonymous token and the stored one.
    tokens->save(pair("anon-2"));
    credentials->invalidate("anon-2");
    EXPECT_EQ(tokens->load(), pair(""));
    credentials->clearTokens();
    EXPECT_EQ(bearer(), "anon-3");
}

TEST_F(CredentialsTest, AdoptTakesOverWithoutMintingAndDropsTheAnonymousToken) {
    EXPECT_EQ(bearer(), "anon-1");
    const std::string a1 = token(3600, "a1");
    credentials->adopt(pair(a1, "r1", "u7"));
    EXPECT_EQ(bearer(), a1);
    EXPECT_EQ(credentials->userID(), "u7");
    credentials->clearTokens();
    EXPECT_EQ(bearer(), "anon-2");
    EXPECT_EQ(posts(), 2u);
}

TEST_F(CredentialsTest, AdoptLeavesTheMintPauseAlone) {
    fake.on("POST", "/v1/auth/anonymous", FakeResponse{429, {{"Retry-After", "10"}}, ""});
    EXPECT_EQ(failure<APIError>([&] { bearer(); }), APIError::rateLimited(10));
    credentials->adopt(pair(token(3600, "a1")));
    EXPECT_EQ(bearer(), token(3600, "a1"));
    credentials->clearTokens();
    EXPECT_EQ(failure<APIError>([&] { bearer(); }), APIError::rateLimited(10));
    EXPECT_EQ(posts(), 1u);
}

TEST_F(CredentialsTest, SignOutRevokesForgetsBothTokensAndRunsNoHandler) {
    std::atomic<int> handled{0};
    credentials->setOnSignedOut([&] { ++handled; });
    EXPECT_EQ(bearer(), "anon-1");
    tokens->save(pair(token(3600)));
    EXPECT_CALL(*refresher, revoke("r1", _));
    credentials->signOut({});
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_EQ(bearer(), "anon-2");

    // Without a pair: no revocation, and the anonymous token still goes.
    credentials->signOut({});
    EXPECT_EQ(bearer(), "anon-3");
    EXPECT_EQ(handled, 0);
}

TEST_F(CredentialsTest, ClearTokensKeepsTheAnonymousToken) {
    EXPECT_EQ(bearer(), "anon-1");
    tokens->save(pair(token(3600)));
    credentials->clearTokens();
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_EQ(bearer(), "anon-1");
    EXPECT_EQ(posts(), 1u);
}

TEST_F(CredentialsTest, AMintSendsThePlatformAndADeviceIDStoredBeforehand) {
    std::optional<std::string> storedAtRequest;
    fake.on("POST", "/v1/auth/anonymous", [&](const FakeRequest&) {
        storedAtRequest = secrets->get("device_id");
        return FakeResponse{
            200, {}, R"({"access_token":"anon","expires_in":0,"scope":"s","anon_id":"a"})"};
    });
    EXPECT_EQ(bearer(), "anon");
    ASSERT_TRUE(storedAtRequest);
    const std::string id = *storedAtRequest;
    EXPECT_TRUE(Uuid::isValid(id)) << id;
    EXPECT_EQ(id, Unicode::lower(id));

    EXPECT_EQ(bearer(), "anon");  // a lifetime of 0 is never reused
    const auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const FakeRequest& request : sent) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, R"({"device_id":")" + id + R"(","platform":"macos"})");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_FALSE(request.header("Authorization"));
        EXPECT_FALSE(request.header("Accept"));
    }
    EXPECT_EQ(secrets->get("device_id"), id);
}

TEST_F(CredentialsTest, AStoredDeviceIDIsSentWhateverItsForm) {
    for (const std::string id : {"", "not-a-uuid", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}) {
        secrets->set("device_id", id);
        credentials->invalidate(bearer());
        EXPECT_EQ(fake.requests().back().body,
                  R"({"device_id":")" + id + R"(","platform":"macos"})");
        EXPECT_EQ(credentials->deviceID(), id);
    }
}

TEST_F(CredentialsTest, ARateLimitedMintPausesNewMintsOnTheSteadyClock) {
    struct Case {
        double factor;
        std::chrono::milliseconds later;
        std::int64_t secondsLeft;
    };
    const Case cases[] = {{1.0, 4000ms, 6}, {1.0, 4500ms, 6}, {1.3, 4000ms, 9}, {1.3, 12999ms, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        pauseFactor = c.factor;
        auto own = make();
        const std::size_t before = posts();
        fake.on("POST", "/v1/auth/anonymous", FakeResponse{429, {{"Retry-After", "10"}}, ""});
        EXPECT_EQ(failure<APIError>([&] { own->bearerToken({}); }), APIError::rateLimited(10));
        clock->advance(c.later);
        clock->setWall(start - 24h);  // the pause does not care
        EXPECT_EQ(failure<APIError>([&] { own->bearerToken({}); }),
                  APIError::rateLimited(c.secondsLeft));
        EXPECT_EQ(posts(), before + 1);

        const auto pause = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(10.0 * c.factor));
        clock->advance(pause - c.later);  // exactly at its end
        serveAnonymous(3600);
        EXPECT_EQ(own->bearerToken({}).substr(0, 5), "anon-");
        EXPECT_EQ(posts(), before + 2);
    }
}

TEST_F(CredentialsTest, TheDefaultPauseFactorStaysWithinItsRange) {
    Credentials own(fake.baseURL(), tokens, secrets, http, refresher, CredentialsSeams{clock, {}});
    fake.on("POST", "/v1/auth/anonymous", FakeResponse{429, {{"Retry-After", "100"}}, ""});
    EXPECT_EQ(failure<APIError>([&] { own.bearerToken({}); }), APIError::rateLimited(100));
    const auto paused = failure<APIError>([&] { own.bearerToken({}); });
    ASSERT_TRUE(paused);
    EXPECT_GE(paused->rateLimitSeconds(), 100);
    EXPECT_LE(paused->rateLimitSeconds(), 130);
}

TEST_F(CredentialsTest, OtherMintAnswersFailWithTheServicesErrorAndStoreNothing) {
    struct Case {
        int status;
        std::string body;
    };
    const Case cases[] = {{201, R"({"access_token":"x","expires_in":9,"scope":"s","anon_id":"a"})"},
                          {204, ""},
                          {500, "boom"},
                          {403, R"({"error": "login_required", "kind": "catalog"})"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fake.on("POST", "/v1/auth/anonymous", FakeResponse{c.status, {}, c.body});
        const auto error = failure<APIError>([&] { bearer(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::fromAnswer(c.status, c.body, nullptr).kind());
        if (error->kind() == APIError::Kind::http) {
            EXPECT_EQ(error->status(), c.status);
        }
    }
    EXPECT_EQ(posts(), 4u);  // nothing was kept, so every call asked again
}

TEST_F(CredentialsTest, AnUnreadable200FailsWithTheDecodersErrorAndIsNotKept) {
    const char* bodies[] = {R"({"access_token":"x","expires_in":60,"scope":"s"})",
                            R"({"access_token":"x","expires_in":"60","scope":"s","anon_id":"a"})",
                            "not json"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        fake.on("POST", "/v1/auth/anonymous", FakeResponse{200, {}, body});
        EXPECT_THROW(bearer(), DecodeError);
    }
    EXPECT_EQ(posts(), 3u);
}

TEST_F(CredentialsTest, HugeWaitsAndLifetimesAreCutWhileErrorsKeepTheServicesSeconds) {
    const std::int64_t longest = Credentials::longestWait.count();
    fake.on("POST", "/v1/auth/anonymous",
            FakeResponse{429, {{"Retry-After", "9223372036854775807"}}, ""});
    HttpResponse answer;
    answer.headers = {{"Retry-After", "9223372036854775807"}};
    EXPECT_EQ(failure<APIError>([&] { bearer(); }), APIError::fromAnswer(429, "", &answer));
    EXPECT_EQ(failure<APIError>([&] { bearer(); }), APIError::rateLimited(longest));
    clock->advance(1h);
    EXPECT_EQ(failure<APIError>([&] { bearer(); }), APIError::rateLimited(longest - 3600));

    auto own = make();
    serveAnonymous(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(own->bearerToken({}), "anon-1");
    clock->advance(24h * 365 * 5);
    EXPECT_EQ(own->bearerToken({}), "anon-1");

    serveAnonymous(-5);
    own->invalidate("anon-1");
    EXPECT_EQ(own->bearerToken({}), "anon-2");
    EXPECT_EQ(own->bearerToken({}), "anon-3");
}

TEST_F(CredentialsTest, AWaiterThatStopsLeavesWhileTheRefreshFinishesItsWork) {
    tokens->save(pair(token(10)));
    const std::string fresh = token(3600, "fresh");
    std::latch release(1);
    EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce([&](const std::string&, std::stop_token) {
        release.wait();
        return pair(fresh, "r2");
    });

    std::stop_source leaving;
    auto leaver = onThread([&] { return credentials->bearerToken(leaving.get_token()); });
    waitForWaiters(1);
    auto stayer = onThread([this] { return bearer(); });
    waitForWaiters(2);

    leaving.request_stop();
    const auto cancelled = failure<TransportError>([&] { leaver.get(); });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->kind(), TransportError::Kind::cancelled);
    waitForWaiters(1);

    release.count_down();
    EXPECT_EQ(stayer.get(), fresh);
    EXPECT_EQ(tokens->load(), pair(fresh, "r2"));
}

TEST_F(CredentialsTest, ASignOutDuringARefreshStaysSignedOut) {
    tokens->save(pair(token(10)));
    const std::string fresh = token(3600, "fresh");
    std::atomic<int> handled{0};
    credentials->setOnSignedOut([&] { ++handled; });
    std::latch release(1);
    EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce([&](const std::string&, std::stop_token) {
        release.wait();
        return pair(fresh, "r2");
    });
    EXPECT_CALL(*refresher, revoke("r1", _));

    auto caller = onThread([this] { return bearer(); });
    waitForWaiters(1);
    credentials->signOut({});
    release.count_down();

    EXPECT_EQ(caller.get(), fresh);  // the outcome still goes to its callers
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_EQ(handled, 0);
}

TEST_F(CredentialsTest, ARefusalAfterAnAdoptKeepsTheAdoptedSession) {
    tokens->save(pair(token(10)));
    std::atomic<int> handled{0};
    credentials->setOnSignedOut([&] { ++handled; });
    std::latch release(1);
    EXPECT_CALL(*refresher, refresh("r1", _))
        .WillOnce([&](const std::string&, std::stop_token) -> TokenPair {
            release.wait();
            throw APIError::http(401, "invalid_grant");
        });

    auto caller = onThread([this] { return bearer(); });
    waitForWaiters(1);
    const TokenPair adopted = pair(token(3600, "b1"), "r9", "u2");
    credentials->adopt(adopted);
    release.count_down();

    EXPECT_EQ(failure<APIError>([&] { caller.get(); }), kSignedOut);
    EXPECT_EQ(tokens->load(), adopted);
    EXPECT_EQ(handled, 0);
}

// A token store that holds the one thread that asks it to right after its read, and notes
// whether any other thread touches it meanwhile.
class PausingTokenStore final : public TokenStore {
public:
    static thread_local bool pauseThisThread;

    explicit PausingTokenStore(TokenPair pair) : m_inner(std::move(pair)) {}

    std::optional<TokenPair> load() override {
        auto value = m_inner.load();
        if (pauseThisThread) {
            pauseThisThread = false;
            holding = true;
            paused.count_down();
            resume.wait();
            holding = false;
        } else if (holding) {
            othersCame = true;
        }
        return value;
    }
    void save(const std::optional<TokenPair>& pair) override {
        if (holding) othersCame = true;
        m_inner.save(pair);
    }

    std::latch paused{1};
    std::latch resume{1};
    std::atomic<bool> holding{false};
    std::atomic<bool> othersCame{false};

private:
    MemoryTokenStore m_inner;
};

thread_local bool PausingTokenStore::pauseThisThread = false;

TEST_F(CredentialsTest, AnInvalidateRacingARefreshsEndCannotRestoreTheSpentRefreshToken) {
    const std::string old = token(10, "old");
    const std::string fresh = token(3600, "fresh");
    auto store = std::make_shared<PausingTokenStore>(pair(old));
    credentials = make(store);
    std::latch release(1);
    EXPECT_CALL(*refresher, refresh("r1", _)).WillOnce([&](const std::string&, std::stop_token) {
        release.wait();
        return pair(fresh, "r2");
    });

    auto caller = onThread([this] { return bearer(); });
    waitForWaiters(1);
    // The exchange saw a 401 for the old token: its invalidate reads the old pair and stops.
    auto invalidating = onThread([&] {
        PausingTokenStore::pauseThisThread = true;
        credentials->invalidate(old);
    });
    store->paused.wait();
    release.count_down();
    // Give a refresh that ignored the pair's lock every chance to write now; with the lock it
    // cannot, and this loop simply runs out.
    for (int i = 0; i < 20000 && !store->othersCame; ++i) std::this_thread::yield();
    store->resume.count_down();

    invalidating.get();
    EXPECT_EQ(caller.get(), fresh);
    EXPECT_FALSE(store->othersCame);
    EXPECT_EQ(store->load(), pair(fresh, "r2"));
}

TEST_F(CredentialsTest, DestructionStopsAndJoinsTheRefreshInFlight) {
    const TokenPair stored = pair(token(10));
    tokens->save(stored);
    EXPECT_CALL(*refresher, refresh("r1", _))
        .WillOnce([](const std::string&, std::stop_token stop) -> TokenPair {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait(lock, stop, [] { return false; });
            throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
        });
    std::stop_source leaving;
    auto caller = onThread([&] { return credentials->bearerToken(leaving.get_token()); });
    waitForWaiters(1);
    leaving.request_stop();
    EXPECT_TRUE(failure<TransportError>([&] { caller.get(); }));

    credentials.reset();  // returns only once the refresh thread is gone
    EXPECT_EQ(tokens->load(), stored);
}

TEST_F(CredentialsTest, WithoutARefresherTheServicesOwnEndpointsAreUsed) {
    fake.on("POST", "/v1/auth/refresh",
            FakeResponse{200, {}, JSON::encode(pair(token(3600, "n"), "r2", ""))});
    fake.on("POST", "/v1/auth/logout", FakeResponse{204, {}, ""});
    tokens->save(pair(token(10)));
    Credentials own(fake.baseURL(), tokens, secrets, http, nullptr, CredentialsSeams{clock, {}});
    EXPECT_EQ(own.bearerToken({}), token(3600, "n"));
    EXPECT_EQ(own.userID(), "u1");
    own.signOut({});
    const auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, R"({"refresh_token":"r1"})");
    EXPECT_EQ(sent[1].path, "/v1/auth/logout");
    EXPECT_EQ(sent[1].body, R"({"refresh_token":"r2"})");
}

}  // namespace
