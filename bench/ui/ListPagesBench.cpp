// The watchlist, alerts and settings pages with the network left out: a watchlist's first paint
// at 50 and 5,000 entries and one scrolled frame, an alerts page of 1,000 rows and one alert's
// answer applied, and the currency choices over 300 codes with warm and cold names.
#include "TempDir.h"
#include "qt/ManualScheduler.h"
#include "qt/QtWaits.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/API/SessionRefresher.h"
#include "MarrowbyCore/Crypto/Base64.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "MarrowbyFeatures/Alerts/AlertsView.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Settings/SettingsLabels.h"
#include "MarrowbyFeatures/Watchlist/WatchlistView.h"
#include "MarrowbyUI/Effects/NeonGlow.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace marrowby {

// Sets the model's alerts, loaded, as an answer of the service would.
class AppModelBenchPeer {
public:
    static void setAlerts(AppModel& model, std::vector<PriceAlert> alerts) {
        model.setAlerts(std::move(alerts));
        model.m_alertsLoaded = true;
    }
};

namespace {

class IdleRefresher final : public SessionRefresher {
public:
    TokenPair refresh(const std::string&, std::stop_token) const override {
        throw APIError::http(400, "invalid_grant");
    }
    void revoke(const std::string&, std::stop_token) const noexcept override {}
};

// A signed-in model over a temporary store (nothing is ever sent) and a shell context.
struct Rig {
    Rig() {
        const std::string base = "https://demo.invalid/";
        store = std::make_shared<LocalStore>(dir / "bench.sqlite");
        auto http = std::make_shared<CurlHttpClient>();
        const std::string token = "eyJhbGciOiJub25lIn0." +
                                  Base64URL::encode(R"({"sub": "user-1", "exp": 4102444800})") +
                                  ".sig";
        auto tokens = std::make_shared<MemoryTokenStore>(
            TokenPair{token, "refresh-1", 3600, "user-1", std::nullopt});
        auto credentials =
            std::make_shared<Credentials>(base, tokens, std::make_shared<MemorySecretStore>(), http,
                                          std::make_shared<IdleRefresher>());
        auto engine = std::make_shared<SyncEngine>(base, store, credentials, http);
        AppModel::Seams seams;
        seams.locale = AppLocale::named("en_US");
        seams.toastScheduler = &scheduler;
        model = std::make_unique<AppModel>(std::make_shared<DemoAPI>(base), store, std::nullopt,
                                           engine, nullptr, seams);
        if (!test::waitLoaded(*model, 60'000)) std::abort();
        AppContext::Parts parts;
        parts.model = model.get();
        parts.scheduler = &scheduler;
        context = std::make_unique<AppContext>(std::move(parts));
    }

    testsupport::TempDir dir;
    test::ManualScheduler scheduler;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppContext> context;
};

Rig& rig() {
    static Rig* shared = [] {
        auto* made = new Rig;
        qAddPostRoutine([] { delete shared; });
        return made;
    }();
    return *shared;
}

void settle(QWidget& widget) {
    if (QLayout* layout = widget.layout()) layout->activate();
    QCoreApplication::sendPostedEvents();
}

// Watch entries with cached cards, the store filled once per count.
void watchCards(int count) {
    static int filled = 0;
    Rig& r = rig();
    if (filled == count) return;
    for (const WatchItem& entry : r.model->watch()) r.store->toggleWatch(entry.printingId, 0);
    std::vector<CardSummary> cards;
    for (int i = 1; i <= count; ++i) {
        CardSummary card;
        card.id = i;
        card.game = "pokemon";
        card.setName = "Base";
        card.number = std::to_string(i);
        card.name = "Card " + std::to_string(i);
        cards.push_back(card);
    }
    (void)r.store->cacheCards(cards);
    for (int i = 1; i <= count; ++i) r.store->toggleWatch(i * 10, i);
    r.model->reloadLocal();
    filled = count;
}

// From a new page to its first paint, for a watchlist of `entries`.
void WatchlistFirstPaint(benchmark::State& state) {
    watchCards(static_cast<int>(state.range(0)));
    QImage target(1200, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        WatchlistView page(PageEnv{rig().context.get(), nullptr, nullptr});
        page.resize(1200, 900);
        settle(page);
        page.render(&target);
    }
}
BENCHMARK(WatchlistFirstPaint)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

// One frame scrolled by a screen in a watchlist of 5,000, painted into the frame kept from the last
// one. Forty screens of tiles are more than the delegate keeps artwork for, so each frame builds
// the card layers of the tiles it shows. "blurs" counts glows made while scrolling (none should
// be).
void WatchlistScrolledFrame(benchmark::State& state) {
    watchCards(5000);
    WatchlistView page(PageEnv{rig().context.get(), nullptr, nullptr});
    page.resize(1200, 900);
    settle(page);
    QImage target(1200, 900, QImage::Format_ARGB32_Premultiplied);
    page.render(&target);
    QScrollBar* bar = page.gridPage()->verticalScrollBar();
    int step = 0;
    // Every screen once, so that the glows the tiles share exist.
    for (int screen = 0; screen < 40; ++screen) {
        bar->setValue(screen * 800);
        page.render(&target);
    }
    const quint64 blurs = NeonGlow::misses();
    for (auto _ : state) {
        bar->setValue((++step % 40) * 800);
        page.render(&target);
    }
    state.counters["blurs"] = static_cast<double>(NeonGlow::misses() - blurs);
}
BENCHMARK(WatchlistScrolledFrame)->Unit(benchmark::kMillisecond);

std::vector<PriceAlert> manyAlerts(int count) {
    std::vector<PriceAlert> alerts;
    for (int i = 0; i < count; ++i) {
        PriceAlert alert;
        alert.id = "a" + std::to_string(i);
        alert.printingId = i;
        alert.cardId = i;
        alert.cardName = "Card " + std::to_string(i);
        alert.setName = "Base";
        alert.market = "US";
        alert.threshold = Money{1000 + i, "USD"};
        alert.windowDays = 7;
        alert.active = i % 3 != 0;
        alerts.push_back(alert);
    }
    return alerts;
}

// Building the rows of 1,000 alerts.
void AlertsBuildRows(benchmark::State& state) {
    Rig& r = rig();
    const std::vector<PriceAlert> alerts = manyAlerts(1000);
    std::unique_ptr<AlertsView> page;
    for (auto _ : state) {
        state.PauseTiming();
        page.reset();
        AppModelBenchPeer::setAlerts(*r.model, {});
        page = std::make_unique<AlertsView>(PageEnv{r.context.get(), nullptr, nullptr});
        page->resize(1000, 800);
        state.ResumeTiming();
        AppModelBenchPeer::setAlerts(*r.model, alerts);
        page->refresh();
        settle(*page);
    }
    page.reset();
}
BENCHMARK(AlertsBuildRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// One alert switched off by the service's answer, among 1,000.
void AlertsApplyOneAnswer(benchmark::State& state) {
    Rig& r = rig();
    std::vector<PriceAlert> alerts = manyAlerts(1000);
    AppModelBenchPeer::setAlerts(*r.model, alerts);
    AlertsView page(PageEnv{r.context.get(), nullptr, nullptr});
    page.resize(1000, 800);
    page.refresh();
    settle(page);
    for (auto _ : state) {
        alerts[500].active = !alerts[500].active;
        AppModelBenchPeer::setAlerts(*r.model, alerts);
        page.refresh();
        settle(page);
    }
}
BENCHMARK(AlertsApplyOneAnswer)->Unit(benchmark::kMillisecond);

std::vector<std::string> threeHundredCodes() {
    std::vector<std::string> codes;
    for (char a = 'A'; a <= 'Z' && codes.size() < 300; ++a) {
        for (char b = 'A'; b <= 'Z' && codes.size() < 300; b += 2) {
            codes.push_back(std::string{a, b, 'D'});
        }
    }
    return codes;
}

void CurrencyChoicesWarm(benchmark::State& state) {
    const std::vector<std::string> codes = threeHundredCodes();
    const AppLocale locale = AppLocale::named("de_DE");
    (void)currencyOptions(codes, "EUR", locale);
    for (auto _ : state) benchmark::DoNotOptimize(currencyOptions(codes, "EUR", locale));
}
BENCHMARK(CurrencyChoicesWarm)->Unit(benchmark::kMillisecond);

// A locale not asked before on every run.
void CurrencyChoicesCold(benchmark::State& state) {
    const std::vector<std::string> codes = threeHundredCodes();
    const char* locales[] = {"fr_FR", "es_ES", "it_IT", "nl_NL", "pt_BR", "sv_SE", "pl_PL"};
    int next = 0;
    for (auto _ : state) {
        const AppLocale locale = AppLocale::named(locales[next++ % 7]);
        benchmark::DoNotOptimize(currencyOptions(codes, "EUR", locale));
    }
}
BENCHMARK(CurrencyChoicesCold)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
}  // namespace marrowby
