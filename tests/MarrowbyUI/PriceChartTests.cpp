#include "CardTestSupport.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace marrowby {
namespace {

using namespace std::chrono;
using uitest::AppearanceGuard;
using uitest::LocaleGuard;

Date day(const char* text) {
    return *dateFromDay(text);
}

std::vector<ChartPoint> values(std::initializer_list<double> list,
                               const char* first = "2024-03-01") {
    std::vector<ChartPoint> points;
    Date d = day(first);
    for (const double v : list) {
        points.push_back({d, v, std::nullopt});
        d += days(1);
    }
    return points;
}

TEST(ChartPointTest, HistoryAndValuationPoints) {
    const std::vector<HistoryPoint> history{{"2024-03-01", 500}, {"2024-03-02", std::nullopt},
                                            {"2024-3-3", 700},   {"2024-03-04", 650},
                                            {"2024-03-04", 660}, {"2024-02-30", 1}};
    const auto points = chartPoints(history);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (ChartPoint{day("2024-03-01"), 500, std::nullopt}));
    EXPECT_EQ(points[1], (ChartPoint{day("2024-03-04"), 650, std::nullopt}));
    EXPECT_EQ(points[2].value, 660);  // duplicate days are kept, in order

    const std::vector<ValuationPoint> valuation{
        {"2024-03-02", 1200, 1000}, {"bad", 1, 1}, {"2024-03-01", 1300, 900}};
    const auto valued = chartPoints(valuation);
    ASSERT_EQ(valued.size(), 2u);
    EXPECT_EQ(valued[0], (ChartPoint{day("2024-03-02"), 1200, 1000.0}));
    EXPECT_EQ(valued[1].date, day("2024-03-01"));  // not sorted
}

TEST(PriceChartRulesTest, TheVerticalRange) {
    struct Case {
        std::vector<ChartPoint> points;
        bool showCost;
        double lower, upper;
    };
    auto costly = values({100, 120});
    costly[0].cost = 400;
    const Case cases[] = {
        {{}, false, 0, 1},
        {values({500}), false, 490, 510},
        {values({40}), false, 39, 41},
        {values({10, 100}), false, 0, 110.8},
        {values({0, 0}), false, 0, 1},
        {costly, true, 100 - 36, 436},
        {costly, false, 100 - 2.4, 122.4},
        // Negative amounts would give an empty or inverted range: one unit up from the bottom.
        {values({-50}), false, 0, 1},
        {values({-100, -20}), false, 0, 1},
    };
    for (const Case& c : cases) {
        const auto [lower, upper] = PriceChart::yDomain(c.points, c.showCost);
        EXPECT_NEAR(lower, c.lower, 1e-9) << c.points.size();
        EXPECT_NEAR(upper, c.upper, 1e-9) << c.points.size();
    }
}

TEST(PriceChartRulesTest, TrendSelectionAndKeys) {
    EXPECT_EQ(PriceChart::trendColor({}), Theme::accent());
    EXPECT_EQ(PriceChart::trendColor(values({500})), Theme::up());
    EXPECT_EQ(PriceChart::trendColor(values({5, 5})), Theme::up());
    EXPECT_EQ(PriceChart::trendColor(values({5, 90, 4})), Theme::down());

    const auto points = values({1, 2, 3, 4});
    EXPECT_FALSE(PriceChart::selectedIndex(points, std::nullopt));
    EXPECT_FALSE(PriceChart::selectedIndex({}, day("2024-03-01")));
    // Halfway between two days: the earlier wins.
    EXPECT_EQ(PriceChart::selectedIndex(points, day("2024-03-02") + hours(12)), 1u);
    EXPECT_EQ(PriceChart::selectedIndex(points, day("2024-03-02") + hours(13)), 2u);
    EXPECT_EQ(PriceChart::selectedIndex(points, day("2030-01-01")), 3u);

    using M = PriceChart::Move;
    struct Case {
        std::optional<Date> from;
        M move;
        std::optional<Date> to;
    };
    const Case cases[] = {
        {std::nullopt, M::right, day("2024-03-04")},
        {std::nullopt, M::left, day("2024-03-03")},
        {day("2024-03-01") + hours(3), M::left, day("2024-03-01")},
        {day("2024-03-04"), M::right, day("2024-03-04")},
        {day("2024-03-02") + hours(5), M::right, day("2024-03-03")},
        {day("2024-03-02"), M::up, std::nullopt},
        {day("2024-03-02"), M::down, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PriceChart::moveSelection(points, c.from, c.move), c.to);
    EXPECT_EQ(PriceChart::moveSelection(values({7}), std::nullopt, M::left), day("2024-03-01"));
    EXPECT_EQ(PriceChart::moveSelection(values({7}), std::nullopt, M::right), day("2024-03-01"));
    EXPECT_FALSE(PriceChart::moveSelection({}, std::nullopt, M::right));
}

TEST(PriceChartRulesTest, TheCurveNeverOvershoots) {
    // A plateau, a spike and a step: the curve stays between neighbouring points.
    const std::vector<QPointF> points{{0, 50},   {40, 10},  {80, 10},  {120, 90},
                                      {160, 85}, {200, 10}, {240, 10}, {400, 60}};
    const QPolygonF curve = PriceChart::curve(points, 1);
    for (const QPointF& p : points) EXPECT_TRUE(curve.contains(p)) << p.x();
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const double lo = std::min(points[k].y(), points[k + 1].y());
        const double hi = std::max(points[k].y(), points[k + 1].y());
        for (const QPointF& c : curve) {
            if (c.x() < points[k].x() || c.x() > points[k + 1].x()) continue;
            EXPECT_GE(c.y(), lo - 1e-9) << c.x();
            EXPECT_LE(c.y(), hi + 1e-9) << c.x();
        }
    }
    // Crowded points keep each pixel column's extremes: a one-day spike survives.
    std::vector<QPointF> crowded;
    for (int i = 0; i < 3650; ++i) crowded.emplace_back(i * 0.25, i == 2001 ? 5 : 100);
    const QPolygonF thin = PriceChart::curve(crowded, 1);
    EXPECT_LT(thin.size(), 2 * 913 + 2);
    EXPECT_TRUE(std::any_of(thin.begin(), thin.end(), [](const QPointF& p) { return p.y() == 5; }));
    EXPECT_EQ(thin.constFirst(), crowded.front());
    EXPECT_EQ(thin.constLast(), crowded.back());
}

TEST(PriceChartRulesTest, MarksAndTheDescriptor) {
    EXPECT_EQ(PriceChart::valueMarks(490, 510, 3), (std::vector<double>{490, 500, 510}));
    EXPECT_EQ(PriceChart::valueMarks(0, 110.8, 3), (std::vector<double>{0, 50, 100}));
    const auto year = PriceChart::dayMarks(day("2024-01-01"), day("2024-12-31"), 4);
    EXPECT_EQ(year, (std::vector<Date>{day("2024-01-01"), day("2024-04-01"), day("2024-07-01"),
                                       day("2024-10-01")}));
    const auto month = PriceChart::dayMarks(day("2024-03-01"), day("2024-03-31"), 4);
    EXPECT_EQ(month, (std::vector<Date>{day("2024-03-04"), day("2024-03-11"), day("2024-03-18"),
                                        day("2024-03-25")}));
    const auto decade = PriceChart::dayMarks(day("2015-01-01"), day("2024-12-31"), 4);
    EXPECT_GE(decade.size(), 3u);
    EXPECT_LE(decade.size(), 6u);
    for (const Date d : decade) EXPECT_EQ(d.time_since_epoch().count() % 86'400'000, 0);

    PriceChartDescriptor empty{{}, "USD"};
    const auto none = empty.makeChartDescriptor();
    EXPECT_EQ(none.title, "Price history");
    EXPECT_EQ(none.x.title, "Day");
    EXPECT_EQ(std::pair(none.x.lower, none.x.upper), std::pair(0.0, 1.0));
    EXPECT_EQ(std::pair(none.y.lower, none.y.upper), std::pair(0.0, 1.0));
    ASSERT_EQ(none.series.size(), 1u);
    EXPECT_TRUE(none.series[0].values.empty());

    PriceChartDescriptor ten{values({5, 9, 3, 3, 3, 3, 3, 3, 3, 8}), "USD"};
    ten.points[0].cost = 1000;  // costs do not count
    const auto d = ten.makeChartDescriptor();
    EXPECT_EQ(std::pair(d.x.lower, d.x.upper), std::pair(0.0, 9.0));
    EXPECT_EQ(std::pair(d.y.lower, d.y.upper), std::pair(3.0, 9.0));
    EXPECT_EQ(d.series[0].name, "Price");
    EXPECT_EQ(d.series[0].values[9], std::pair(9.0, 8.0));
    EXPECT_EQ(PriceChartDescriptor::dayText(0), "Day 1");
    EXPECT_EQ(PriceChartDescriptor::dayText(9), "Day 10");
    EXPECT_EQ(ten.priceText(12345, "en_US"), "$123.45");
    const PriceChartDescriptor one{values({4}), "USD"};
    EXPECT_EQ(one.makeChartDescriptor().y.upper, 5.0);
}

struct ChartStage {
    uitest::CursorAway away;
    QWidget window;
    PriceChart* chart;
    explicit ChartStage(std::vector<ChartPoint> points, bool showCost = false) {
        window.resize(640, 300);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, Theme::canvas());
        window.setPalette(p);
        chart = new PriceChart(std::move(points), QStringLiteral("USD"), showCost, &window);
        chart->setGeometry(0, 0, 640, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage grab() { return chart->grab().toImage(); }
};

bool isLine(const QColor& pixel, const QColor& colour) {
    return std::abs(pixel.red() - colour.red()) < 60 &&
           std::abs(pixel.green() - colour.green()) < 60 &&
           std::abs(pixel.blue() - colour.blue()) < 60;
}

TEST(PriceChartPaintTest, CurveAreaAndCostLine) {
    AppearanceGuard guard;
    Appearance::shared().setIncreasedContrast(true);  // no glow around the line
    // A spike between plateaus; values well above 0, so the area stops at the range's floor.
    auto points = values({1000, 1000, 1100, 1000, 1000, 1100, 1100, 1000});
    for (size_t i : {0u, 1u, 5u, 7u}) points[i].cost = 1050;
    ChartStage stage(points, true);
    const QImage image = stage.grab();
    const QRectF plot = stage.chart->plotRect();
    const double top = stage.chart->position(points[0].date, 1100).y();
    const double bottom = stage.chart->position(points[0].date, 1000).y();
    int linePixels = 0;
    for (int x = static_cast<int>(plot.left()) + 2; x < plot.right() - 2; ++x) {
        for (int y = static_cast<int>(plot.top()); y < plot.bottom(); ++y) {
            if (!isLine(image.pixelColor(x, y), Theme::up())) continue;
            ++linePixels;
            EXPECT_GE(y, top - 2) << x;     // no overshoot above the highest value
            EXPECT_LE(y, bottom + 2) << x;  // nor below the lowest
        }
    }
    EXPECT_GT(linePixels, 400);
    // The faint area reaches down to the bottom of the range.
    const QColor area =
        image.pixelColor(static_cast<int>(plot.center().x()), static_cast<int>(plot.bottom()) - 2);
    EXPECT_TRUE(uitest::near(area, uitest::over(QColor(59, 255, 157, 26), Theme::canvas()), 3))
        << area.name().toStdString();
    // The cost line joins the days that have a cost, straight across the gap of days 3 to 5:
    // there the picture differs from the same chart without costs (dashes: half of it).
    ChartStage plain(points, false);
    const QImage noCost = plain.grab();
    const int costY = static_cast<int>(std::round(stage.chart->position(points[0].date, 1050).y()));
    const int from = static_cast<int>(stage.chart->position(points[2].date, 0).x());
    const int to = static_cast<int>(stage.chart->position(points[4].date, 0).x());
    int dashed = 0;
    for (int x = from; x <= to; ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor with = image.pixelColor(x, costY + dy);
            const QColor without = noCost.pixelColor(x, costY + dy);
            if (with.blue() - without.blue() > 30) {
                ++dashed;
                break;
            }
        }
    }
    EXPECT_GT(dashed, (to - from) / 3);
    EXPECT_LT(dashed, (to - from) * 3 / 4);
}

TEST(PriceChartPaintTest, TheMarkerSnapsWhileTheSelectionKeepsTheRawDate) {
    AppearanceGuard guard;
    const auto points = values({500, 520, 540, 530, 560, 580});
    ChartStage stage(points);
    const quint64 builds = stage.chart->layerBuilds();
    const Date raw = points[2].date + hours(10);
    stage.chart->setSelection(raw);
    EXPECT_EQ(stage.chart->selection(), raw);
    EXPECT_EQ(stage.chart->selectedIndex(), 2u);
    const QImage image = stage.grab();
    EXPECT_EQ(stage.chart->layerBuilds(), builds);  // the marker is drawn over the cached layers
    const int snapped = static_cast<int>(std::round(stage.chart->position(points[2].date, 0).x()));
    const int unsnapped = static_cast<int>(std::round(stage.chart->position(raw, 0).x()));
    ASSERT_GT(unsnapped - snapped, 8);
    const auto accentIn = [&](int x) {
        int n = 0;
        for (int y = 12; y < 60; ++y) n += isLine(image.pixelColor(x, y), Theme::accent()) ? 1 : 0;
        return n;
    };
    EXPECT_GT(accentIn(snapped), 10);
    EXPECT_EQ(accentIn(unsnapped), 0);
    // The point: area 60, so about 4.4 px in radius, in the trend colour.
    const QPointF at = stage.chart->position(points[2].date, 540);
    EXPECT_TRUE(uitest::near(image.pixelColor(at.toPoint() + QPoint(3, 0)), Theme::up(), 30));
}

TEST(PriceChartPaintTest, KeysAndHoverWriteTheSelection) {
    AppearanceGuard guard;
    const auto points = values({500, 520, 540, 530});
    ChartStage stage(points);
    QSignalSpy spy(stage.chart, &PriceChart::selectionChanged);
    EXPECT_EQ(stage.chart->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(stage.chart, Qt::Key_Right);
    EXPECT_EQ(stage.chart->selection(), points[3].date);
    QTest::keyClick(stage.chart, Qt::Key_Left);
    QTest::keyClick(stage.chart, Qt::Key_Left);
    EXPECT_EQ(stage.chart->selection(), points[1].date);
    QTest::keyClick(stage.chart, Qt::Key_Up);
    QTest::keyClick(stage.chart, Qt::Key_Down);
    EXPECT_EQ(stage.chart->selection(), points[1].date);
    EXPECT_EQ(spy.count(), 3);

    // Hover writes the raw date under the pointer; leaving clears it.
    const int x = static_cast<int>(stage.chart->position(points[2].date, 0).x()) + 7;
    QTest::mouseMove(stage.chart, QPoint(x, 100));
    ASSERT_TRUE(stage.chart->selection().has_value());
    EXPECT_EQ(*stage.chart->selection(), stage.chart->dateAt(x));
    EXPECT_NE(*stage.chart->selection(), points[2].date);
    EXPECT_EQ(stage.chart->selectedIndex(), 2u);
    EXPECT_EQ(spy.constLast().at(0).value<std::optional<Date>>(), stage.chart->selection());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(stage.chart, &leave);
    EXPECT_FALSE(stage.chart->selection().has_value());

    // No points: nothing to select, whatever the host says.
    ChartStage empty({});
    QTest::keyClick(empty.chart, Qt::Key_Right);
    EXPECT_FALSE(empty.chart->selection().has_value());
    empty.chart->setSelection(day("2024-03-01"));
    EXPECT_FALSE(empty.chart->selectedIndex().has_value());
    EXPECT_EQ(empty.chart->domain(), std::pair(0.0, 1.0));
    EXPECT_EQ(empty.chart->trend(), Theme::accent());
}

TEST(PriceChartPaintTest, TheChartReadsAsOneChartElement) {
    LocaleGuard locale;
    PriceChart chart(values({1234, 2000, 1500}), QStringLiteral("USD"), false);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&chart);
    EXPECT_EQ(a->role(), QAccessible::Chart);
    EXPECT_EQ(a->text(QAccessible::Name), "Price history");
    EXPECT_EQ(a->text(QAccessible::Description),
              "Day axis from Day 1 to Day 3. Price axis from $12.34 to $20.00. Price series with "
              "3 data points.");
}

// Run a second time under TZ=America/New_York (ctest ui.chart-axis-new-york).
TEST(PriceChartAxisTest, MoneyAndDayLabels) {
    LocaleGuard locale;
    std::vector<ChartPoint> points;
    for (int i = 0; i < 31; ++i) {
        points.push_back({day("2024-03-01") + days(i), 120000.0 + 2000 * i, std::nullopt});
    }
    PriceChart chart(points, QStringLiteral("USD"), false);
    // Compact from a thousand units up: no fraction digits, no K.
    EXPECT_EQ(chart.valueLabels(), QStringList({"$1,200", "$1,400", "$1,600", "$1,800"}));
    EXPECT_EQ(chart.dayLabels(), QStringList({"Mar 4", "Mar 11", "Mar 18", "Mar 25"}));
    EXPECT_EQ(PriceChart::valueLabel(99.99, "USD", "en_US"), "$0.99");
    EXPECT_EQ(PriceChart::valueLabel(123456.7, "JPY", "en_US"), "¥123,456");
    // UTC midnights, whatever the local zone.
    EXPECT_EQ(monthDay(day("2024-03-05"), "en_US"), "Mar 5");
    EXPECT_EQ(monthDay(day("2024-03-05"), "de_DE"), "5. März");
}

}  // namespace
}  // namespace marrowby
