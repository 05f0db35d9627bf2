// The card-data client end to end: LiveAPI over libcurl against the loopback fake service.
#include "FakeService.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

const std::string kCardList = R"({"page": {"total": 1, "page": 1, "per_page": 40}, "items": [
    {"id": 7, "game": "pokemon", "set_id": 1, "set_code": "BS", "set_name": "Base",
     "number": "58", "name": "Pikachu"}]})";

class Loopback : public ::testing::Test {
protected:
    FakeService service;  // declared first: outlives the client's open connections
    std::shared_ptr<MemoryHTTPCache> cache = std::make_shared<MemoryHTTPCache>();
    std::shared_ptr<ScriptedTokenSource> tokens = std::make_shared<ScriptedTokenSource>("tok");
    LiveAPI api{service.baseURL(), std::make_shared<CurlHttpClient>(), tokens, cache};
};

TEST_F(Loopback, SearchReachesTheServiceIntact) {
    service.on("GET", "/v1/search", FakeResponse{200, {}, kCardList});
    const auto list = api.searchCards("C++ a&b=c 100%", "one piece", Market::eu, 2, {});
    EXPECT_EQ(list.items.at(0).name, "Pikachu");

    const auto request = service.requests().at(0);
    const std::vector<std::pair<std::string, std::string>> expected{{"q", "C++ a&b=c 100%"},
                                                                    {"market", "EU"},
                                                                    {"page", "2"},
                                                                    {"per_page", "40"},
                                                                    {"game", "one piece"}};
    EXPECT_EQ(request.query, expected);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    EXPECT_FALSE(request.header("If-None-Match"));
    EXPECT_FALSE(request.header("Content-Type"));
}

TEST_F(Loopback, RevalidatesThroughTheCache) {
    int calls = 0;
    service.on("GET", "/v1/games", [&](const FakeRequest& request) {
        if (++calls == 1) return FakeResponse{200, {{"ETag", "\"g1\""}}, "[]"};
        EXPECT_EQ(request.header("If-None-Match"), "\"g1\"");
        return FakeResponse{304, {}, ""};
    });
    EXPECT_TRUE(api.fetchGames({}).empty());
    EXPECT_TRUE(api.fetchGames({}).empty());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cache->writes(), 1);
    // One connection served both requests.
    const auto requests = service.requests();
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
}

TEST_F(Loopback, ABriefRateLimitIsRepeatedOnce) {
    int calls = 0;
    service.on("GET", "/v1/cards/42", [&](const FakeRequest&) {
        if (++calls == 1) return FakeResponse{429, {{"Retry-After", "1"}}, ""};
        return FakeResponse{429, {{"Retry-After", "1"}}, R"({"error": "slow"})"};
    });
    try {
        api.fetchCardDetail(42, Market::us, {});
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        EXPECT_EQ(error.rateLimitSeconds(), 1);
    }
    EXPECT_EQ(calls, 2);
}

TEST_F(Loopback, PostsJSONBodiesWithoutExpect) {
    service.on("POST", "/v1/completion",
               FakeResponse{200, {}, R"({"currency": "USD", "items": []})"});
    std::vector<std::int64_t> ids(300);  // a body over curl's 1 KB threshold for Expect
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int64_t>(i);
    api.fetchCompletion(ids, Market::us, std::nullopt, {});
    const auto request = service.requests().at(0);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.header("Expect"));
    EXPECT_TRUE(request.body.starts_with(R"({"card_ids":[0,1,2,)"));
}

TEST_F(Loopback, AClosedPortIsOffline) {
    LiveAPI closed("http://127.0.0.1:" + std::to_string(FakeService::closedPort()) + "/",
                   std::make_shared<CurlHttpClient>(), nullptr, cache);
    try {
        closed.fetchGames({});
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::offline);
    }
}

TEST_F(Loopback, ASetsPagesArriveTogether) {
    service.on("GET", "/v1/sets/3/cards", [](const FakeRequest& request) {
        std::string page;
        for (const auto& [name, value] : request.query) {
            if (name == "page") page = value;
        }
        const std::string body = R"({"page": {"total": 600, "page": )" + page +
                                 R"(, "per_page": 200}, "items": [{"id": )" + page +
                                 R"(, "game": "g", "set_id": 3, "set_code": "S", "set_name": "S",
                                 "number": "1", "name": "n"}]})";
        return FakeResponse{200, {}, body};
    });
    const auto all = api.fetchAllSetCards(3, {}, "number", Market::us, 15, {});
    ASSERT_EQ(all.items.size(), 3u);
    EXPECT_EQ(all.items[2].id, 3);
    EXPECT_EQ(service.requests().size(), 3u);
}

}  // namespace
