// The shell's costs: opening a main window and a card window up to their first paint, and
// updating every menu action of three windows after one card change.
#include "DemoShellRig.h"

#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyFeatures/RootView/WindowState.h"

#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace marrowby;

struct Shell final : bench::DemoShellRig {};

Shell& shell() {
    return bench::processRig<Shell>();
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
