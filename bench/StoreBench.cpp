// The store at collection scale, against raw SQLite baselines in this same binary. Dependent
// benchmarks report `ratio`: their mean time over their baseline's (run earlier in the file).
// Stores live on real files (synchronous FULL), like the application's.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace marrowby;
using marrowby::testsupport::TempDir;

namespace {

constexpr int kHoldings = 100'000;
constexpr int kTombstones = 10'000;
constexpr int kAutocommitRows = 100;  // each commit waits for the disk
constexpr int kBinders = 1'000;

const Date kStamp{std::chrono::milliseconds(1'765'000'000'000)};

std::vector<CollectionItem> makeHoldings(int count, const std::string& prefix = "h") {
    std::vector<CollectionItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        CollectionItem item;
        item.id = prefix + std::to_string(i) + "-5f0c1a2e-0000-4000-8000-0123456789ab";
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

double seconds(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / 1000.0;
}

// Times one run of `work` for a manual-time benchmark.
template <class Work>
double timed(benchmark::State& state, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    return elapsed;
}

// Mean seconds per run of each baseline, for the ratios.
std::map<std::string, double>& baselines() {
    static std::map<std::string, double> means;
    return means;
}

void report(benchmark::State& state, double total, const char* baseline) {
    const double mean = total / static_cast<double>(state.iterations());
    const auto found = baselines().find(baseline);
    if (found != baselines().end() && found->second > 0) {
        state.counters["ratio"] = mean / found->second;
    }
}

void recordBaseline(benchmark::State& state, double total, const char* name) {
    baselines()[name] = total / static_cast<double>(state.iterations());
}

// An empty store file with the schema, opened raw.
SqliteDatabase rawStore(const std::filesystem::path& path) {
    { LocalStore schema(path); }
    return SqliteDatabase(path);
}

void insertRaw(SqliteDatabase& db, const std::vector<std::string>& bodies,
               const std::vector<CollectionItem>& items, int dirty, bool oneTransaction) {
    if (oneTransaction) db.run("BEGIN IMMEDIATE");
    SqliteStatement insert = db.prepare(
        "INSERT INTO record (kind, id, body, updated_at, dirty, deleted) VALUES (?,?,?,?,?,?)");
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        insert.bindText(1, "item");
        insert.bindText(2, items[i].id);
        insert.bindText(3, bodies[i]);
        insert.bindReal(4, seconds(items[i].updatedAt));
        insert.bindBoolean(5, dirty != 0);
        insert.bindBoolean(6, items[i].deleted);
        insert.step();
        insert.reset();
    }
    insert = SqliteStatement();
    if (oneTransaction) db.run("COMMIT");
}

// ---- Writes -----------------------------------------------------------------------------

void BM_BaselineInsertOneTransaction(benchmark::State& state) {
    const auto& items = holdings();
    const auto& bodies = holdingBodies();
    double total = 0;
    for (auto _ : state) {
        TempDir dir;
        auto db = rawStore(dir / "baseline.sqlite");
        total += timed(state, [&] { insertRaw(db, bodies, items, 1, true); });
    }
    recordBaseline(state, total, "insert");
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_BaselineInsertOneTransaction)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SaveItems(benchmark::State& state) {
    const auto& items = holdings();
    double total = 0;
    for (auto _ : state) {
        TempDir dir;
        LocalStore store(dir / "store.sqlite");
        total += timed(state, [&] { benchmark::DoNotOptimize(store.saveItems(items)); });
    }
    report(state, total, "insert");
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_SaveItems)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BaselineInsertAutocommit(benchmark::State& state) {
    const std::vector<CollectionItem> items(holdings().begin(),
                                            holdings().begin() + kAutocommitRows);
    const auto bodies = encodeAll(items);
    double total = 0;
    for (auto _ : state) {
        TempDir dir;
        auto db = rawStore(dir / "baseline.sqlite");
        total += timed(state, [&] { insertRaw(db, bodies, items, 1, false); });
    }
    recordBaseline(state, total, "autocommit");
    state.SetItemsProcessed(state.iterations() * kAutocommitRows);
}
BENCHMARK(BM_BaselineInsertAutocommit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SaveItemEach(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        TempDir dir;
        LocalStore store(dir / "store.sqlite");
        total += timed(state, [&] {
            for (int i = 0; i < kAutocommitRows; ++i) store.saveItem(holdings()[i]);
        });
    }
    report(state, total, "autocommit");
    state.SetItemsProcessed(state.iterations() * kAutocommitRows);
}
BENCHMARK(BM_SaveItemEach)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A collection of 100k live holdings, 10k tombstones and 1,000 binders ----------------

struct Collection {
    TempDir dir;
    std::unique_ptr<LocalStore> store;

    Collection() {
        {
            auto db = rawStore(dir / "collection.sqlite");
            auto tombstones = makeHoldings(kTombstones, "t");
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

void BM_BaselineSelectAndParse(benchmark::State& state) {
    auto& store = *collection().store;
    double total = 0;
    for (auto _ : state) {
        total += timed(state, [&] {
            std::size_t rows = 0;
            store.run("SELECT body FROM record WHERE kind = 'item' AND deleted = 0", {},
                      [&](const SqliteStatement& row) {
                          benchmark::DoNotOptimize(nlohmann::json::parse(row.textView(0)));
                          ++rows;
                      });
            benchmark::DoNotOptimize(rows);
        });
    }
    recordBaseline(state, total, "select");
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_BaselineSelectAndParse)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Items(benchmark::State& state) {
    auto& store = *collection().store;
    double total = 0;
    for (auto _ : state) {
        total += timed(state, [&] { benchmark::DoNotOptimize(store.items()); });
    }
    report(state, total, "select");
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_Items)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    double total = 0;
    for (auto _ : state) {
        total += timed(state, [&] { store.markClean("item", stamps); });
    }
    report(state, total, "insert");
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_MarkClean)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ApplyRemoteBatch(benchmark::State& state) {
    auto& store = *collection().store;
    std::vector<LocalStore::Remote<CollectionItem>> copies;
    copies.reserve(holdings().size());
    for (const auto& item : holdings()) copies.push_back({item.id, item, item.updatedAt, false});
    double total = 0;
    for (auto _ : state) {
        total += timed(state, [&] {
            benchmark::DoNotOptimize(store.applyRemote<CollectionItem>("item", copies));
        });
    }
    report(state, total, "insert");
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_ApplyRemoteBatch)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// 100,000 cached cards; the lookups ask for `range(0)` ids from 1 up.
void BM_CachedCards(benchmark::State& state) {
    static CardCache cache;
    auto& store = *cache.store;
    const auto count = static_cast<std::int64_t>(state.range(0));
    std::vector<std::int64_t> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    for (auto _ : state) {
        timed(state, [&] { benchmark::DoNotOptimize(store.cachedCards(ids)); });
    }
}
BENCHMARK(BM_CachedCards)
    ->Arg(100'000)
    ->Arg(300'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
