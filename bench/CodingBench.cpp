// Decoding large answers is the hot path: compare typed decoding with a bare parse of the bytes.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Models/Records.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace marrowby;
using nlohmann::json;

namespace {

std::string cardListBytes() {
    json items = json::array();
    for (int i = 0; i < 200; ++i) {
        items.push_back({{"id", 1000 + i},
                         {"game", "pokemon"},
                         {"set_id", 12},
                         {"set_code", "SV7"},
                         {"set_name", "Stellar Crown"},
                         {"number", std::to_string(i + 1)},
                         {"name", "Card number " + std::to_string(i)},
                         {"subtitle", "ex"},
                         {"rarity", "Double Rare"},
                         {"rarity_code", "RR"},
                         {"image", "/img/cards/" + std::to_string(i) + ".png?s=0123456789abcdef"},
                         {"market_price", {{"minor", 1234 + i}, {"currency", "USD"}}},
                         {"change_7d", -12 * i},
                         {"price_market", "US"},
                         {"price_note", "market"},
                         {"printing_id", 50000 + i}});
    }
    return json{{"page", {{"total", 3000}, {"page", 1}, {"per_page", 200}}}, {"items", items}}
        .dump();
}

std::vector<ValuationItemIn> valuationItems() {
    std::vector<ValuationItemIn> items;
    for (int i = 0; i < 10000; ++i) {
        const bool graded = i % 5 == 0;
        items.push_back({"5f0c1a2e-0000-4000-8000-" + std::to_string(100000000000 + i), 20000 + i,
                         1 + i % 3, graded ? std::nullopt : std::optional<std::string>("NM"),
                         graded ? std::optional<std::string>("PSA") : std::nullopt,
                         graded ? std::optional<double>(9.5) : std::nullopt, 1250 + i,
                         std::string("USD"), std::string("2025-03-14")});
    }
    return items;
}

std::string valuationBytes() {
    Valuation v{"EUR",
                "1y",
                "actual",
                {},
                {12345678, "EUR"},
                {9876543, "EUR"},
                -1500,
                4200,
                9900,
                100,
                12,
                {},
                std::string("EUR"),
                false};
    for (int d = 0; d < 365; ++d) {
        v.points.push_back({dayString(Date{std::chrono::sys_days{std::chrono::year{2025} /
                                                                 std::chrono::January / 1} +
                                           std::chrono::days{d}}),
                            10000000 + d * 1000, 9000000});
    }
    for (const auto& item : valuationItems()) {
        v.items.push_back({item.id, Money{1000 + item.printingId % 977, "EUR"},
                           std::string("cardmarket"), Market::eu, false, item.qty == 2, "trend"});
    }
    return JSON::encode(v);
}

void BM_DecodeCardList(benchmark::State& state) {
    const std::string bytes = cardListBytes();
    for (auto _ : state) benchmark::DoNotOptimize(JSON::decode<CardList>(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeCardList);

void BM_ParseCardListBare(benchmark::State& state) {
    const std::string bytes = cardListBytes();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(bytes, nullptr, false));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseCardListBare);

void BM_DecodeValuation(benchmark::State& state) {
    const std::string bytes = valuationBytes();
    for (auto _ : state) benchmark::DoNotOptimize(JSON::decode<Valuation>(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeValuation)->Unit(benchmark::kMillisecond);

void BM_ParseValuationBare(benchmark::State& state) {
    const std::string bytes = valuationBytes();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(bytes, nullptr, false));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseValuationBare)->Unit(benchmark::kMillisecond);

void BM_EncodeValuationRequest(benchmark::State& state) {
    const ValuationRequest request{valuationItems(), "EUR", Market::eu, "1y", "actual"};
    for (auto _ : state) benchmark::DoNotOptimize(JSON::encode(request));
}
BENCHMARK(BM_EncodeValuationRequest)->Unit(benchmark::kMillisecond);

void BM_ParseDate(benchmark::State& state) {
    const std::string texts[] = {"2026-12-15T09:30:28.123Z", "2026-12-15T09:30:28.123456+02:00",
                                 "2026-12-15T09:30:28Z", "2026-12-15", "2026-12-15T09:30:28.5Z"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(JSON::parseDate(texts[i++ % std::size(texts)]));
    }
}
BENCHMARK(BM_ParseDate);

}  // namespace
