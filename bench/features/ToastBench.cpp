// Showing toasts: two strips made, laid out and painted over a hosting window, glows warm.
#include "qt/ManualScheduler.h"

#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"
#include "MarrowbyFeatures/Toasts/ToastStrip.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/Appearance.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using namespace marrowby;

// Shows two toasts on a fresh overlay and paints both strips as they look at rest (the fade
// only scales their opacity).
void showTwo(QWidget& host, Scheduler& scheduler, QImage& canvas) {
    ToastCenter center(nullptr, &scheduler);
    ToastOverlay overlay(&center, &host);
    center.show(QStringLiteral("Added Charizard to your collection"), false, std::nullopt, [] {});
    center.show(QStringLiteral("Could not reach the service. Prices may be out of date."), true);
    QPainter painter(&canvas);
    for (ToastStrip* strip : overlay.strips()) {
        if (QGraphicsEffect* fade = strip->graphicsEffect()) fade->setEnabled(false);
        strip->render(&painter, strip->mapTo(&host, QPoint(0, 0)));
    }
}

void BM_ToastShow(benchmark::State& state) {
    Appearance::shared().reset();
    QWidget host;
    host.resize(1000, 700);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) state.SkipWithError("no window");
    test::ManualScheduler scheduler;
    QImage canvas(host.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    showTwo(host, scheduler, canvas);  // warms the glow and symbol caches

    const quint64 blurs = NeonGlow::misses();
    for (auto _ : state) {
        showTwo(host, scheduler, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    // Glows come from the cache: a shown or sliding strip never blurs again.
    state.counters["blurs"] = static_cast<double>(NeonGlow::misses() - blurs);
}
BENCHMARK(BM_ToastShow)->Unit(benchmark::kMicrosecond);

}  // namespace
