// The card page's costs with warm caches, network excluded: applying a large card, the wide
// page's first paint with ten years of history and a condition chip up to the repainted page.
#include "TempDir.h"
#include "qt/ManualScheduler.h"
#include "qt/QtWaits.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/CardDetailView/CardDetailView.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyUI/Components/Chip.h"

#include <QApplication>
#include <QImage>
#include <QLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace marrowby {

// Hands the page its answers as if they had come from the service.
class CardDetailViewPeer {
public:
    // Wraps the card as a successful result and passes the market the model holds at this moment,
    // so the answer belongs to the page's present state.
    static void applyCard(CardDetailView& page, const CardDetail& card) {
        page.applyCard(Result<CardDetail>(card), page.m_model.market());
    }
    // The key is asked of the page at the time of the call. The benchmarks here apply the card
    // first, then its history.
    static void applyHistory(CardDetailView& page, const PriceHistory& history) {
        page.applyHistory(Result<PriceHistory>(history), page.historyKey());
    }
};

namespace {

// Builds a card with printings × quotes prices, the same on every call. Its id is the one
// Rig::page() opens, and its first printing, id 1000, is the default and the one the histories
// below are made for.
CardDetail bigCard(int printings, int quotes) {
    CardDetail card;
    card.id = 7;
    card.game = "pokemon";
    card.setName = "Obsidian Flames";
    card.number = "125";
    card.printedTotal = 197;
    card.name = "Charizard ex";
    card.rarity = "Double Rare";
    card.buyLinks = {{"tcgplayer", "https://tcg.example/7"}};
    const char* conditions[] = {"NM", "LP", "MP", "HP", "DMG"};
    for (int p = 0; p < printings; ++p) {
        Printing printing;
        printing.id = 1000 + p;
        printing.label = "Printing " + std::to_string(p);
        printing.isDefault = p == 0;
        for (int q = 0; q < quotes; ++q) {
            PriceQuote quote;
            // Unique only up to 100 quotes per printing: quote 100 of printing 1000 would get
            // 100100, the id of quote 0 of printing 1001.
            quote.seriesId = printing.id * 100 + q;
            quote.source = "justtcg";
            // Market, condition and metric repeat every 4, 5 and 7 quotes, so they mix. With 12
            // quotes, 3, 7 and 11 are EU, and both NM (5, 10) and LP (1, 6) have US market prices,
            // the two conditions the chip benchmark switches between.
            quote.market = q % 4 == 3 ? Market::eu : Market::us;
            quote.kind = "raw";
            quote.condition = conditions[q % 5];
            quote.metric = q % 7 == 0 ? "low" : "market";
            quote.price = Money{1000 + q * 13, quote.market == Market::eu ? "EUR" : "USD"};
            // Runs from -40 to 40 in steps of 10, so falls, rises and no change (q = 4) all occur.
            quote.change7d = (q % 9) * 10 - 40;
            printing.prices.push_back(quote);
        }
        card.printings.push_back(printing);
    }
    return card;
}

PriceHistory longHistory(std::int64_t printingId, int days) {
    PriceHistory history;
    history.printingId = printingId;
    history.currency = "USD";
    history.market = Market::us;
    const auto first = std::chrono::sys_days(std::chrono::year(2016) / 1 / 1);
    // One point a day without gaps. Prices run from 1000 to 1499: day 0 gives 1000 and day 27
    // gives 1499 (27 × 37 = 999, leaving 499). The fixed low and high below are therefore true
    // only from 28 days on.
    for (int i = 0; i < days; ++i) {
        history.points.push_back(
            {dayString(Date(first + std::chrono::days(i))), 1000 + (i * 37) % 500});
    }
    history.low = 1000;
    history.high = 1499;
    return history;
}

// A model over a temporary store, a shell context and a window state.
struct Rig {
    Rig() {
        store = std::make_shared<LocalStore>(dir / "bench.sqlite");
        AppModel::Seams seams;
        seams.locale = AppLocale::named("en_US");
        seams.toastScheduler = &scheduler;
        model = std::make_unique<AppModel>(std::make_shared<DemoAPI>("https://demo.invalid/"),
                                           store, std::nullopt, nullptr, nullptr, seams);
        // Nothing is measured over a model still loading: if it is not ready within a minute the
        // whole process stops.
        if (!test::waitLoaded(*model, 60'000)) std::abort();
        AppContext::Parts parts;
        parts.model = model.get();
        parts.scheduler = &scheduler;
        context = std::make_unique<AppContext>(std::move(parts));
    }

    // The page keeps pointers into the rig, so it must be gone before the rig is. It is never
    // shown; the size set here is what the layout works with.
    std::unique_ptr<CardDetailView> page(int width) {
        auto page = std::make_unique<CardDetailView>(PageEnv{context.get(), &window, nullptr}, 7);
        page->resize(width, 900);
        return page;
    }

    // The order matters, as members are destroyed from the last to the first: the context goes
    // before the model it points to, the model before the scheduler it was given, and the
    // directory last, after the store in it.
    testsupport::TempDir dir;
    test::ManualScheduler scheduler;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppContext> context;
    WindowState window{AppTab::explore};
};

// Made on first use and gone with the application, before its windowing does.
Rig& rig() {
    // qAddPostRoutine takes a plain function, so the inner lambda captures nothing and reads the
    // static, which is set long before the application's destructor runs it.
    static Rig* shared = [] {
        auto* made = new Rig;
        qAddPostRoutine([] { delete shared; });
        return made;
    }();
    return *shared;
}

// No event loop runs in these benchmarks, so pending layout and posted events are carried out
// here, inside the timed part.
void settle(QWidget& widget) {
    if (QLayout* layout = widget.layout()) layout->activate();
    QCoreApplication::sendPostedEvents();
}

// Quote selection, the table and the layout of a card of 40 printings × 40 quotes.
void CardPageApplyLargeCard(benchmark::State& state) {
    const CardDetail card = bigCard(40, 40);
    // One page for all iterations: after the first, each replaces a card already there. Nothing is
    // painted.
    auto page = rig().page(1200);
    for (auto _ : state) {
        CardDetailViewPeer::applyCard(*page, card);
        page->refreshNow();
        settle(*page);
    }
}
BENCHMARK(CardPageApplyLargeCard)->Unit(benchmark::kMillisecond);

// From a new page to its first paint, wide, with a history of 3,650 days.
void CardPageWideFirstPaint(benchmark::State& state) {
    const CardDetail card = bigCard(3, 12);
    const PriceHistory history = longHistory(1000, 3650);
    QImage target(1200, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Building the page is timed, and so is destroying it at the end of each iteration.
        auto page = rig().page(1200);
        CardDetailViewPeer::applyCard(*page, card);
        CardDetailViewPeer::applyHistory(*page, history);
        page->refreshNow();
        settle(*page);
        page->render(&target);
    }
}
BENCHMARK(CardPageWideFirstPaint)->Unit(benchmark::kMillisecond);

// A condition chip clicked, up to the repainted page.
void CardPageConditionChip(benchmark::State& state) {
    const CardDetail card = bigCard(3, 12);
    auto page = rig().page(1200);
    CardDetailViewPeer::applyCard(*page, card);
    CardDetailViewPeer::applyHistory(*page, longHistory(1000, 365));
    page->refreshNow();
    QImage target(1200, 900, QImage::Format_ARGB32_Premultiplied);
    // Painted once beforehand, so that first-paint costs stay out of the loop.
    page->render(&target);
    int next = 0;
    for (auto _ : state) {
        Chip* chip = nullptr;
        // LP, NM, LP and so on: no two clicks in a row ask for the same condition.
        const QString wanted = QStringList{"LP", "NM"}[next++ % 2];
        // Looked up anew each time, so no chip pointer is held across a refresh. The search is
        // part of the time measured.
        for (Chip* candidate : page->body()->findChildren<Chip*>()) {
            if (candidate->text() == wanted) chip = candidate;
        }
        if (!chip) {
            state.SkipWithError("no condition chip");
            // SkipWithError does not leave the loop by itself, and the click below needs a chip.
            break;
        }
        chip->click();
        page->refreshNow();
        settle(*page);
        page->render(&target);
    }
}
BENCHMARK(CardPageConditionChip)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marrowby
