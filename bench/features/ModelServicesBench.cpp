// Valuation answers, CSV import and export, and the model's lookups, each beside the bare store
// or CSV call it wraps.
#include "FakeService.h"
#include "StallProbe.h"
#include "TempDir.h"
#include "TestDoubles.h"
#include "qt/ManualScheduler.h"
#include "qt/QtWaits.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace marrowby {

// The model's private steps that the benchmarks time on their own.
class AppModelBenchPeer {
public:
    static void applyValuation(AppModel& model, Valuation valuation, const std::string& key) {
        model.applyValuation(std::make_shared<const Valuation>(std::move(valuation)), key);
    }
    static void setAlerts(AppModel& model, std::vector<PriceAlert> alerts) {
        model.setAlerts(std::move(alerts));
    }
};

}  // namespace marrowby

namespace {

using namespace marrowby;

std::unique_ptr<AppModel> modelOver(std::shared_ptr<LocalStore> store,
                                    std::shared_ptr<MarrowbyAPI> api,
                                    test::ManualScheduler& scheduler) {
    AppModel::Seams seams;
    seams.locale = AppLocale::named("en_US");
    seams.toastScheduler = &scheduler;
    if (!api) api = std::make_shared<DemoAPI>("https://demo.invalid/");
    auto model = std::make_unique<AppModel>(std::move(api), std::move(store), std::nullopt, nullptr,
                                            nullptr, seams);
    if (!test::waitLoaded(*model, 60'000)) std::abort();
    return model;
}

void settle(AppModel& model) {
    if (!QTest::qWaitFor([&] { return model.runner()->inFlight() == 0; }, 60'000)) std::abort();
}

Valuation valuationOf(std::size_t count) {
    Valuation valuation;
    valuation.currency = "USD";
    valuation.current = Money{123456, "USD"};
    for (std::size_t i = 0; i < count; ++i) {
        ItemValue value;
        value.id = Uuid::random();
        value.value = Money{static_cast<std::int64_t>(100 + i), "USD"};
        value.basis = "market";
        valuation.items.push_back(std::move(value));
    }
    return valuation;
}

void BM_ApplyValuation(benchmark::State& state) {
    testsupport::TempDir dir;
    test::ManualScheduler scheduler;
    auto store = std::make_shared<LocalStore>(dir / "bench.sqlite");
    auto model = modelOver(store, nullptr, scheduler);
    const Valuation valuation = valuationOf(5000);
    for (auto _ : state) {
        state.PauseTiming();
        settle(*model);  // the last answer's write, on the runner
        AppModelBenchPeer::applyValuation(*model, Valuation{}, "other");  // so each apply changes
        Valuation copy = valuation;
        state.ResumeTiming();
        AppModelBenchPeer::applyValuation(*model, std::move(copy), model->valuationCacheKey());
    }
}
BENCHMARK(BM_ApplyValuation)->Unit(benchmark::kMillisecond);

void BM_ApplyValuationBaseline(benchmark::State& state) {
    testsupport::TempDir dir;
    LocalStore store(dir / "bench.sqlite");
    const Valuation valuation = valuationOf(5000);
    for (auto _ : state) store.saveValuation(valuation, "US-USD-3m-actual");
}
BENCHMARK(BM_ApplyValuationBaseline)->Unit(benchmark::kMillisecond);

// CSV text of `rows` rows over 1,000 cards, spread over `binders` binder names.
std::string importText(int rows, int binders) {
    std::string csv =
        "card_id,printing_id,name,set,number,game,printing,qty,condition,grader,grade,cert,"
        "paid,paid_currency,acquired_on,binder,for_trade,notes,value,value_currency\n";
    for (int row = 0; row < rows; ++row) {
        const std::string card = std::to_string(row % 1000 + 1);
        csv += card + "," + card + "0,Card " + card + ",Base," + card +
               ",pokemon,Holo,1,NM,,,,4.99,USD,2025-01-02,Binder " + std::to_string(row % binders) +
               ",,,,\n";
    }
    return csv;
}

// Rows over 1,000 cards; the service answers every batch from prebuilt card texts.
struct ImportSetup {
    ImportSetup(int rows, int binders) {
        for (int card = 1; card <= 1000; ++card) {
            const std::string id = std::to_string(card);
            cardTexts[card] = R"({"id": )" + id +
                              R"(, "game": "pokemon", "set_id": 1, "set_code": "b", "set_name":
                "Base", "number": ")" +
                              id + R"(", "name": "Card )" + id + R"(", "image": "https://img/)" +
                              id + R"(.png?s=1", "printings": [
                {"id": )" + id +
                              R"(0, "label": "Holo", "is_default": true}]})";
        }
        service.on("GET", "/v1/cards", [this](const testsupport::FakeRequest& request) {
            std::string body = R"({"items": [)";
            std::stringstream ids(request.query.front().second);
            std::string id;
            bool first = true;
            while (std::getline(ids, id, ',')) {
                if (!first) body += ',';
                first = false;
                body += cardTexts.at(std::stoi(id));
            }
            return testsupport::FakeResponse{200, {}, body + "]}"};
        });
        parsed = CollectionCSV::importHoldings(importText(rows, binders));
    }

    std::shared_ptr<MarrowbyAPI> api() {
        return std::make_shared<LiveAPI>(service.baseURL(), std::make_shared<CurlHttpClient>(),
                                         std::make_shared<testsupport::ScriptedTokenSource>());
    }

    testsupport::FakeService service;
    std::unordered_map<int, std::string> cardTexts;
    CollectionCSV::ImportResult parsed;
};

// Arguments: rows, binders. 5,000 rows over 5 binders, and 100,000 rows each in its own binder.
void BM_ImportCSV(benchmark::State& state) {
    ImportSetup setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    test::ManualScheduler scheduler;
    double longestStall = 0;
    double longestReload = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TempDir dir;
        auto model =
            modelOver(std::make_shared<LocalStore>(dir / "bench.sqlite"), setup.api(), scheduler);
        // Shared, as the preview sheet hands it on: the copy is not the model's work.
        auto parsed = std::make_shared<const CollectionCSV::ImportResult>(setup.parsed);
        auto probe = std::make_unique<bench::StallProbe>();
        // A holding added from a card window once the import writes: it waits for the import
        // on the GUI thread's queue, and the stall counts the window's freeze if it did not.
        CardSummary card;
        card.id = 1;
        card.name = "Card 1";
        bool added = false;
        const QMetaObject::Connection adding =
            QObject::connect(model.get(), &AppModel::importProgress, model.get(),
                             [&model, &added, card](qint64 done) {
                                 if (done == 0 || added) return;
                                 added = true;
                                 CollectionItem item;
                                 item.id = "added-during-the-import";
                                 item.cardId = 1;
                                 item.printingId = 10;
                                 model->add(item, card, nullptr, true);
                             });
        state.ResumeTiming();
        auto done = model->importCSV(std::move(parsed));
        if (!QTest::qWaitFor([&] { return done.isFinished(); }, 600'000)) std::abort();
        QObject::disconnect(adding);
        state.PauseTiming();
        longestStall = std::max(longestStall, probe->stop());
        settle(*model);
        // A reload of the imported lists on the GUI thread, for comparison.
        QElapsedTimer reload;
        reload.start();
        model->reloadLocal();
        longestReload = std::max(longestReload, static_cast<double>(reload.elapsed()));
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["reload_ms"] = longestReload;
}
BENCHMARK(BM_ImportCSV)
    ->Args({5000, 5})
    ->Args({100'000, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The page's read of a 100,000-row file whose rows each name their own binder, until its preview
// sheet has been laid out and painted; and the longest GUI-thread stall on the way.
void BM_ImportCSVPreview(benchmark::State& state) {
    testsupport::TempDir dir;
    const auto file = dir / "import.csv";
    std::ofstream(file, std::ios::binary) << importText(100'000, 100'000);
    const QString path = QString::fromStdString(file.string());
    test::ManualScheduler scheduler;
    auto model = modelOver(std::make_shared<LocalStore>(dir / "bench.sqlite"), nullptr, scheduler);
    AppContext::Parts parts;
    parts.model = model.get();
    parts.scheduler = &scheduler;
    AppContext context(std::move(parts));
    auto page = std::make_unique<CollectionPage>(PageEnv{&context, nullptr, nullptr});
    page->resize(1200, 900);
    page->show();
    QCoreApplication::processEvents();
    double longestStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto probe = std::make_unique<bench::StallProbe>();
        state.ResumeTiming();
        page->importCSV(path);
        QDialog* sheet = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(widget);
                        dialog && dialog->isVisible())
                        sheet = dialog;
                return sheet != nullptr;
            },
            600'000);
        if (!shown) std::abort();
        benchmark::DoNotOptimize(sheet->grab());
        state.PauseTiming();
        longestStall = std::max(longestStall, probe->stop());
        delete sheet;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_ImportCSVPreview)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same fetch, then the two store batches alone.
void BM_ImportCSVBaseline(benchmark::State& state) {
    ImportSetup setup(5000, 5);
    const std::shared_ptr<MarrowbyAPI> api = setup.api();
    std::vector<std::int64_t> ids;
    for (const CollectionItem& item : setup.parsed.holdings) ids.push_back(item.cardId);
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TempDir dir;
        LocalStore store(dir / "bench.sqlite");
        state.ResumeTiming();
        const std::vector<CardWithPrintings> fetched = api->fetchCardsChunked(ids, Market::us, {});
        const std::vector<CardSummary> cards(fetched.begin(), fetched.end());
        benchmark::DoNotOptimize(store.cacheCards(cards));
        benchmark::DoNotOptimize(store.saveItems(setup.parsed.holdings));
    }
}
BENCHMARK(BM_ImportCSVBaseline)->Unit(benchmark::kMillisecond);

struct ExportSetup {
    ExportSetup() {
        store = std::make_shared<LocalStore>(dir / "bench.sqlite");
        std::vector<CollectionItem> items;
        std::vector<CardSummary> cards;
        for (int i = 0; i < 5000; ++i) {
            items.push_back(CollectionItem(Uuid::random(), i * 10, i, 1, Condition::nm,
                                           std::nullopt, std::nullopt, "", std::nullopt,
                                           std::nullopt, 499, "USD", "2025-01-02", std::nullopt,
                                           false, "Holo", Date{}, false));
            CardSummary card;
            card.id = i;
            card.game = "pokemon";
            card.name = "Card " + std::to_string(i);
            cards.push_back(card);
        }
        (void)store->saveItems(items);
        (void)store->cacheCards(cards);
        model = modelOver(store, nullptr, scheduler);
        Valuation valuation = valuationOf(0);
        for (const CollectionItem& item : model->items()) {
            ItemValue value;
            value.id = item.id;
            value.value = Money{250, "USD"};
            valuation.items.push_back(value);
        }
        AppModelBenchPeer::applyValuation(*model, valuation, model->valuationCacheKey());
    }

    testsupport::TempDir dir;
    test::ManualScheduler scheduler;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
};

void BM_ExportCSV(benchmark::State& state) {
    ExportSetup setup;
    for (auto _ : state) benchmark::DoNotOptimize(setup.model->exportCSV());
}
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond);

void BM_ExportCSVBaseline(benchmark::State& state) {
    ExportSetup setup;
    std::unordered_map<std::string, Money> values;
    for (const CollectionItem& item : setup.model->items())
        values.emplace(item.id, Money{250, "USD"});
    for (auto _ : state) {
        benchmark::DoNotOptimize(CollectionCSV::exportCsv(
            setup.model->items(), setup.model->cards(), setup.model->portfolios(), values));
    }
}
BENCHMARK(BM_ExportCSVBaseline)->Unit(benchmark::kMillisecond);

// alerts(printingId) and value(of) at 10 and 10,000 entries: the cost must not grow with size.
void BM_ModelLookups(benchmark::State& state) {
    testsupport::TempDir dir;
    test::ManualScheduler scheduler;
    auto model = modelOver(std::make_shared<LocalStore>(dir / "bench.sqlite"), nullptr, scheduler);
    const auto count = static_cast<std::size_t>(state.range(0));
    Valuation valuation = valuationOf(count);
    std::vector<PriceAlert> alerts(count);
    for (std::size_t i = 0; i < count; ++i) {
        alerts[i].id = "a" + std::to_string(i);
        alerts[i].printingId = static_cast<std::int64_t>(i);
    }
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < 8; ++i) ids.push_back(valuation.items[i * count / 8].id);
    AppModelBenchPeer::applyValuation(*model, std::move(valuation), "bench");
    AppModelBenchPeer::setAlerts(*model, std::move(alerts));
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t k = next++ % ids.size();
        benchmark::DoNotOptimize(model->value(ids[k]));
        benchmark::DoNotOptimize(model->alerts(static_cast<std::int64_t>(k * count / 8)));
    }
}
BENCHMARK(BM_ModelLookups)->Arg(10)->Arg(10000);

}  // namespace
