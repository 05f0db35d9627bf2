// The card-data client over loopback: a set's pages fetched together, and a revalidation that the
// service answers with 304 from a cached body.
#include "FakeService.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "TestDoubles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

// A page of `count` full card summaries.
std::string cardPage(int page, int count, int total) {
    std::string items;
    for (int i = 0; i < count; ++i) {
        const int id = page * 1000 + i;
        if (!items.empty()) items += ',';
        items +=
            R"({"id": )" + std::to_string(id) +
            R"(, "game": "pokemon", "set_id": 3, "set_code": "SV7", "set_name": "Stellar Crown",
                 "number": ")" +
            std::to_string(i) + R"(", "name": "Card )" + std::to_string(id) +
            R"(", "subtitle": "ex", "rarity": "Double Rare", "rarity_code": "RR",
                 "image": "/img/cards/)" +
            std::to_string(id) + R"(.png?s=0123456789abcdef",
                 "market_price": {"minor": 1234, "currency": "USD"}, "change_7d": -12,
                 "price_market": "US", "price_note": "market", "printing_id": )" +
            std::to_string(id) + "}";
    }
    return R"({"page": {"total": )" + std::to_string(total) + R"(, "page": )" +
           std::to_string(page) + R"(, "per_page": 200}, "items": [)" + items + "]}";
}

void BM_FetchAllSetCardsLoopback(benchmark::State& state) {
    FakeService service;
    service.on("GET", "/v1/sets/3/cards", [](const FakeRequest& request) {
        int page = 1;
        for (const auto& [name, value] : request.query) {
            if (name == "page") page = std::stoi(value);
        }
        return FakeResponse{200, {}, cardPage(page, 200, 3000), std::chrono::milliseconds(20)};
    });
    LiveAPI api(service.baseURL(), std::make_shared<CurlHttpClient>());
    for (auto _ : state) {
        const auto list = api.fetchAllSetCards(3, {}, "number", Market::us, 15, {});
        if (list.items.size() != 3000) state.SkipWithError("missing cards");
    }
    state.counters["serial_ms"] = 15 * 20;  // what fifteen pages one after another would wait
}
BENCHMARK(BM_FetchAllSetCardsLoopback)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExchangeRevalidateLoopback(benchmark::State& state) {
    FakeService service;
    const std::string body = cardPage(1, 200, 200);  // about 100 KB
    service.on("GET", "/v1/search", FakeResponse{304, {}, ""});
    auto cache = std::make_shared<MemoryHTTPCache>();
    LiveAPI api(service.baseURL(), std::make_shared<CurlHttpClient>(), nullptr, cache);
    cache->seed(service.baseURL() + "v1/search?q=x&market=US&page=1&per_page=40", "\"v\"", body);
    for (auto _ : state) {
        benchmark::DoNotOptimize(api.searchCards("x", std::nullopt, Market::us, 1, {}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ExchangeRevalidateLoopback)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
