// Painting costs of card tiles and grids, the placeholder card and the price chart, and loading
// artwork from a loopback server.
#include "FakeService.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/CardTileDelegate.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Cards/NoScanCard.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace marrowby;

CardSummary sample(int i) {
    CardSummary c;
    c.id = 1 + i;
    c.game = i % 2 ? "pokemon" : "onepiece";
    c.name = i % 3 ? "Charizard ex" : "Monkey D. Luffy";
    c.subtitle = i % 4 == 0 ? std::optional<std::string>("Alternate Art") : std::nullopt;
    c.setName = "Obsidian Flames";
    c.number = std::to_string(i + 1) + "/197";
    c.marketPrice = Money{1299 + i * 7, "USD"};
    c.change7d = (i % 5) * 40 - 80;
    return c;
}

std::vector<CardTileItem> items(int count) {
    std::vector<CardTileItem> result;
    for (int i = 0; i < count; ++i) result.push_back({sample(i), std::nullopt, i % 3});
    return result;
}

// One tile, caches warm: the frame, the card layer and the glows are reused.
void CardTilePaint(benchmark::State& state) {
    CardTile tile(nullptr, sample(3), std::nullopt, 2, true);
    tile.resize(204, tile.heightForWidth(204));
    QImage target(tile.size(), QImage::Format_ARGB32_Premultiplied);
    tile.render(&target);
    const quint64 misses = NeonGlow::misses();
    for (auto _ : state) tile.render(&target);
    if (NeonGlow::misses() != misses) state.SkipWithError("a steady repaint blurred");
}
BENCHMARK(CardTilePaint)->Unit(benchmark::kMicrosecond);

// 500 different tiles painted through the one paint function into one large image.
void Tiles500IntoOneImage(benchmark::State& state) {
    const auto all = items(500);
    std::vector<CardTile::Layout> layouts;
    for (const CardTileItem& item : all) layouts.emplace_back(item.card, item.owned, true, 180);
    std::vector<CardArt> arts(all.size());
    QImage target(20 * 204, 25 * 400, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        QPainter painter(&target);
        for (size_t i = 0; i < all.size(); ++i) {
            const QPointF at(12 + static_cast<qreal>(i % 20) * 204,
                             12 + static_cast<qreal>(i / 20) * 400);
            CardTile::paint(painter, at, layouts[i], arts[i], ArtPhase::placeholder, QImage(), {});
        }
    };
    paint();
    for (auto _ : state) paint();
}
BENCHMARK(Tiles500IntoOneImage)->Unit(benchmark::kMillisecond);

struct Grid {
    QListView view;
    CardTileModel model{true};
    CardTileDelegate* delegate;
    QImage target{1280, 820, QImage::Format_ARGB32_Premultiplied};
    explicit Grid(int count) {
        view.setViewMode(QListView::IconMode);
        view.setMovement(QListView::Static);
        view.setResizeMode(QListView::Adjust);
        view.setUniformItemSizes(true);
        view.setSpacing(0);
        view.setFrameShape(QFrame::NoFrame);
        delegate = new CardTileDelegate(&view, nullptr);
        delegate->setTileWidth(180);
        view.setItemDelegate(delegate);
        model.setItems(items(count));
        view.setModel(&model);
        view.resize(1280, 820);
        view.show();
        QCoreApplication::processEvents();
        view.render(&target);
    }
};

// A full window of tiles from a delegate grid, warm.
void TileViewport1280x820(benchmark::State& state) {
    Grid grid(500);
    for (auto _ : state) grid.view.viewport()->render(&grid.target);
}
BENCHMARK(TileViewport1280x820)->Unit(benchmark::kMillisecond);

// Scrolling down by one row and back and repainting: the same cost at 50 and at 500 items.
void GridScroll(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)));
    QScrollBar* bar = grid.view.verticalScrollBar();
    bar->setValue(150);
    grid.view.viewport()->render(&grid.target);
    bar->setValue(0);
    grid.view.viewport()->render(&grid.target);
    int value = 0;
    for (auto _ : state) {
        value = value == 0 ? 150 : 0;
        bar->setValue(value);
        grid.view.viewport()->render(&grid.target);
    }
}
BENCHMARK(GridScroll)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

std::vector<ChartPoint> tenYears() {
    std::vector<ChartPoint> points;
    const Date first = *dateFromDay("2015-01-01");
    double value = 1500;
    quint64 s = 7;
    for (int i = 0; i < 3650; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        value = std::max(50.0, value + static_cast<double>((s >> 33) % 100) - 49.4);
        points.push_back({first + std::chrono::days(i), value, std::nullopt});
    }
    return points;
}

// Curve, area, glow and axes of 3,650 days at 900 × 300, from nothing.
void PriceChartFirstPaint(benchmark::State& state) {
    const auto points = tenYears();
    PriceChart chart(points, QStringLiteral("USD"), false);
    chart.resize(900, 300);
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.setPoints(points, QStringLiteral("USD"));  // new data: new layers and glow
        chart.render(&target);
    }
}
BENCHMARK(PriceChartFirstPaint)->Unit(benchmark::kMillisecond);

// Moving the selection over the cached layers.
void PriceChartHover(benchmark::State& state) {
    const auto points = tenYears();
    PriceChart chart(points, QStringLiteral("USD"), false);
    chart.resize(900, 300);
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    chart.render(&target);
    const quint64 builds = chart.layerBuilds();
    size_t i = 0;
    for (auto _ : state) {
        chart.setSelection(points[(i += 97) % points.size()].date);
        chart.render(&target);
    }
    if (chart.layerBuilds() != builds) state.SkipWithError("a hover rebuilt the layers");
}
BENCHMARK(PriceChartHover)->Unit(benchmark::kMicrosecond);

void NoScanCardFirst(benchmark::State& state) {
    NoScanCard card(QStringLiteral("Black Lotus"), QStringLiteral("LEA-232"), true);
    card.resize(360, 503);
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    card.render(&target);  // the caption's glows are warm; the noise is not
    for (auto _ : state) {
        NoScanCard::clearCache();
        card.render(&target);
    }
}
BENCHMARK(NoScanCardFirst)->Unit(benchmark::kMillisecond);

void NoScanCardCached(benchmark::State& state) {
    NoScanCard card(QStringLiteral("Black Lotus"), QStringLiteral("LEA-232"), true);
    card.resize(360, 503);
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    card.render(&target);
    for (auto _ : state) card.render(&target);
}
BENCHMARK(NoScanCardCached)->Unit(benchmark::kMillisecond);

QByteArray png(int i) {
    QImage image(488, 680, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 7 % 360, 180, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 500 distinct images from 127.0.0.1 into tile-sized tickets, no disk cache; decoding runs on
// the loader's pool. `gui_busy_ms` is the GUI thread's own time in the event loop meanwhile.
void Images500Loopback(benchmark::State& state) {
    testsupport::FakeService service;
    for (int i = 0; i < 500; ++i) {
        service.on(
            "GET", "/art/" + std::to_string(i) + ".png",
            testsupport::FakeResponse{200, {{"Content-Type", "image/png"}}, png(i).toStdString()});
    }
    double busy = 0;
    for (auto _ : state) {
        ImageLoader loader({});
        std::vector<std::unique_ptr<ImageTicket>> tickets;
        for (int i = 0; i < 500; ++i) {
            const QUrl url(QString::fromStdString(service.baseURL()) +
                           QStringLiteral("art/%1.png").arg(i));
            tickets.push_back(loader.request(url, QSize(166, 232)));
        }
        QElapsedTimer timer;
        while (!loader.isIdle()) {
            timer.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            busy += static_cast<double>(timer.nsecsElapsed()) / 1e6;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (const auto& t : tickets) {
            if (t->state() != ImageTicket::State::ready) state.SkipWithError("an image failed");
        }
    }
    state.counters["gui_busy_ms"] = benchmark::Counter(busy, benchmark::Counter::kAvgIterations);
}
BENCHMARK(Images500Loopback)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
