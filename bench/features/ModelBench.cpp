// The app model's reload, lookups and add against bare store calls on the same file. Compare
// each benchmark with its Baseline beside it (the README says how to read them).
#include "../Interleaved.h"
#include "ManualClock.h"
#include "StallProbe.h"
#include "TempDir.h"
#include "qt/ManualScheduler.h"
#include "qt/QtWaits.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using namespace marrowby;

CardSummary summary(std::int64_t id) {
    CardSummary card;
    card.id = id;
    card.game = "pokemon";
    card.setName = "Base Set";
    card.number = std::to_string(id);
    card.name = "Card " + std::to_string(id);
    card.image = "https://images.example/" + std::to_string(id) + ".webp?s=1";
    card.marketPrice = Money{1299, "USD"};
    return card;
}

CollectionItem holding(std::int64_t cardId) {
    return CollectionItem(Uuid::random(), cardId * 10, cardId, 1, Condition::nm, std::nullopt,
                          std::nullopt, "", std::nullopt, std::nullopt, 499, "USD", "2025-01-02",
                          std::nullopt, false, "Holo", Date{}, false);
}

// A store of `holdings` holdings over as many cards, 500 watch entries and 20 binders.
struct Collection {
    explicit Collection(std::int64_t holdings) {
        store = std::make_shared<LocalStore>(dir / "bench.sqlite");
        std::vector<CollectionItem> items;
        for (std::int64_t i = 0; i < holdings; ++i) items.push_back(holding(i));
        (void)store->saveItems(items);
        // One transaction for the rest: an autocommit write costs an fsync each.
        store->run("BEGIN");
        for (std::int64_t i = 0; i < holdings; ++i) store->cacheCard(summary(i));
        for (std::int64_t i = 0; i < std::min<std::int64_t>(500, holdings); ++i) {
            store->toggleWatch(i * 10 + 1, i);
        }
        for (int i = 0; i < 20; ++i) {
            store->savePortfolio(
                Portfolio{Uuid::random(), "Binder " + std::to_string(i), i, Date{}, false});
        }
        store->run("COMMIT");
    }

    std::unique_ptr<AppModel> model() {
        AppModel::Seams seams;
        seams.locale = AppLocale::named("en_US");
        seams.toastScheduler = &scheduler;
        auto made = std::make_unique<AppModel>(std::make_shared<DemoAPI>("https://demo.invalid/"),
                                               store, std::nullopt, nullptr, nullptr, seams);
        if (!test::waitLoaded(*made, 60'000)) std::abort();
        return made;
    }

    testsupport::TempDir dir;
    test::ManualScheduler scheduler;
    std::shared_ptr<LocalStore> store;
};

void settle(AppModel& model) {
    if (!QTest::qWaitFor([&] { return model.runner()->inFlight() == 0; }, 10'000)) std::abort();
}

void BM_ReloadLocal(benchmark::State& state) {
    Collection collection(5000);
    auto model = collection.model();
    for (auto _ : state) {
        // A fresh model state each time, so the reload assigns and indexes for real.
        state.PauseTiming();
        model = collection.model();
        state.ResumeTiming();
        model->reloadLocal();
    }
}
BENCHMARK(BM_ReloadLocal)->Unit(benchmark::kMillisecond);

void BM_ReloadLocalBaseline(benchmark::State& state) {
    Collection collection(5000);
    for (auto _ : state) {
        auto items = collection.store->items();
        auto watch = collection.store->watchItems();
        auto binders = collection.store->portfolios();
        std::vector<std::int64_t> ids;
        for (const auto& item : items) ids.push_back(item.cardId);
        auto cards = collection.store->cachedCards(ids);
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_ReloadLocalBaseline)->Unit(benchmark::kMillisecond);

// owned, holdings and isWatched at 200 and 20,000 holdings: the cost must not grow with size.
// The same 64 cards, spread over the collection, at both sizes: a scan would grow a hundredfold,
// while what is measured stays the lookups themselves rather than cold caches.
void BM_OwnedLookup(benchmark::State& state) {
    Collection collection(state.range(0));
    auto model = collection.model();
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 0; i < 64; ++i) ids.push_back(i * state.range(0) / 64);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::int64_t id = ids[next++ % ids.size()];
        benchmark::DoNotOptimize(model->owned(id));
        benchmark::DoNotOptimize(model->holdings(id));
        benchmark::DoNotOptimize(model->isWatched(id * 10 + 1));
    }
}
BENCHMARK(BM_OwnedLookup)->Arg(200)->Arg(20000);

// At 5,000 holdings against the baseline beside it, and at 100,000 (a tenth without
// MARROWBY_BENCH_FULL), where the GUI thread's part must stay near a frame.
void BM_AddHolding(benchmark::State& state) {
    Collection collection(state.range(0));
    auto model = collection.model();
    UndoManager undo;
    std::int64_t next = 100'000;
    for (auto _ : state) {
        model->add(holding(next), summary(next), &undo, true);
        ++next;
        state.PauseTiming();
        settle(*model);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddHolding)->Arg(5000)->Arg(bench::scaled(100'000))->Unit(benchmark::kMillisecond);

void BM_AddHoldingBaseline(benchmark::State& state) {
    Collection collection(5000);
    auto model = collection.model();
    std::int64_t next = 100'000;
    for (auto _ : state) {
        collection.store->saveItem(holding(next++));
        model->reloadLocal();
    }
}
BENCHMARK(BM_AddHoldingBaseline)->Unit(benchmark::kMillisecond);

// A watch toggle reads the watch list and the cards it names, never the holdings: against the
// same toggle followed by a full read.
void BM_ToggleWatch(benchmark::State& state) {
    Collection collection(5000);
    auto model = collection.model();
    const CardSummary card = summary(900'000);
    for (auto _ : state) {
        model->toggleWatch(9'000'001, card);
        state.PauseTiming();
        settle(*model);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleWatch)->Unit(benchmark::kMillisecond);

void BM_ToggleWatchBaseline(benchmark::State& state) {
    Collection collection(5000);
    auto model = collection.model();
    for (auto _ : state) {
        collection.store->toggleWatch(9'000'001, 900'000);
        model->reloadLocal();
    }
}
BENCHMARK(BM_ToggleWatchBaseline)->Unit(benchmark::kMillisecond);

// A value per holding, as the service answers.
Valuation valuationOf(const std::vector<CollectionItem>& items) {
    Valuation valuation;
    valuation.currency = "USD";
    for (const CollectionItem& item : items) {
        ItemValue value;
        value.id = item.id;
        value.value = Money{1299, "USD"};
        value.source = "market";
        value.market = Market::us;
        value.basis = "market";
        valuation.items.push_back(std::move(value));
    }
    return valuation;
}

// A market switch shows the new market's cached valuation, which holds a value per holding: the
// GUI thread's part, at 2,000 holdings (read there) and at 100,000 (a tenth without
// MARROWBY_BENCH_FULL; read on the runner). Compare with the read alone below.
// `longest_stall_ms` covers the switch and all that follows it: the cards fetched again for the
// market and the lists read again with them.
void BM_MarketSwitch(benchmark::State& state) {
    Collection collection(state.range(0));
    auto model = collection.model();
    const Valuation valuation = valuationOf(model->items());
    for (const Market market : {Market::eu, Market::us}) {
        model->setMarket(market);
        collection.store->saveValuation(valuation, model->valuationCacheKey());
    }
    settle(*model);
    bool eu = false;
    double longestStall = 0;
    for (auto _ : state) {
        eu = !eu;
        auto probe = std::make_unique<bench::StallProbe>();
        model->setMarket(eu ? Market::eu : Market::us);
        state.PauseTiming();
        // The cards fetched again for the market, and the lists read again with them.
        settle(*model);
        longestStall = std::max(longestStall, probe->stop());
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_MarketSwitch)->Arg(2000)->Arg(bench::scaled(100'000))->Unit(benchmark::kMillisecond);

void BM_MarketSwitchBaseline(benchmark::State& state) {
    Collection collection(state.range(0));
    auto model = collection.model();
    const Valuation valuation = valuationOf(model->items());
    const std::string key = model->valuationCacheKey();
    collection.store->saveValuation(valuation, key);
    for (auto _ : state) benchmark::DoNotOptimize(collection.store->cachedValuation(key));
}
BENCHMARK(BM_MarketSwitchBaseline)
    ->Arg(2000)
    ->Arg(bench::scaled(100'000))
    ->Unit(benchmark::kMillisecond);

}  // namespace
