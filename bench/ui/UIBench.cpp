// Painting costs of the glow engine, the night background and repaints that must not blur.
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace marrowby;

// A 300 × 60 line of display text with a neon glow of radius 12.
const QSizeF kTextSize(300, 60);

void paintText(QPainter& p) {
    p.setFont(Theme::display(40, FontWeight::bold));
    p.setPen(Theme::text());
    p.drawText(QRectF(QPointF(0, 0), kTextSize), Qt::AlignCenter, QStringLiteral("NEON 2025"));
}

NeonGlow::Request textRequest() {
    return {QStringLiteral("bench|text"), kTextSize, Theme::accent(), NeonGlow::layers(12), 1};
}

void GlowFirstPaint(benchmark::State& state) {
    QImage target(400, 120, QImage::Format_ARGB32_Premultiplied);
    const NeonGlow::Request request = textRequest();
    for (auto _ : state) {
        state.PauseTiming();
        NeonGlow::clearCache();
        target.fill(Qt::transparent);
        state.ResumeTiming();
        QPainter painter(&target);
        NeonGlow::draw(painter, QPointF(50, 30), request, paintText);
    }
}
BENCHMARK(GlowFirstPaint)->Unit(benchmark::kMicrosecond);

void GlowFromCache(benchmark::State& state) {
    QImage target(400, 120, QImage::Format_ARGB32_Premultiplied);
    const NeonGlow::Request request = textRequest();
    {
        QPainter warm(&target);
        NeonGlow::draw(warm, QPointF(50, 30), request, paintText);
    }
    const quint64 misses = NeonGlow::misses();
    for (auto _ : state) {
        QPainter painter(&target);
        NeonGlow::draw(painter, QPointF(50, 30), request, paintText);
    }
    if (NeonGlow::misses() != misses) state.SkipWithError("a cached glow was blurred again");
}
BENCHMARK(GlowFromCache)->Unit(benchmark::kMicrosecond);

void NightBackgroundUncached(benchmark::State& state) {
    QImage target(1280, 820, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        NightBackground::paint(painter, QRectF(target.rect()), false);
    }
}
BENCHMARK(NightBackgroundUncached)->Unit(benchmark::kMillisecond);

void NightBackgroundCached(benchmark::State& state) {
    NightBackground background;
    background.resize(1280, 820);
    QImage target(1280, 820, QImage::Format_RGB32);
    background.render(&target);  // starts the cached picture
    while (!background.isPictureCached()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto _ : state) background.render(&target);
}
BENCHMARK(NightBackgroundCached)->Unit(benchmark::kMillisecond);

// Hover changes and press frames of a button after each state has been seen once.
void ButtonStateFrames(benchmark::State& state) {
    TagButtonStyle button(QStringLiteral("Add to collection"));
    button.resize(button.sizeHint());
    QImage target(button.size(), QImage::Format_ARGB32_Premultiplied);
    button.render(&target);
    button.setEnabled(false);
    button.render(&target);
    const quint64 misses = NeonGlow::misses();
    bool enabled = true;
    for (auto _ : state) {
        button.setEnabled(enabled);
        button.render(&target);
        enabled = !enabled;
    }
    if (NeonGlow::misses() != misses) state.SkipWithError("a state change blurred");
}
BENCHMARK(ButtonStateFrames)->Unit(benchmark::kMicrosecond);

void GlitchTextRepaint(benchmark::State& state) {
    GlitchText text(QStringLiteral("Update required"), Theme::display(28, FontWeight::bold),
                    Theme::text(), true);
    text.resize(text.sizeHint());
    QImage target(text.size(), QImage::Format_ARGB32_Premultiplied);
    text.render(&target);
    const quint64 misses = NeonGlow::misses();
    for (auto _ : state) text.render(&target);
    if (NeonGlow::misses() != misses) state.SkipWithError("a repaint blurred");
}
BENCHMARK(GlitchTextRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MarrowbyFonts::registerFonts();
    MarrowbyStyle::install(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
