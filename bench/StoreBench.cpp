// The store at collection scale, each benchmark with its raw SQLite baseline run alternately in
// the same benchmark (see Interleaved.h for the counters). Stores live on real files
// (synchronous FULL), like the application's.
#include "Interleaved.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "RawStore.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

using namespace marrowby;
using marrowby::bench::bareInsert;
using marrowby::bench::insertRaw;
using marrowby::bench::Interleaved;
using marrowby::bench::rawStore;
using marrowby::bench::secondsOf;
using marrowby::testsupport::TempDir;

namespace {

const int kHoldings = bench::scaled(100'000);
const int kTombstones = bench::scaled(10'000);
constexpr int kAutocommitRows = 100;  // each commit waits for the disk
constexpr int kBinders = 1'000;

const Date kStamp{std::chrono::milliseconds(1'765'000'000'000)};

// Holdings with random ids, as imports and new holdings get them.
std::vector<CollectionItem> makeHoldings(int count) {
    std::vector<CollectionItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        CollectionItem item;
        item.id = Uuid::random();
        item.printingId = 20'000 + i;
        item.cardId = 2'000 + i / 3;
        item.qty = 1 + i % 4;
        if (i % 5 == 0) {
            item.grader = Grader::psa;
            item.grade = 9.5;
            item.cert = std::to_string(10'000'000 + i);
        } else {
            item.condition = Condition::lp;
        }
        item.costMinor = 1'250 + i;
        item.costCurrency = "USD";
        item.acquiredOn = "2025-03-14";
        item.notes = "bought at the fair, sleeve " + std::to_string(i % 50);
        item.printingLabel = "Reverse Holo";
        item.portfolioId = "binder-" + std::to_string(i % kBinders);
        item.updatedAt = kStamp + std::chrono::milliseconds(i);
        items.push_back(std::move(item));
    }
    return items;
}

const std::vector<CollectionItem>& holdings() {
    static const auto items = makeHoldings(kHoldings);
    return items;
}

std::vector<std::string> encodeAll(const std::vector<CollectionItem>& items) {
    std::vector<std::string> bodies;
    bodies.reserve(items.size());
    for (const auto& item : items) bodies.push_back(JSON::encode(item));
    return bodies;
}

// The holdings' bodies as the store writes them, encoded once for every baseline.
const std::vector<std::string>& holdingBodies() {
    static const auto bodies = encodeAll(holdings());
    return bodies;
}

// Times one run of `work` for a manual-time benchmark.
template <class Work>
void timed(benchmark::State& state, Work&& work) {
    state.SetIterationTime(secondsOf(std::forward<Work>(work)));
}

// ---- Writes -----------------------------------------------------------------------------

void BM_SaveItems(benchmark::State& state) {
    const auto& items = holdings();
    Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run(
            [&] {
                TempDir dir;
                LocalStore store(dir / "store.sqlite");
                return secondsOf([&] { benchmark::DoNotOptimize(store.saveItems(items)); });
            },
            [&] { return bareInsert(holdingBodies(), items); });
    }
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_SaveItems)->Apply(bench::pairs);

// Encoding every holding as saveItems does, against inserting them all.
void BM_EncodeHoldings(benchmark::State& state) {
    const auto& items = holdings();
    Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run(
            [&] {
                return secondsOf([&] {
                    for (const auto& item : items) benchmark::DoNotOptimize(JSON::encode(item));
                });
            },
            [&] { return bareInsert(holdingBodies(), items); });
    }
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_EncodeHoldings)->Apply(bench::pairs);

void BM_SaveItemEach(benchmark::State& state) {
    const std::vector<CollectionItem> items(holdings().begin(),
                                            holdings().begin() + kAutocommitRows);
    const auto bodies = encodeAll(items);
    Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run(
            [&] {
                TempDir dir;
                LocalStore store(dir / "store.sqlite");
                return secondsOf([&] {
                    for (const auto& item : items) store.saveItem(item);
                });
            },
            [&] {
                TempDir dir;
                auto db = rawStore(dir / "baseline.sqlite");
                return secondsOf([&] { insertRaw(db, bodies, items, 1, false); });
            });
    }
    state.SetItemsProcessed(state.iterations() * kAutocommitRows);
}
BENCHMARK(BM_SaveItemEach)->Apply(bench::pairs);

// ---- A collection of live holdings, a tenth as many tombstones and 1,000 binders ---------

struct Collection {
    TempDir dir;
    std::unique_ptr<LocalStore> store;

    Collection() {
        {
            auto db = rawStore(dir / "collection.sqlite");
            auto tombstones = makeHoldings(kTombstones);
            for (auto& item : tombstones) item.deleted = true;
            insertRaw(db, holdingBodies(), holdings(), 1, true);
            insertRaw(db, encodeAll(tombstones), tombstones, 1, true);
        }
        store = std::make_unique<LocalStore>(dir / "collection.sqlite");
        // One commit for all binders; nothing else uses the store yet.
        store->run("BEGIN IMMEDIATE");
        for (int i = 0; i < kBinders; ++i) {
            store->savePortfolio({"binder-" + std::to_string(i),
                                  "Binder " + std::to_string((i * 7919) % kBinders), i % 10, kStamp,
                                  false});
        }
        store->run("COMMIT");
        // Read once, so every benchmark below starts from the same warm page cache.
        store->run("SELECT count(body) FROM record");
    }
};

Collection& collection() {
    static Collection shared;
    return shared;
}

// Listing against reading the same bodies and parsing each into a document.
void BM_Items(benchmark::State& state) {
    auto& store = *collection().store;
    Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run([&] { return secondsOf([&] { benchmark::DoNotOptimize(store.items()); }); },
                  [&] {
                      return secondsOf([&] {
                          std::size_t rows = 0;
                          store.run(
                              "SELECT body FROM record WHERE kind = 'item' AND deleted = 0", {},
                              [&](const SqliteStatement& row) {
                                  benchmark::DoNotOptimize(nlohmann::json::parse(row.textView(0)));
                                  ++rows;
                              });
                          benchmark::DoNotOptimize(rows);
                      });
                  });
    }
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_Items)->Apply(bench::pairs);

void BM_Portfolios(benchmark::State& state) {
    auto& store = *collection().store;
    for (auto _ : state) {
        timed(state, [&] { benchmark::DoNotOptimize(store.portfolios()); });
    }
}
BENCHMARK(BM_Portfolios)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PendingCount(benchmark::State& state) {
    auto& store = *collection().store;
    for (auto _ : state) {
        timed(state, [&] { benchmark::DoNotOptimize(store.pendingCount()); });
    }
}
BENCHMARK(BM_PendingCount)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MarkClean(benchmark::State& state) {
    auto& store = *collection().store;
    std::vector<LocalStore::Stamp> stamps;
    for (const auto& item : holdings()) stamps.push_back({item.id, item.updatedAt});
    Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run([&] { return secondsOf([&] { store.markClean("item", stamps); }); },
                  [&] { return bareInsert(holdingBodies(), holdings()); });
    }
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_MarkClean)->Apply(bench::pairs);

void BM_ApplyRemoteBatch(benchmark::State& state) {
    auto& store = *collection().store;
    std::vector<LocalStore::Remote<CollectionItem>> copies;
    copies.reserve(holdings().size());
    for (const auto& item : holdings()) copies.push_back({item.id, item, item.updatedAt, false});
    Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run(
            [&] {
                return secondsOf([&] {
                    benchmark::DoNotOptimize(store.applyRemote<CollectionItem>("item", copies));
                });
            },
            [&] { return bareInsert(holdingBodies(), holdings()); });
    }
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_ApplyRemoteBatch)->Apply(bench::pairs);

// ---- Card cache ---------------------------------------------------------------------------

struct CardCache {
    TempDir dir;
    std::unique_ptr<LocalStore> store;

    CardCache() {
        {
            auto db = rawStore(dir / "cards.sqlite");
            db.run("BEGIN IMMEDIATE");
            SqliteStatement insert =
                db.prepare("INSERT INTO card_cache (id, body, cached_at) VALUES (?,?,0)");
            for (std::int64_t id = 1; id <= kHoldings; ++id) {
                const std::string body =
                    R"({"id":)" + std::to_string(id) +
                    R"(,"game":"pokemon","set_id":12,"set_code":"SV7","set_name":"Stellar Crown",)"
                    R"("number":"12","name":"Card )" +
                    std::to_string(id) + R"(","market_price":{"minor":1234,"currency":"USD"}})";
                insert.bindInteger(1, id);
                insert.bindText(2, body);
                insert.step();
                insert.reset();
            }
            insert = SqliteStatement();
            db.run("COMMIT");
        }
        store = std::make_unique<LocalStore>(dir / "cards.sqlite");
        store->run("SELECT count(body) FROM card_cache");
    }
};

// As many cached cards as holdings; the lookups ask for all of them, then for three times as
// many ids (two thirds not cached).
void BM_CachedCards(benchmark::State& state) {
    static CardCache cache;
    auto& store = *cache.store;
    const auto count = static_cast<std::int64_t>(state.range(0)) * kHoldings;
    std::vector<std::int64_t> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(secondsOf([&] { benchmark::DoNotOptimize(store.cachedCards(ids)); }));
        state.SetIterationTime(times.back());
    }
    // The first lookup also pays for the process's first touch of that much memory.
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
}
BENCHMARK(BM_CachedCards)->Apply([](benchmark::internal::Benchmark* b) {
    bench::pairs(b);
    b->Arg(1)->Arg(3);
});

// ---- Memory -------------------------------------------------------------------------------

// Runs bench/tools/StorePeakMemory with `arguments` once and reports its peak resident memory
// in MB.
void runPeakMemory(benchmark::State& state, const std::string& arguments) {
    const std::string command = std::string(MARROWBY_STORE_PEAK_MEMORY) + " " + arguments;
    long peakKB = 0;
    const double elapsed = secondsOf([&] {
        FILE* child = popen(command.c_str(), "r");
        if (child == nullptr) return;
        if (std::fscanf(child, "%ld", &peakKB) != 1) peakKB = 0;
        if (pclose(child) != 0) peakKB = 0;
    });
    if (peakKB == 0) {
        state.SkipWithError("the memory program failed");
        return;
    }
    state.SetIterationTime(elapsed);
    state.counters["peak_MB"] = static_cast<double>(peakKB) / 1024.0;
}

// A program that saves the holdings, lists them and exports them.
void BM_PeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        TempDir dir;
        runPeakMemory(state,
                      std::to_string(kHoldings) + " '" + (dir / "store.sqlite").string() + "'");
    }
}
BENCHMARK(BM_PeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A program that imports a 20 MB CSV text whose header is card_id and then only commas: the
// header is refused before its cells are kept, so the peak stays near the text's own 20 MB.
void BM_WideHeaderImportPeakMemory(benchmark::State& state) {
    for (auto _ : state) runPeakMemory(state, "--wide-header 20000000");
}
BENCHMARK(BM_WideHeaderImportPeakMemory)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- HTTP response cache -------------------------------------------------------------------

void BM_HttpLookup64KB(benchmark::State& state) {
    TempDir dir;
    LocalStore store(dir / "http.sqlite");
    const std::string body(64 * 1024, 'b');
    store.run("BEGIN IMMEDIATE");
    for (int i = 0; i < 100; ++i) {
        store.storeResponse("https://api.example/v1/cards/" + std::to_string(i), "\"e\"", body);
    }
    store.run("COMMIT");
    for (auto _ : state) {
        timed(state, [&] {
            benchmark::DoNotOptimize(store.cachedResponse("https://api.example/v1/cards/42"));
        });
    }
}
BENCHMARK(BM_HttpLookup64KB)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HttpStoreWithPrune(benchmark::State& state) {
    TempDir dir;
    int next = 0;
    LocalStore::Seams seams;
    seams.pruneDraw = [] { return 0; };  // every store prunes
    LocalStore store(dir / "http.sqlite", seams);
    const std::string body(64 * 1024, 'b');
    const auto fill = [&](int rows) {
        store.run("BEGIN IMMEDIATE");
        for (int i = 0; i < rows; ++i) {
            store.run("INSERT INTO http_cache (url, etag, body, stored_at) VALUES (?,?,?,?)",
                      std::vector{SqliteValue::text("https://api.example/" + std::to_string(next)),
                                  SqliteValue::text("\"e\""), SqliteValue::blob(body),
                                  SqliteValue::real(next)});
            ++next;
        }
        store.run("COMMIT");
    };
    fill(2'199);
    for (auto _ : state) {
        timed(state, [&] { store.storeResponse("https://api.example/stored", "\"e\"", body); });
        fill(200);
    }
}
BENCHMARK(BM_HttpStoreWithPrune)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
