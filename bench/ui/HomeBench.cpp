// Painting and model costs of the home screen's transit map.
#include "MarrowbyFeatures/Home/Home.h"
#include "MarrowbyFeatures/Home/RouteMap.h"
#include "MarrowbyFeatures/Home/StationButton.h"
#include "MarrowbyFeatures/Home/StripMap.h"
#include "MarrowbyUI/Effects/NeonGlow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace marrowby;

CardSet benchSet(std::int64_t id, std::string name, std::string date) {
    CardSet set;
    set.id = id;
    set.name = std::move(name);
    set.releaseDate = std::move(date);
    set.cards = 150;
    return set;
}

// Six games of four sets each; lines 0-1 and 3-4 end in one release in two languages.
std::vector<Home::Floor> benchFloors(int games = 6) {
    static const char* slugs[] = {"pokemon-jp", "pokemon", "onepiece", "mtg", "lorcana", "yugioh",
                                  "g7",         "g8",      "g9",       "g10", "g11",     "g12"};
    std::vector<Home::Floor> floors;
    for (int g = 0; g < games; ++g) {
        Home::Floor floor;
        floor.game.slug = slugs[g];
        floor.game.cards = 1000;
        for (int s = 0; s < 4; ++s) {
            const bool shared = s == 0 && (g == 0 || g == 1 || g == 3 || g == 4);
            const std::string name = shared ? (g % 3 == 0 ? "Édition Spéciale" : "Edition speciale")
                                            : "Set " + std::to_string(g * 10 + s);
            floor.newest.push_back(
                benchSet(g * 100 + s, name, "2026-1" + std::to_string(s) + "-01"));
        }
        floors.push_back(floor);
    }
    return floors;
}

std::vector<Home::Shelf> benchShelves(const std::vector<Home::Floor>& floors) {
    std::vector<Home::Shelf> shelves;
    for (const auto& f : floors) shelves.push_back({f.game.slug, f.newest[3], true, {}, {}});
    return shelves;
}

void BM_RouteMapPaint(benchmark::State& state) {
    const bool warm = state.range(0) == 1;
    const auto lines = Home::lines(benchFloors(), benchShelves(benchFloors()));
    RouteMap map([](const Home::Station&) {});
    map.setLines(lines);
    map.setSelected(Home::Station{"pokemon", 101});
    map.resize(1400 - 48, static_cast<int>(RouteGeometry::height(lines.size())));
    QImage target(map.size(), QImage::Format_ARGB32_Premultiplied);
    map.render(&target);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            NeonGlow::clearCache();
            // Another focus and back: the static layer is made again too.
            map.setFocusLine("mtg");
            map.setFocusLine(std::nullopt);
            state.ResumeTiming();
        }
        map.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RouteMapPaint)->Arg(1)->Arg(0)->ArgNames({"warm"})->Unit(benchmark::kMillisecond);

void BM_RouteMapHover(benchmark::State& state) {
    const auto lines = Home::lines(benchFloors(), benchShelves(benchFloors()));
    RouteMap map([](const Home::Station&) {});
    map.setLines(lines);
    map.resize(1400 - 48, static_cast<int>(RouteGeometry::height(lines.size())));
    QImage whole(map.size(), QImage::Format_ARGB32_Premultiplied);
    map.render(&whole);
    StationButton* station = map.station("onepiece", 201);
    QImage target(station->size(), QImage::Format_ARGB32_Premultiplied);
    bool inside = false;
    for (auto _ : state) {
        inside = !inside;
        if (inside) {
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
            QApplication::sendEvent(station, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(station, &leave);
        }
        // A hover repaints this station alone.
        station->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RouteMapHover)->Unit(benchmark::kMicrosecond);

void BM_StripMapPaint(benchmark::State& state) {
    const auto lines = Home::lines(benchFloors(), benchShelves(benchFloors()));
    StripMap strip([](const Home::Station&) {}, [](const std::string&) {});
    strip.setState(lines, Home::Station{"pokemon", 101}, std::string("pokemon"));
    strip.resize(600, strip.sizeHint().height());
    QImage target(strip.size(), QImage::Format_ARGB32_Premultiplied);
    strip.render(&target);
    for (auto _ : state) {
        strip.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StripMapPaint)->Unit(benchmark::kMicrosecond);

void BM_RouteMapResize(benchmark::State& state) {
    const auto lines = Home::lines(benchFloors(), benchShelves(benchFloors()));
    RouteMap map([](const Home::Station&) {});
    map.setLines(lines);
    const int height = static_cast<int>(RouteGeometry::height(lines.size()));
    map.resize(1200, height);
    QImage target(QSize(1300, height), QImage::Format_ARGB32_Premultiplied);
    map.render(&target);
    int width = 1200;
    const auto blursBefore = NeonGlow::misses();
    for (auto _ : state) {
        width = width == 1200 ? 1300 : 1200;
        map.resize(width, height);  // relayout and a new static layer, no new blur
        map.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["newBlurs"] = static_cast<double>(NeonGlow::misses() - blursBefore);
}
BENCHMARK(BM_RouteMapResize)->Unit(benchmark::kMillisecond);

void BM_HomeLines(benchmark::State& state) {
    const auto floors = benchFloors(12);
    const auto shelves = benchShelves(floors);
    const Date now{std::chrono::milliseconds(1'765'000'000'000)};
    for (auto _ : state) {
        const auto lines = Home::lines(floors, shelves);
        int interchanges = 0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            interchanges += Home::isInterchange(lines, static_cast<std::ptrdiff_t>(i)) ? 1 : 0;
        const auto day = Home::shelfOfTheDay(shelves, now);
        benchmark::DoNotOptimize(interchanges);
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(BM_HomeLines)->Unit(benchmark::kMicrosecond);

void BM_NameKey(benchmark::State& state) {
    // 30 characters each.
    const std::string name = state.range(0) == 0 ? "Édition Spéciale ＯＰ０５ ポケモン 2ex"
                                                 : "Scarlet & Violet: Paldea Evolv";
    for (auto _ : state) benchmark::DoNotOptimize(Home::nameKey(name));
}
BENCHMARK(BM_NameKey)->Arg(0)->Arg(1)->ArgNames({"ascii"})->Unit(benchmark::kNanosecond);

}  // namespace
