// Every operation's request, body and answer type, against scripted answers.
#include "ManualClock.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace marrowby;
using namespace marrowby::testsupport;
using namespace std::chrono_literals;

namespace {

const std::string kBase = "https://cards.test/";
const std::string kEmptyList = R"({"page": {"total": 0, "page": 1, "per_page": 40}, "items": []})";
const std::string kSet =
    R"({"id": 7, "game": "pokemon", "code": "base1", "name": "Base", "cards": 102})";
const std::string kAlert = R"({"id": "a1", "printing_id": 5, "kind": "below", "market": "US",
    "window_days": 7, "active": true})";
const std::string kValuation = R"({"currency": "USD", "range": "1m", "mode": "actual",
    "points": [], "current": {"minor": 0, "currency": "USD"},
    "cost_basis": {"minor": 0, "currency": "USD"}, "priced_items": 0, "unpriced_items": 0,
    "items": []})";
const std::string kHistory = R"({"printing_id": 9, "currency": "EUR", "estimated": false,
    "basis": "trend", "range": "all", "points": []})";
const std::string kCardDetail = R"({"id": 42, "game": "pokemon", "set_id": 1, "set_code": "BS",
    "set_name": "Base", "number": "4", "name": "Charizard", "printings": [],
    "other_printings": [], "attribution": [], "buy_links": {}})";

class Operations : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedHttpClient> http = std::make_shared<ScriptedHttpClient>();
    std::shared_ptr<ScriptedTokenSource> tokens = std::make_shared<ScriptedTokenSource>();
    LiveAPI api{kBase,  http,
                tokens, std::make_shared<MemoryHTTPCache>(),
                {},     LiveAPISeams{std::make_shared<ManualClock>(), [] { return 0.0; }, 1ms}};
};

TEST_F(Operations, EachBuildsItsRequest) {
    struct Case {
        const char* name;
        std::string answer;
        std::function<void(LiveAPI&)> call;
        std::string method;
        std::string url;
        std::optional<std::string> body;  // absent: no body and no Content-Type
    };
    PriceAlertInput pctMove{
        5, PriceAlert::Kind::pctMove, "EU", std::nullopt, std::nullopt, 10.0, 7, true};
    PriceAlertInput below{
        5, PriceAlert::Kind::below, "US", "NM", Money{1250, "USD"}, std::nullopt, 7, true};
    const ValuationRequest valuation{{}, "USD", Market::us, "1m", "actual"};
    const Case cases[] = {
        {"games", "[]", [](LiveAPI& a) { a.fetchGames({}); }, "GET", kBase + "v1/games", {}},
        {"sets",
         "[]",
         [](LiveAPI& a) { a.fetchSets("pok\u00e9mon/x?", {}); },
         "GET",
         kBase + "v1/games/pok%C3%A9mon%2Fx%3F/sets",
         {}},
        {"set detail",
         kSet.substr(0, kSet.size() - 1) + R"(, "rarities": []})",
         [](LiveAPI& a) { a.fetchSetDetail(7, {}); },
         "GET",
         kBase + "v1/sets/7",
         {}},
        {"set cards",
         kEmptyList,
         [](LiveAPI& a) {
             a.fetchSetCards(7, {"R", "SR"}, "number", Market::eu, 2, 200, {});
         },
         "GET",
         kBase + "v1/sets/7/cards?sort=number&market=EU&page=2&per_page=200&rarity=R&rarity=SR",
         {}},
        {"set cards of 120",
         kEmptyList,
         [](LiveAPI& a) { a.fetchSetCards(7, {}, "", Market::us, 1, {}); },
         "GET",
         kBase + "v1/sets/7/cards?sort=&market=US&page=1&per_page=120",
         {}},
        {"search",
         kEmptyList,
         [](LiveAPI& a) { a.searchCards("C++ a&b=c#%?,", std::nullopt, Market::us, 3, {}); },
         "GET",
         kBase + "v1/search?q=C%2B%2B%20a%26b%3Dc%23%25%3F,&market=US&page=3&per_page=40",
         {}},
        {"search in a game",
         kEmptyList,
         [](LiveAPI& a) { a.searchCards("x", std::string(), Market::jp, 1, {}); },
         "GET",
         kBase + "v1/search?q=x&market=JP&page=1&per_page=40&game=",
         {}},
        {"card",
         kCardDetail,
         [](LiveAPI& a) { a.fetchCardDetail(42, Market::jp, {}); },
         "GET",
         kBase + "v1/cards/42?market=JP",
         {}},
        {"history",
         kHistory,
         [](LiveAPI& a) { a.fetchPriceHistory(9, ChartRange::all, Market::eu, "", {}); },
         "GET",
         kBase + "v1/printings/9/history?range=all&market=EU&condition=",
         {}},
        {"currencies",
         "[]",
         [](LiveAPI& a) { a.fetchCurrencies({}); },
         "GET",
         kBase + "v1/currencies",
         {}},
        {"cards",
         R"({"items": []})",
         [](LiveAPI& a) {
             a.fetchCards({7, 3, 7}, Market::eu, {});
         },
         "GET",
         kBase + "v1/cards?ids=7,3,7&market=EU",
         {}},
        {"completion", R"({"currency": "USD", "items": []})",
         [](LiveAPI& a) {
             a.fetchCompletion({1, 2}, Market::us, std::nullopt, {});
         },
         "POST", kBase + "v1/completion", R"({"card_ids":[1,2],"market":"US"})"},
        {"completion of sets", R"({"currency": "USD", "items": []})",
         [](LiveAPI& a) { a.fetchCompletion({1}, Market::eu, std::vector<std::int64_t>{}, {}); },
         "POST", kBase + "v1/completion", R"({"card_ids":[1],"market":"EU","set_ids":[]})"},
        {"valuation", kValuation, [&](LiveAPI& a) { a.fetchValuation(valuation, {}); }, "POST",
         kBase + "v1/valuation",
         R"({"currency":"USD","items":[],"market":"US","mode":"actual","range":"1m"})"},
        {"alerts",
         R"({"items": []})",
         [](LiveAPI& a) { a.fetchAlerts({}); },
         "GET",
         kBase + "v1/me/alerts",
         {}},
        {"create a move alert", kAlert, [&](LiveAPI& a) { a.createAlert(pctMove, {}); }, "POST",
         kBase + "v1/me/alerts",
         R"({"active":true,"kind":"pct_move","market":"EU","pct":10.0,"printing_id":5,"window_days":7})"},
        {"create a price alert", kAlert, [&](LiveAPI& a) { a.createAlert(below, {}); }, "POST",
         kBase + "v1/me/alerts",
         R"({"active":true,"condition":"NM","kind":"below","market":"US",)"
         R"("printing_id":5,"threshold":{"currency":"USD","minor":1250},"window_days":7})"},
        {"pause an alert", kAlert,
         [](LiveAPI& a) {
             a.updateAlert("a/1", false, std::nullopt, std::nullopt, std::nullopt, {});
         },
         "PATCH", kBase + "v1/me/alerts/a%2F1", R"({"active":false})"},
        {"update nothing", kAlert,
         [](LiveAPI& a) {
             a.updateAlert("a1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
         },
         "PATCH", kBase + "v1/me/alerts/a1", "{}"},
        {"update all", kAlert,
         [](LiveAPI& a) {
             a.updateAlert("a1", true, Money{99, "EUR"}, 2.5, 30, {});
         },
         "PATCH", kBase + "v1/me/alerts/a1",
         R"({"active":true,"pct":2.5,"threshold":{"currency":"EUR","minor":99},"window_days":30})"},
        {"delete",
         "",
         [](LiveAPI& a) { a.deleteAlert("a 1", {}); },
         "DELETE",
         kBase + "v1/me/alerts/a%201",
         {}},
        {"events",
         R"({"items": []})",
         [](LiveAPI& a) { a.fetchAlertEvents("a1", {}); },
         "GET",
         kBase + "v1/me/alerts/a1/events",
         {}},
    };
    for (const auto& c : cases) {
        http->enqueue(response(200, c.answer));
        c.call(api);
        const auto sent = http->requests().back();
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.url, c.url) << c.name;
        EXPECT_EQ(sent.body, c.body.value_or("")) << c.name;
        EXPECT_EQ(sent.header("Content-Type"),
                  c.body ? std::optional<std::string>("application/json") : std::nullopt)
            << c.name;
        EXPECT_EQ(sent.header("Authorization"), "Bearer token-1") << c.name;
    }
    EXPECT_EQ(http->requests().size(), std::size(cases));
}

TEST_F(Operations, FetchingNoCardsSendsNothing) {
    EXPECT_TRUE(api.fetchCards({}, Market::us, {}).empty());
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(Operations, DecodingFailuresNameTheirType) {
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { api.fetchSetDetail(7, {}); }, "SetDetail: "},
        {[&] { api.fetchAlerts({}); }, "List: "},
        {[&] { api.fetchAlertEvents("a1", {}); }, "List: "},
        {[&] { api.fetchCards({1}, Market::us, {}); }, "Batch: "},
        {[&] { api.fetchGames({}); }, "Array<Game>: "},
        {[&] { api.fetchCurrencies({}); }, "Array<CurrencyInfo>: "},
        {[&] { api.createAlert({}, {}); }, "PriceAlert: "},
    };
    for (const auto& [call, prefix] : cases) {
        http->enqueue(response(200, "[{}]"));
        const auto error = apiErrorOf(call);
        EXPECT_EQ(error.kind(), APIError::Kind::decoding);
        EXPECT_TRUE(error.text().starts_with(prefix)) << error.text();
        EXPECT_EQ(error.errorDescription(), "Unexpected response (" + error.text() + ")");
    }
}

TEST_F(Operations, ABodyThatCannotBeWrittenIsNeverSent) {
    PriceAlertInput input{5, PriceAlert::Kind::pctMove, "EU", {}, {}, std::nan(""), 7, true};
    EXPECT_THROW(api.createAlert(input, {}), EncodeError);
    EXPECT_THROW(api.updateAlert("a1", {}, {}, INFINITY, {}, {}), EncodeError);
    ValuationItemIn item{"h", 1, 1, {}, {}, std::nan(""), {}, {}, {}};
    EXPECT_THROW(api.fetchValuation({{item}, "USD", Market::us, "1m", "actual"}, {}), EncodeError);
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(Operations, SignInOptionsBypassTheExchange) {
    http->enqueue(response(200, R"({"apple": true, "web": true, "dev": false, "more": 1})"));
    EXPECT_EQ(api.fetchSignInOptions({}), (SignInOptions{true, true, false}));
    const auto sent = http->requests().back();
    EXPECT_EQ(sent.url, kBase + "v1/auth/providers");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_FALSE(sent.header("Authorization"));
    EXPECT_EQ(sent.timeout, 60s);
    EXPECT_EQ(tokens->calls(), 0);

    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {204, ""},
             {404, "{}"},
             {500, "oops"},
             {200, R"({"web": true})"},
             {200, "nope"},
             {0, R"({"apple": true, "web": true, "dev": false})"}}) {
        http->enqueue(response(status, body));
        EXPECT_FALSE(api.fetchSignInOptions({})) << status << " " << body;
    }
    http->enqueue(TransportError(TransportError::Kind::offline, 7, "refused"));
    EXPECT_THROW(api.fetchSignInOptions({}), TransportError);
}

TEST(ResolveURL, AbsoluteAndRelativeTexts) {
    const LiveAPI api("https://cards.test/", std::make_shared<ScriptedHttpClient>());
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"https://img.example/a.png?s=1", "https://img.example/a.png?s=1"},
        {"http://img.example/a.png", "http://img.example/a.png"},
        {"img/a.png", "https://cards.test/img/a.png"},
        {"/img/cards/1.png?s=abc", "https://cards.test/img/cards/1.png?s=abc"},
        {"HTTPS://img.example/a.png", "https://img.example/a.png"},  // not "http": resolved
        {"httpx://img.example/a.png", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"http://", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(api.resolveURL(text), expected) << text.value_or("(none)");
    }
}

}  // namespace

namespace {

ValuationRequest valuationOf(const std::string& currency) {
    return ValuationRequest{{}, currency, Market::us, "1m", "actual"};
}

std::string valuationAnswer(const std::string& currency) {
    return R"({"currency": ")" + currency + R"(", "range": "1m", "mode": "actual", "points": [],
        "current": {"minor": 1, "currency": "USD"}, "cost_basis": {"minor": 0, "currency": "USD"},
        "priced_items": 0, "unpriced_items": 0, "items": []})";
}

}  // namespace

TEST(LiveAPIValuation, QuickSuccessiveRequestsSendOnlyTheLatest) {
    auto http = std::make_shared<ScriptedHttpClient>();
    // Answers with the currency of whatever request reaches it.
    http->enqueue([](const HttpRequest& request, std::stop_token) {
        const auto at = request.body.find("\"currency\":\"") + 12;
        const auto currency = request.body.substr(at, 3);
        return response(200, valuationAnswer(currency));
    });
    LiveAPI api("https://cards.test/", http, nullptr, nullptr, {},
                LiveAPISeams{std::make_shared<ManualClock>(), [] { return 0.0; }, 300ms});
    auto first =
        std::async(std::launch::async, [&] { return api.fetchValuation(valuationOf("EUR"), {}); });
    std::this_thread::sleep_for(30ms);
    const Valuation second = api.fetchValuation(valuationOf("GBP"), {});
    // Whichever call came second, the overtaken one gets the newer call's outcome.
    EXPECT_EQ(first.get().currency, second.currency);
    EXPECT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests()[0].url, "https://cards.test/v1/valuation");
}
