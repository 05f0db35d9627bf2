// The card grid's costs at set-page sizes: 3,000 cards into the model and geometry, and frames
// of a 1280×820 viewport while scrolling through 300 and 3,000 cards.
#include "DemoShellRig.h"

#include "MarrowbyFeatures/Browse/CardGrid.h"
#include "MarrowbyFeatures/Browse/ExploreView.h"
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/CardTileModel.h"

#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace marrowby;

struct Browse final : bench::DemoShellRig {};

Browse& browse() {
    return bench::processRig<Browse>();
}

// A set's cards: names of varied length (one or two title lines), prices and weekly changes.
std::vector<CardSummary> setCards(int count) {
    static const char* names[] = {"Emberwing", "Young Emberwing of the Far Northern Tide",
                                  "Cinder Pup", "Ashfin", "Tidal Guardian Supreme Champion"};
    std::vector<CardSummary> cards;
    cards.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CardSummary card;
        card.id = 100000 + i;
        card.game = "pokemon";
        card.setId = 1;
        card.setCode = "emt";
        card.setName = "Ember Tide";
        card.number = std::to_string(i + 1);
        card.name = names[i % 5];
        card.marketPrice = Money{static_cast<std::int64_t>(25 + (i * 37) % 9000), "USD"};
        card.change7d = (i % 7) - 3;
        cards.push_back(std::move(card));
    }
    return cards;
}

void BM_SetGridApply(benchmark::State& state) {
    Browse& b = browse();
    const auto cards = setCards(3000);
    for (auto _ : state) {
        state.PauseTiming();
        auto grid =
            std::make_unique<CardGridView>(PageEnv{b.context.get(), nullptr, nullptr}, false);
        grid->resize(1280, 820);
        state.ResumeTiming();
        grid->setCards(cards);
        benchmark::DoNotOptimize(grid->heightForWidth(1280));
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetGridApply)->Unit(benchmark::kMillisecond);

// One frame per iteration: the viewport moves down by a wheel step and repaints; at the end of
// the set it starts again from the top.
void BM_SetGridScroll(benchmark::State& state) {
    Browse& b = browse();
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setFrameShape(QFrame::NoFrame);
    auto* grid = new CardGridView(PageEnv{b.context.get(), nullptr, nullptr}, false);
    grid->setCards(setCards(static_cast<int>(state.range(0))));
    area.setWidget(grid);
    area.resize(1280, 820);
    area.show();
    QCoreApplication::processEvents();
    QImage frame(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = area.verticalScrollBar();
    // A first pass through the whole set warms the glows, layouts and artwork it can keep.
    for (int y = 0; y <= bar->maximum(); y += 120) {
        bar->setValue(y);
        area.viewport()->render(&frame);
    }
    bar->setValue(0);
    for (auto _ : state) {
        const int next = bar->value() + 120;
        bar->setValue(next > bar->maximum() ? 0 : next);
        area.viewport()->render(&frame);
    }
    state.counters["height"] = bar->maximum();
}
BENCHMARK(BM_SetGridScroll)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A further page of 40 (a few already shown) deduplicated against 2,000 results and appended.
void BM_ExploreAppend(benchmark::State& state) {
    const auto shown = setCards(2000);
    auto page = setCards(2040);
    page.erase(page.begin(), page.begin() + 1995);  // 5 repeats, then 40 new ones
    std::vector<CardSummary> results;
    std::vector<CardSummary> copy;
    for (auto _ : state) {
        // Copies in and out of the timed part: only the dedupe and the append are timed.
        state.PauseTiming();
        results = shown;
        results.reserve(shown.size() + page.size());
        copy = page;
        state.ResumeTiming();
        auto added = ExploreView::appendable(results, std::move(copy));
        results.insert(results.end(), std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
        benchmark::DoNotOptimize(results.data());
        state.PauseTiming();
        added.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExploreAppend)->Unit(benchmark::kMicrosecond);

// 50 chips measured and placed.
void BM_FlowLayout50(benchmark::State& state) {
    browse();
    QWidget host;
    auto* layout = new FlowLayout(&host, 8, 8);
    for (int i = 0; i < 50; ++i) {
        auto* chip = new QWidget;
        chip->setFixedSize(40 + (i * 13) % 70, 28);
        layout->addWidget(chip);
    }
    int width = 600;
    for (auto _ : state) {
        width = width == 600 ? 601 : 600;
        layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
    }
}
BENCHMARK(BM_FlowLayout50)->Unit(benchmark::kMicrosecond);

// One keystroke in the search field: the wait starts again, nothing more.
void BM_ExploreKeystroke(benchmark::State& state) {
    Browse& b = browse();
    ExploreView page(PageEnv{b.context.get(), nullptr, nullptr}, QStringLiteral("ember"));
    int i = 0;
    for (auto _ : state) {
        page.searchField()->setText((++i % 2) ? QStringLiteral("embe") : QStringLiteral("ember"));
    }
}
BENCHMARK(BM_ExploreKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
