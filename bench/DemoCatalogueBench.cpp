// The demo catalogue client: built on the GUI thread before the first window, so building it must
// stay well under a visible delay (bound: 50 ms in a release build); and a search and a valuation
// of a mid-sized collection, as the demo answers them on the pool.
#include "MarrowbyCore/API/DemoCatalogue.h"

#include <benchmark/benchmark.h>

using namespace marrowby;

namespace {

void BM_BuildDemoCatalogue(benchmark::State& state) {
    for (auto _ : state) {
        DemoCatalogue api(std::string(DemoAPI::placeholderBaseURL));
        benchmark::DoNotOptimize(&api);
    }
}
BENCHMARK(BM_BuildDemoCatalogue)->Unit(benchmark::kMillisecond);

void BM_DemoCatalogueSearch(benchmark::State& state) {
    DemoCatalogue api(std::string(DemoAPI::placeholderBaseURL));
    for (auto _ : state) {
        const CardList found = api.searchCards("ember", std::nullopt, Market::us, 1, {});
        if (found.items.size() != 40) state.SkipWithError("short page");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_DemoCatalogueSearch)->Unit(benchmark::kMicrosecond);

void BM_DemoCatalogueValuation(benchmark::State& state) {
    DemoCatalogue api(std::string(DemoAPI::placeholderBaseURL));
    ValuationRequest request{{}, "GBP", Market::eu, "1y", "actual"};
    const CardList cards = api.fetchAllSetCards(5, {}, "number", Market::eu, 15, {});
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const CardSummary& card = cards.items[static_cast<std::size_t>(i) % cards.items.size()];
        ValuationItemIn item;
        item.id = "h" + std::to_string(i);
        item.printingId = *card.printingId;
        item.qty = 1 + i % 3;
        item.condition = "NM";
        item.acquiredOn = i % 2 ? std::optional<std::string>("2026-06-01") : std::nullopt;
        request.items.push_back(std::move(item));
    }
    for (auto _ : state) {
        const Valuation valuation = api.fetchValuation(request, {});
        if (valuation.points.size() != 366) state.SkipWithError("not a year of points");
        benchmark::DoNotOptimize(valuation);
    }
}
BENCHMARK(BM_DemoCatalogueValuation)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
