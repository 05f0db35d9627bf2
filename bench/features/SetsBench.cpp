// The Sets pages' costs on the GUI thread: a check-off recounting a set page of 3,000 cards, and
// a single game's list of 1,000 sets built and painted for the first time.
#include "DemoShellRig.h"

#include "MarrowbyFeatures/Sets/DesktopSetDetailView.h"
#include "MarrowbyFeatures/Sets/SetCardGrid.h"
#include "MarrowbyFeatures/Sets/SetShelfList.h"
#include "MarrowbyUI/Cards/CardTileModel.h"

#include <QPixmap>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <memory>

namespace marrowby {

// Hands the set page a loaded list, as the card load does.
class SetDetailBenchPeer {
public:
    static void load(DesktopSetDetailView& page, CardList list) {
        page.applyCards(Result<CardList>(std::move(list)));
    }
};

namespace {

struct Rig final : bench::DemoShellRig {
    Rig() : DemoShellRig(true) {}
};

Rig& rig() {
    return bench::processRig<Rig>();
}

CardList setOf(int count) {
    CardList list;
    list.page = Page{count, 1, 200};
    for (int i = 1; i <= count; ++i) {
        CardSummary card;
        card.id = i;
        card.game = "pokemon";
        card.setId = 1;
        card.setName = "Ember Tide";
        card.number = std::to_string(i);
        card.name = "Card " + std::to_string(i);
        card.printingId = i * 10;
        list.items.push_back(std::move(card));
    }
    return list;
}

CollectionItem holdingOf(int cardId) {
    return CollectionItem("bench-" + std::to_string(cardId), cardId * 10, cardId, 1, Condition::nm,
                          std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, "", Date{}, false);
}

// One holding added and shown on a set page of 3,000 cards in check-off mode: the model's
// holdings reloaded, the owned counts, chips and visible cards recomputed and the changed cells
// repainted. The write and the removal afterwards are not timed.
void BM_CheckOffRecount(benchmark::State& state) {
    Rig& r = rig();
    QScrollArea window;
    window.resize(1280, 820);
    auto* page = new DesktopSetDetailView(r.env, 1, QStringLiteral("Ember Tide"));
    window.setWidget(page);
    window.setWidgetResizable(true);
    window.show();
    // The page's own load of the demo set ends first; then the big set replaces it.
    while (page->loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    SetDetailBenchPeer::load(*page, setOf(3000));
    page->setCheckOff(true);
    QCoreApplication::processEvents();
    int card = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const CollectionItem item = holdingOf(card++ % 12 + 1);  // cells in view
        r.store->saveItem(item);
        state.ResumeTiming();
        r.model->reloadLocal();
        QCoreApplication::processEvents();  // the repaint of the changed cells
        state.PauseTiming();
        r.store->deleteItem(item);
        r.model->reloadLocal();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cells"] = page->grid()->tileModel()->rowCount();
}
BENCHMARK(BM_CheckOffRecount)->Unit(benchmark::kMillisecond);

// The baseline: the same holding added and the model reloaded, with no page to follow it.
void BM_CheckOffRecountBaseline(benchmark::State& state) {
    Rig& r = rig();
    int card = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const CollectionItem item = holdingOf(card++ % 12 + 1);
        r.store->saveItem(item);
        state.ResumeTiming();
        r.model->reloadLocal();
        QCoreApplication::processEvents();
        state.PauseTiming();
        r.store->deleteItem(item);
        r.model->reloadLocal();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckOffRecountBaseline)->Unit(benchmark::kMillisecond);

// A single game's list of 1,000 sets, built and painted in a 1280 × 820 view.
void BM_SetsList1000(benchmark::State& state) {
    Rig& r = rig();
    std::vector<SetShelfList::Shelf> shelves(10);
    for (int i = 0; i < 1000; ++i) {
        CardSet set;
        set.id = i + 1;
        set.game = "pokemon";
        set.code = "s" + std::to_string(i);
        set.name = "Set " + std::to_string(i);
        set.releaseDate = "2024-01-01";
        set.cards = 100 + i % 50;
        auto& shelf = shelves[static_cast<std::size_t>(i / 100)];
        shelf.label = "Series " + std::to_string(i / 100);
        shelf.sets.push_back(set);
    }
    const std::unordered_map<std::int64_t, int> collected{{1, 5}, {2, 9}};
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(1280, 820);
        auto* list = new SetShelfList(&r.images, {});
        list->setShelves(shelves, Qt::cyan, collected);
        area.setWidget(list);
        area.show();
        QPixmap frame(area.size());
        area.render(&frame);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        area.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetsList1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marrowby
