// The shell's costs: opening a main window and a card window up to their first paint, and
// updating every menu action of three windows after one card change.
#include "ManualClock.h"
#include "TempDir.h"
#include "qt/ManualScheduler.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace marrowby;

// One model and shell for the process, with the style and fonts as the application has them.
struct Shell {
    Shell() {
        MarrowbyFonts::registerFonts();
        MarrowbyStyle::install(*qApp);
        AppModel::Seams seams;
        seams.clock = clock;
        seams.toastScheduler = &scheduler;
        seams.locale = AppLocale::named("en_US");
        model = std::make_unique<AppModel>(
            std::make_shared<DemoAPI>(std::string(DemoAPI::placeholderBaseURL)),
            std::make_shared<LocalStore>(dir / "bench.sqlite"), std::nullopt, nullptr, nullptr,
            seams);
        AppContext::Parts parts;
        parts.model = model.get();
        parts.urls = &urls;
        parts.scheduler = &scheduler;
        context = std::make_unique<AppContext>(std::move(parts));
    }

    testsupport::TempDir dir;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    test::ManualScheduler scheduler;
    UrlOpener urls;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppContext> context;
};

Shell* g_shell = nullptr;

// Made on first use, gone with the application (before the widgets' platform).
Shell& shell() {
    if (!g_shell) {
        g_shell = new Shell;
        qAddPostRoutine([] {
            delete g_shell;
            g_shell = nullptr;
        });
    }
    return *g_shell;
}

// Shows the window and paints it once, as its first frame.
void firstPaint(QWidget* window) {
    window->show();
    QPixmap frame(window->size());
    window->render(&frame);
    benchmark::DoNotOptimize(frame);
}

void BM_OpenMainWindow(benchmark::State& state) {
    Shell& s = shell();
    for (auto _ : state) {
        auto* window = new RootView(*s.context, std::nullopt);
        firstPaint(window);
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMainWindow)->Unit(benchmark::kMillisecond);

void BM_OpenCardWindow(benchmark::State& state) {
    Shell& s = shell();
    for (auto _ : state) {
        auto* window = new CardWindow(*s.context, 7);
        firstPaint(window);
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenCardWindow)->Unit(benchmark::kMillisecond);

// Three windows open; the first one's card changes and its menu recomputes every action.
void BM_CommandEnablement(benchmark::State& state) {
    Shell& s = shell();
    RootView* main = s.context->windows()->newWindow();
    s.context->windows()->newWindow();
    s.context->windows()->openCard(3);
    CardActions actions;
    actions.cardId = 3;
    actions.add = [] {};
    actions.toggleWatch = [] {};
    actions.alert = [] {};
    bool watching = false;
    for (auto _ : state) {
        watching = !watching;
        actions.watching = watching;
        main->windowState()->setCard(actions);
    }
    for (RootView* window : s.context->windows()->mainWindows()) delete window;
    delete s.context->windows()->cardWindow(3);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CommandEnablement)->Unit(benchmark::kMicrosecond);

}  // namespace
