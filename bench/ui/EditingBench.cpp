// The holding sheet over a collection with 1,000 binders (and none, for comparison), from
// construction to its first paint.
#include "TempDir.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Editing/HoldingSheet.h"

#include <QImage>
#include <QLayout>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace marrowby;

void HoldingSheetFirstPaint(benchmark::State& state) {
    const auto binders = static_cast<std::size_t>(state.range(0));
    testsupport::TempDir dir;
    auto store = std::make_shared<LocalStore>(dir / "bench.sqlite");
    store->run("BEGIN");
    for (std::size_t i = 0; i < binders; ++i) {
        store->savePortfolio(Portfolio{Uuid::random(), "Binder " + std::to_string(i),
                                       static_cast<std::int64_t>(i), Date{}, false});
    }
    store->run("COMMIT");
    AppModel::Seams seams;
    seams.locale = AppLocale::named("en_US");
    AppModel model(std::make_shared<DemoAPI>("https://demo.invalid/"), store, std::nullopt, nullptr,
                   nullptr, seams);
    if (model.portfolios().size() != binders) state.SkipWithError("the binders were not read");

    CardSummary card;
    card.id = 7;
    card.name = "Pikachu";
    card.setName = "Base";
    card.number = "58";
    const std::vector<PrintingChoice> printings{{71, "Holo"}, {72, "Reverse"}};
    QImage target(HoldingSheet::sheetWidth, NightSheet::idealHeight,
                  QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        HoldingForm form(card, printings, 71, std::nullopt, "USD",
                         HoldingSheet::localDay(std::chrono::system_clock::now()));
        HoldingSheet sheet(model, std::move(form), nullptr);
        sheet.layout()->activate();
        sheet.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    if (!QTest::qWaitFor([&] { return model.runner()->inFlight() == 0; }, 10'000)) std::abort();
}
BENCHMARK(HoldingSheetFirstPaint)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
