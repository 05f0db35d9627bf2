// The card-data service's own refresher against the loopback fake.
#include "FakeService.h"
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/SessionRefresher.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/JSON/JSON.h"

#include <gtest/gtest.h>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

const std::string kPair =
    R"({"access_token": "a2", "refresh_token": "r2", "expires_in": 600, "user_id": "u1"})";

class AppSessionRefresherTest : public ::testing::Test {
protected:
    FakeService fake;
    std::shared_ptr<HttpClient> http = std::make_shared<CurlHttpClient>();
    AppSessionRefresher refresher{fake.baseURL(), http};
};

TEST_F(AppSessionRefresherTest, PostsTheRefreshTokenAndDecodesThePair) {
    fake.on("POST", "/v1/auth/refresh", FakeResponse{200, {}, kPair});
    EXPECT_EQ(refresher.refresh("r1", {}), (TokenPair{"a2", "r2", 600, "u1", std::nullopt}));

    const auto sent = fake.requests().at(0);
    EXPECT_EQ(sent.body, R"({"refresh_token":"r1"})");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_FALSE(sent.header("Authorization"));
    EXPECT_FALSE(sent.header("Accept"));
}

TEST_F(AppSessionRefresherTest, AnythingButExactly200FailsWithTheServicesError) {
    struct Case {
        int status;
        std::string body;
        std::vector<HttpHeader> headers;
    };
    const Case cases[] = {
        {201, kPair, {}},
        {204, "", {}},
        {401, R"({"error": "invalid_grant"})", {}},
        {429, "", {{"Retry-After", "7"}}},
        {500, "boom", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fake.on("POST", "/v1/auth/refresh", FakeResponse{c.status, c.headers, c.body});
        HttpResponse answer;
        answer.status = c.status;
        answer.headers = c.headers;
        try {
            refresher.refresh("r1", {});
            ADD_FAILURE() << "no error";
        } catch (const APIError& error) {
            EXPECT_EQ(error, APIError::fromAnswer(c.status, c.body, &answer));
        }
    }
}

TEST_F(AppSessionRefresherTest, AnUnreadable200FailsWithTheDecodersError) {
    fake.on("POST", "/v1/auth/refresh", FakeResponse{200, {}, R"({"access_token": "a2"})"});
    EXPECT_THROW(refresher.refresh("r1", {}), DecodeError);
}

TEST_F(AppSessionRefresherTest, TransportFailuresPassThrough) {
    AppSessionRefresher unreachable(
        "http://127.0.0.1:" + std::to_string(FakeService::closedPort()) + "/", http);
    try {
        unreachable.refresh("r1", {});
        ADD_FAILURE() << "no error";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::offline);
    }
}

TEST_F(AppSessionRefresherTest, RevokeTellsTheServiceAndSwallowsEveryOutcome) {
    fake.on("POST", "/v1/auth/logout", FakeResponse{500, {}, "boom"});
    refresher.revoke("r1", {});
    const auto sent = fake.requests().at(0);
    EXPECT_EQ(sent.path, "/v1/auth/logout");
    EXPECT_EQ(sent.body, R"({"refresh_token":"r1"})");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");

    AppSessionRefresher("http://127.0.0.1:" + std::to_string(FakeService::closedPort()) + "/", http)
        .revoke("r1", {});
    std::stop_source stopped;
    stopped.request_stop();
    refresher.revoke("r1", stopped.get_token());
}

}  // namespace
