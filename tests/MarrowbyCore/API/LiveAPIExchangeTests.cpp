// The request exchange of the card-data client against scripted answers and a manual clock.
#include "ManualClock.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

using namespace marrowby;
using namespace marrowby::testsupport;
using namespace std::chrono_literals;

namespace {

const std::string kBase = "https://cards.test/";
const std::string kSearchURL = kBase + "v1/search?q=pika&market=US&page=1&per_page=40";
const std::string kCardList = R"({"page": {"total": 1, "page": 1, "per_page": 40}, "items": [
    {"id": 7, "game": "pokemon", "set_id": 1, "set_code": "BS", "set_name": "Base",
     "number": "58", "name": "Pikachu"}]})";
const std::string kCardDetail = R"({"id": 7, "game": "pokemon", "set_id": 1, "set_code": "BS",
    "set_name": "Base", "number": "58", "name": "Pikachu", "printings": [],
    "other_printings": [], "attribution": [], "buy_links": {}})";

class Exchange : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedHttpClient> http = std::make_shared<ScriptedHttpClient>();
    std::shared_ptr<MemoryHTTPCache> cache = std::make_shared<MemoryHTTPCache>();
    std::shared_ptr<ScriptedTokenSource> tokens = std::make_shared<ScriptedTokenSource>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<LoginWall> walls;
    double jitter = 0;

    LiveAPI make(std::shared_ptr<TokenSource> credentials) {
        return LiveAPI(
            kBase, http, std::move(credentials), cache,
            [this](const LoginWall& wall) { walls.push_back(wall); },
            LiveAPISeams{clock, [this] { return jitter; }, 10ms});
    }

    LiveAPI api = make(tokens);

    CardList search() { return api.searchCards("pika", std::nullopt, Market::us, 1, {}); }
};

TEST_F(Exchange, StoresTaggedAnswersAndRevalidatesThem) {
    http->enqueue(response(200, kCardList, {{"ETag", "W/\"v1\""}}));
    EXPECT_EQ(search().items.at(0).name, "Pikachu");
    EXPECT_EQ(cache->entry(kSearchURL), (CachedResponse{"W/\"v1\"", kCardList}));
    EXPECT_FALSE(http->requests()[0].header("If-None-Match"));

    http->enqueue(response(304));
    EXPECT_EQ(search().items.at(0).name, "Pikachu");
    EXPECT_EQ(http->requests()[1].header("If-None-Match"), "W/\"v1\"");
    EXPECT_EQ(cache->writes(), 1);
}

TEST_F(Exchange, StoresNothingWithoutAnETagOrWithoutTheCache) {
    http->enqueue(response(200, kCardList));
    search();
    EXPECT_EQ(cache->writes(), 0);

    cache->seed(kBase + "v1/me/alerts", "\"a\"", R"({"items": []})");
    const int lookups = cache->lookups();
    http->enqueue(response(200, R"({"items": []})", {{"ETag", "\"b\""}}));
    EXPECT_TRUE(api.fetchAlerts({}).empty());
    EXPECT_FALSE(http->requests().back().header("If-None-Match"));
    EXPECT_EQ(cache->lookups(), lookups);
    EXPECT_EQ(cache->entry(kBase + "v1/me/alerts")->etag, "\"a\"");
}

TEST_F(Exchange, AnUndecodableBodyIsStoredAndFailsAgainOnRevalidation) {
    http->enqueue(response(200, R"({"items": []})", {{"ETag", "\"bad\""}}));
    const auto first = apiErrorOf([&] { search(); });
    EXPECT_EQ(first.kind(), APIError::Kind::decoding);
    EXPECT_TRUE(first.text().starts_with("CardList: ")) << first.text();
    EXPECT_EQ(cache->entry(kSearchURL)->body, R"({"items": []})");

    http->enqueue(response(304));
    EXPECT_EQ(apiErrorOf([&] { search(); }).text(), first.text());
}

TEST_F(Exchange, ACoolingBucketAnswersFromTheCacheOrRefusesWithoutSending) {
    http->enqueue(response(429, "", {{"Retry-After", "5"}}));
    EXPECT_EQ(apiErrorOf([&] { search(); }).rateLimitSeconds(), 5);
    clock->advance(2900ms);  // 2.1 s left

    const int tokenCalls = tokens->calls();
    EXPECT_EQ(apiErrorOf([&] { search(); }).rateLimitSeconds(), 3);
    cache->seed(kSearchURL, "\"v\"", kCardList);
    EXPECT_EQ(search().items.size(), 1u);
    EXPECT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(tokens->calls(), tokenCalls);  // no token asked while cooling

    // Another bucket is not held back.
    http->enqueue(response(200, kCardDetail));
    EXPECT_EQ(api.fetchCardDetail(7, Market::us, {}).name, "Pikachu");
    EXPECT_EQ(http->requests().size(), 2u);
}

TEST_F(Exchange, AShortRateLimitWaitsOnceThenGivesUp) {
    jitter = 0.3;
    http->enqueue(response(429, "", {{"Retry-After", "2"}}));
    http->enqueue(response(429, R"({"error": "slow down", "retry_after": 2})"));
    EXPECT_EQ(apiErrorOf([&] { search(); }).rateLimitSeconds(), 2);
    EXPECT_EQ(http->requests().size(), 2u);
    ASSERT_EQ(clock->sleeps().size(), 1u);
    EXPECT_NEAR(std::chrono::duration<double>(clock->sleeps()[0]).count(), 2.6, 1e-6);

    jitter = 0;
    clock->advance(10s);
    http->enqueue(response(429, "", {{"Retry-After", "1"}}));
    http->enqueue(response(200, kCardList));
    EXPECT_EQ(search().items.size(), 1u);
    EXPECT_EQ(http->requests().size(), 4u);
}

// Delays whose nanoseconds end in half a unit or more: rounded once for the bucket and cut once
// for the wake-up, the repeat would come a nanosecond early and find its bucket closed.
TEST_F(Exchange, TheShortRateLimitRepeatWakesWhenItsBucketOpens) {
    const std::pair<const char*, double> cases[] = {
        {"2", 0.10000000035}, {"1", 0.0000000007}, {"2", 0.25000000049}, {"3", 0.3}};
    for (const auto& [retryAfter, drawn] : cases) {
        SCOPED_TRACE(testing::Message() << retryAfter << " s, jitter " << drawn);
        jitter = drawn;
        http->enqueue(response(429, "", {{"Retry-After", retryAfter}}));
        http->enqueue(response(200, kCardList));
        EXPECT_EQ(search().items.size(), 1u);
        clock->advance(1min);
    }
    EXPECT_EQ(http->requests().size(), 8u);
}

TEST_F(Exchange, ALongRateLimitFailsAtOnceAndBlocksItsBucket) {
    http->enqueue(response(429, "", {{"Retry-After", "4"}}));
    EXPECT_EQ(apiErrorOf([&] { search(); }).rateLimitSeconds(), 4);
    EXPECT_TRUE(clock->sleeps().empty());
    clock->advance(3s);
    EXPECT_EQ(apiErrorOf([&] { search(); }).rateLimitSeconds(), 1);
    EXPECT_EQ(http->requests().size(), 1u);
    clock->advance(1s);
    http->enqueue(response(200, kCardList));
    EXPECT_EQ(search().items.size(), 1u);
}

TEST_F(Exchange, ARateLimitWithACachedBodyPenalisesAndAnswersFromTheCache) {
    cache->seed(kSearchURL, "\"v\"", kCardList);
    http->enqueue(response(429, "", {{"Retry-After", "1"}}));
    EXPECT_EQ(search().items.size(), 1u);
    EXPECT_TRUE(clock->sleeps().empty());
    // The bucket was penalised all the same.
    EXPECT_EQ(apiErrorOf([&] {
                  api.searchCards("other", std::nullopt, Market::us, 1, {});
              }).rateLimitSeconds(),
              1);
    EXPECT_EQ(http->requests().size(), 1u);
}

TEST_F(Exchange, AnUnauthorisedTokenIsInvalidatedAndReplacedOnce) {
    tokens->enqueue("t1");
    tokens->enqueue("t2");
    http->enqueue(response(401, "expired"));
    http->enqueue(response(200, kCardList));
    EXPECT_EQ(search().items.size(), 1u);
    EXPECT_EQ(tokens->invalidated(), std::vector<std::string>{"t1"});
    EXPECT_EQ(http->requests()[0].header("Authorization"), "Bearer t1");
    EXPECT_EQ(http->requests()[1].header("Authorization"), "Bearer t2");

    http->enqueue(response(401, "expired"));
    http->enqueue(response(401, "still expired"));
    const auto error = apiErrorOf([&] { search(); });
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.text(), "still expired");
}

TEST_F(Exchange, WithoutCredentialsA401IsFinalAndNoTokenIsSent) {
    LiveAPI anonymous = make(nullptr);
    http->enqueue(response(401, "no"));
    const auto error =
        apiErrorOf([&] { anonymous.searchCards("pika", std::nullopt, Market::us, 1, {}); });
    EXPECT_EQ(error.errorDescription(), "Server error 401: no");
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_FALSE(http->requests()[0].header("Authorization"));
}

TEST_F(Exchange, OneRepeatPerCallFor401And429Together) {
    http->enqueue(response(429, "", {{"Retry-After", "1"}}));
    http->enqueue(response(401, "no"));
    EXPECT_EQ(apiErrorOf([&] { search(); }).status(), 401);
    EXPECT_EQ(http->requests().size(), 2u);
}

TEST_F(Exchange, ALoginWallIsReportedThenAnsweredFromTheCacheOrThrown) {
    const std::string wallBody =
        R"({"error": "login_required", "reason": "account_required", "kind": "search"})";
    http->enqueue(response(403, wallBody));
    const auto error = apiErrorOf([&] { search(); });
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_EQ(walls[0].reason, LoginWall::Reason::account);
    EXPECT_EQ(walls[0].kind, "search");
    EXPECT_EQ(error.loginWall(), walls[0]);
    EXPECT_EQ(error.errorDescription(), "Sign in to keep browsing.");

    cache->seed(kSearchURL, "\"v\"", kCardList);
    http->enqueue(response(403, wallBody));
    EXPECT_EQ(search().items.size(), 1u);
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_NE(walls[0], walls[1]);  // every wall is new

    for (const char* body :
         {R"({"error": "Login_Required"})", R"({"error": "forbidden"})", "<html>nope</html>", ""}) {
        http->enqueue(response(403, body));
        EXPECT_EQ(apiErrorOf([&] { api.fetchAlerts({}); }).status(), 403) << body;
    }
    EXPECT_EQ(walls.size(), 2u);
}

TEST_F(Exchange, TransportFailures) {
    http->enqueue(TransportError(TransportError::Kind::offline, 7, "refused"));
    EXPECT_EQ(apiErrorOf([&] { search(); }).kind(), APIError::Kind::offline);

    cache->seed(kSearchURL, "\"v\"", kCardList);
    http->enqueue(TransportError(TransportError::Kind::offline, 28, "timed out"));
    EXPECT_EQ(search().items.size(), 1u);

    // Cancellation and other failures pass through unchanged, cache or not.
    for (auto kind : {TransportError::Kind::cancelled, TransportError::Kind::tooLarge,
                      TransportError::Kind::other}) {
        http->enqueue(TransportError(kind, 42, "x"));
        try {
            search();
            ADD_FAILURE() << "no failure";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), kind);
        }
    }
}

TEST_F(Exchange, TokenFailures) {
    tokens->enqueueFailure(std::make_exception_ptr(APIError::http(401, "signed out")));
    EXPECT_EQ(apiErrorOf([&] { search(); }).text(), "signed out");
    tokens->enqueueFailure(std::make_exception_ptr(std::runtime_error("keyring")));
    EXPECT_EQ(apiErrorOf([&] { search(); }).kind(), APIError::Kind::offline);
    tokens->enqueueFailure(
        std::make_exception_ptr(TransportError(TransportError::Kind::offline, 6, "dns")));
    EXPECT_EQ(apiErrorOf([&] { search(); }).kind(), APIError::Kind::offline);
    tokens->enqueueFailure(
        std::make_exception_ptr(TransportError(TransportError::Kind::cancelled, 42, "stop")));
    EXPECT_THROW(search(), TransportError);
    EXPECT_TRUE(http->requests().empty());

    cache->seed(kSearchURL, "\"v\"", kCardList);
    tokens->enqueueFailure(std::make_exception_ptr(APIError::rateLimited(30)));
    EXPECT_EQ(search().items.size(), 1u);
}

TEST_F(Exchange, EveryRequestCarriesAcceptAnd20Seconds) {
    http->enqueue(response(200, kCardList));
    search();
    const auto sent = http->requests().at(0);
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.timeout, 20s);
    EXPECT_EQ(sent.header("Authorization"), "Bearer token-1");
}

TEST_F(Exchange, OtherStatusesCarryTheWholeBodyAsText) {
    http->enqueue(response(500, std::string("boom \xff\xfe end")));
    const auto error = apiErrorOf([&] { search(); });
    EXPECT_EQ(error.text(), "boom \uFFFD\uFFFD end");
    http->enqueue(response(502, std::string(300, 'x')));
    EXPECT_EQ(apiErrorOf([&] { search(); }).text().size(), 300u);
}

TEST_F(Exchange, DeleteSucceedsOnAny2xxWithoutReadingTheBody) {
    http->enqueue(response(204));
    http->enqueue(response(200, "not json at all"));
    api.deleteAlert("a1", {});
    api.deleteAlert("a1", {});
    http->enqueue(response(404, "gone"));
    EXPECT_EQ(apiErrorOf([&] { api.deleteAlert("a1", {}); }).status(), 404);
}

TEST_F(Exchange, NotModifiedWithoutACachedBodyAsksOnceMoreThenGivesUp) {
    http->enqueue(response(304));
    http->enqueue(response(200, kCardList, {{"ETag", "\"v\""}}));
    EXPECT_EQ(search().items.size(), 1u);
    EXPECT_EQ(cache->writes(), 0);  // the repeat runs without the cache

    http->enqueue(response(304));
    http->enqueue(response(304));
    const auto requestsBefore = http->requests().size();
    const auto error = apiErrorOf([&] { api.fetchAlerts({}); });
    EXPECT_EQ(error.status(), 304);
    EXPECT_EQ(http->requests().size(), requestsBefore + 2);
}

TEST_F(Exchange, AStopDuringTheRateLimitWaitEndsTheCall) {
    std::stop_source stop;
    stop.request_stop();
    http->enqueue(response(429, "", {{"Retry-After", "2"}}));
    try {
        api.searchCards("pika", std::nullopt, Market::us, 1, stop.get_token());
        ADD_FAILURE() << "no failure";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::cancelled);
    }
    EXPECT_EQ(http->requests().size(), 1u);
}

}  // namespace
