// CSV export and import of a large collection, and the whole import against a bare insert.
#include "Interleaved.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/CSVRecordReader.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "RawStore.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace marrowby;

constexpr int kHoldings = 100'000;

// A plausible collection: half graded, most with a price paid, a binder and a short note; a
// few notes need quoting.
struct Collection {
    std::vector<CollectionItem> items;
    std::unordered_map<std::int64_t, CardSummary> cards;
    std::vector<Portfolio> binders;
    std::unordered_map<std::string, Money> values;

    explicit Collection(int count = kHoldings) {
        const Date now{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}};
        for (int i = 0; i < 20; ++i) {
            binders.push_back(
                {"binder-" + std::to_string(i), "Binder " + std::to_string(i), i, now, false});
        }
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const bool graded = i % 2 == 0;
            const std::int64_t cardId = 1000 + i % 5000;
            std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
            items.emplace_back(
                id, cardId * 3, cardId, 1 + i % 4,
                graded ? std::nullopt : std::optional(Condition::lp),
                graded ? std::optional(Grader::psa) : std::nullopt,
                graded ? std::optional(i % 4 == 0 ? 10.0 : 9.5) : std::nullopt, std::string(),
                graded ? std::optional("C" + std::to_string(40000000 + i)) : std::nullopt,
                i % 3 == 0 ? std::nullopt : std::optional("binder-" + std::to_string(i % 20)),
                i % 5 == 0 ? std::nullopt : std::optional<std::int64_t>(1999 + i),
                std::optional<std::string>("USD"), std::optional<std::string>("2024-05-17"),
                i % 10 == 0 ? std::optional<std::string>("from the \"big\" lot, near mint")
                            : std::optional<std::string>("binder page 3"),
                i % 7 == 0, "Reverse Holo", now, false);
            if (i % 2 == 0) values.emplace(std::move(id), Money{2500 + i, "USD"});
        }
        for (int c = 0; c < 5000; ++c) {
            CardSummary card;
            card.id = 1000 + c;
            card.name = "Card number " + std::to_string(c);
            card.setName = "Base Set";
            card.number = std::to_string(c % 102 + 1) + "/102";
            card.game = "pokemon";
            cards.emplace(card.id, std::move(card));
        }
    }
};

const Collection& collection() {
    static const Collection instance;
    return instance;
}

const std::string& exported() {
    static const std::string text = [] {
        const Collection& c = collection();
        return CollectionCSV::exportCsv(c.items, c.cards, c.binders, c.values);
    }();
    return text;
}

void BM_CSVExport(benchmark::State& state) {
    const Collection& c = collection();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = CollectionCSV::exportCsv(c.items, c.cards, c.binders, c.values);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_CSVExport)->Unit(benchmark::kMillisecond);

// The tokenizer as the import drives it: one record at a time, cell buffers reused.
void BM_CSVTokenizer(benchmark::State& state) {
    const std::string& text = exported();
    for (auto _ : state) {
        CSVRecordReader reader(text);
        std::size_t cells = 0;
        while (reader.next()) cells += reader.cells().size();
        benchmark::DoNotOptimize(cells);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CSVTokenizer)->Unit(benchmark::kMillisecond);

void BM_CSVImport(benchmark::State& state) {
    const std::string& text = exported();
    for (auto _ : state) {
        auto result = CollectionCSV::importHoldings(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kHoldings);
}
BENCHMARK(BM_CSVImport)->Unit(benchmark::kMillisecond);

// The import as the app runs it: read the file, import it, save what it accepted; against a bare
// insert of the same encoded rows (with random ids, in input order, in one transaction). The file
// has range(0) lines.
void BM_ImportAndSave(benchmark::State& state) {
    const auto lines = static_cast<int>(state.range(0));
    testsupport::TempDir folder;
    const auto file = folder / "collection.csv";
    std::vector<CollectionItem> imported;
    {
        const Collection c(lines);
        const std::string text = CollectionCSV::exportCsv(c.items, c.cards, c.binders, c.values);
        std::ofstream(file, std::ios::binary) << text;
        imported = CollectionCSV::importHoldings(text).holdings;
    }
    std::vector<std::string> bodies;
    bodies.reserve(imported.size());
    for (const auto& holding : imported) bodies.push_back(JSON::encode(holding));

    bench::Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run(
            [&] {
                testsupport::TempDir dir;
                LocalStore store(dir / "store.sqlite");
                return bench::secondsOf([&] {
                    std::ifstream in(file, std::ios::binary);
                    std::stringstream text;
                    text << in.rdbuf();
                    const auto result = CollectionCSV::importHoldings(text.str());
                    benchmark::DoNotOptimize(store.saveItems(result.holdings));
                });
            },
            [&] { return bench::bareInsert(bodies, imported); });
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ImportAndSave)->Apply([](benchmark::internal::Benchmark* b) {
    bench::pairs(b);
    b->Arg(10'000);
    if (bench::fullRun()) b->Arg(100'000)->Arg(300'000);
});

}  // namespace
