#include "MarrowbyUI/Prices/PriceChart.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace marrowby {

namespace {

using std::chrono::days;
using std::chrono::milliseconds;
using std::chrono::sys_days;

constexpr qint64 kDayMs = 86'400'000;

qint64 ms(Date date) {
    return date.time_since_epoch().count();
}

// Unique across every chart of the process: the glow cache is keyed by it.
quint64 nextRevision() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

QPen dashed(const QColor& colour, qreal on, qreal off) {
    QPen pen(colour, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({on, off});
    return pen;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Straight segments thinned to each device column's lowest and highest point, in list order.
QPolygonF thinned(const std::vector<QPointF>& points, qreal dpr) {
    QPolygonF out;
    out.reserve(static_cast<qsizetype>(std::min<size_t>(points.size(), 4096)));
    size_t i = 0;
    while (i < points.size()) {
        const auto column = static_cast<qint64>(std::floor(points[i].x() * dpr));
        size_t lo = i;
        size_t hi = i;
        size_t j = i;
        for (; j < points.size() && static_cast<qint64>(std::floor(points[j].x() * dpr)) == column;
             ++j) {
            if (points[j].y() < points[lo].y()) lo = j;
            if (points[j].y() > points[hi].y()) hi = j;
        }
        if (i == 0 && lo != 0 && hi != 0) out << points[0];
        if (lo == hi) {
            out << points[lo];
        } else {
            out << points[std::min(lo, hi)] << points[std::max(lo, hi)];
        }
        i = j;
    }
    if (points.size() > 1 && out.constLast() != points.back()) out << points.back();
    return out;
}

// Fills under a crowded line column by column, straight into the pixels: a polygon of thousands
// of vertices costs the rasterizer far more than the few hundred thousand pixels themselves.
void fillColumns(QImage& image, const QPolygonF& line, qreal base, QPointF offset, qreal dpr,
                 const QColor& colour) {
    const int w = image.width();
    const int h = image.height();
    std::vector<double> top(static_cast<size_t>(w), std::numeric_limits<double>::infinity());
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = (line[i] + offset) * dpr;
        const QPointF b = (line[i + 1] + offset) * dpr;
        const int from = std::max(0, static_cast<int>(std::floor(std::min(a.x(), b.x()))));
        const int to = std::min(w - 1, static_cast<int>(std::floor(std::max(a.x(), b.x()))));
        for (int x = from; x <= to; ++x) {
            const double t =
                b.x() == a.x() ? 0 : std::clamp((x + 0.5 - a.x()) / (b.x() - a.x()), 0.0, 1.0);
            top[static_cast<size_t>(x)] =
                std::min({top[static_cast<size_t>(x)], a.y() + (b.y() - a.y()) * t});
        }
    }
    const QRgb full = qPremultiply(colour.rgba());
    const double bottom = (base + offset.y()) * dpr;
    for (int x = 0; x < w; ++x) {
        const double y0 = top[static_cast<size_t>(x)];
        if (!std::isfinite(y0) || y0 >= bottom) continue;
        const int first = std::max(0, static_cast<int>(std::floor(y0)));
        const int last = std::min(h, static_cast<int>(std::ceil(bottom)));
        for (int y = first; y < last; ++y) {
            const double cover =
                std::clamp(std::min<double>(y + 1, bottom) - std::max<double>(y, y0), 0.0, 1.0);
            const auto scale = [cover](int c) { return static_cast<int>(c * cover + 0.5); };
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] =
                cover >= 1 ? full
                           : qRgba(scale(qRed(full)), scale(qGreen(full)), scale(qBlue(full)),
                                   scale(qAlpha(full)));
        }
    }
}

// A polyline of one device pixel, drawn around the path so that it reads about two wide: the
// cosmetic stroker is an order of magnitude faster than stroking a wide pen's outline.
void drawThick(QPainter& painter, const QPolygonF& line, const QColor& colour, qreal dpr) {
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const qreal d = 0.5 / dpr * std::max<qreal>(1, dpr);
    for (const QPointF shift :
         {QPointF(0, 0), QPointF(0, -d), QPointF(0, d), QPointF(-d, 0), QPointF(d, 0)}) {
        painter.drawPolyline(line.translated(shift));
    }
}

}  // namespace

QImage PriceChart::plotLayer(const std::vector<QPointF>& values, const std::vector<QPointF>& costs,
                             QSizeF plot, qreal dpr) const {
    const int pad = NeonGlow::padding(NeonGlow::layers(glowRadius), dpr);
    QImage image(static_cast<int>(std::ceil((plot.width() + 2 * pad) * dpr)),
                 static_cast<int>(std::ceil((plot.height() + 2 * pad) * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPolygonF line = curve(values, dpr);
    // Crowded: sub-pixel segments, where joins and caps cannot be seen.
    const bool crowded = values.size() > 1 && line.size() > plot.width() * dpr / 2;
    if (crowded)
        fillColumns(image, line, plot.height(), QPointF(pad, pad), dpr, withAlpha(m_trend, 0.1));
    image.setDevicePixelRatio(dpr);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.translate(pad, pad);
    if (!crowded) {
        QPolygonF area = line;
        area << QPointF(line.constLast().x(), plot.height())
             << QPointF(line.constFirst().x(), plot.height());
        g.setPen(Qt::NoPen);
        g.setBrush(withAlpha(m_trend, 0.1));
        g.drawPolygon(area);
    }
    if (crowded) {
        drawThick(g, line, m_trend, dpr);
    } else {
        QPen pen(m_trend, 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        if (line.size() == 1) {
            g.drawPoint(line.constFirst());
        } else {
            g.drawPolyline(line);
        }
    }
    if (costs.size() > 1) {
        const bool dense =
            (costs.back().x() - costs.front().x()) * dpr < static_cast<qreal>(costs.size());
        QPolygonF cost;
        if (dense) {
            cost = thinned(costs, dpr);
        } else {
            for (const QPointF& c : costs) cost << c;
        }
        QPen pen = dashed(Theme::secondary(), 4, 4);
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        g.drawPolyline(cost);
    }
    return image;
}

QImage PriceChart::glowOf(const QImage& plotted, const QColor& colour, qreal dpr) {
    // The glow is soft: work at half the resolution and let the drawing scale it up.
    const int w = (plotted.width() + 1) / 2;
    const int h = (plotted.height() + 1) / 2;
    const size_t count = static_cast<size_t>(w) * h;
    std::vector<quint8> alpha(count, 0);
    for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(plotted.constScanLine(2 * y));
        const auto* b = reinterpret_cast<const QRgb*>(
            plotted.constScanLine(std::min(2 * y + 1, plotted.height() - 1)));
        for (int x = 0; x < w; ++x) {
            const int x1 = std::min(2 * x + 1, plotted.width() - 1);
            alpha[static_cast<size_t>(y) * w + x] = static_cast<quint8>(
                (qAlpha(a[2 * x]) + qAlpha(a[x1]) + qAlpha(b[2 * x]) + qAlpha(b[x1]) + 2) / 4);
        }
    }
    std::vector<quint8> coverage(count, 0);
    std::vector<quint8> layer(count);
    for (const NeonGlow::Layer& l : NeonGlow::layers(glowRadius)) {
        layer = alpha;
        NeonGlow::blur(layer.data(), w, h, l.radius / 2 * dpr / 2);
        for (size_t i = 0; i < count; ++i) {
            const int a = coverage[i];
            const int b = static_cast<int>(layer[i] * l.opacity + 0.5);
            coverage[i] = static_cast<quint8>(a + b - (a * b + 127) / 255);
        }
    }
    QImage glow(w, h, QImage::Format_ARGB32_Premultiplied);
    const QRgb rgb = colour.rgb();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
        const quint8* c = coverage.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int a = c[x];
            line[x] = qRgba((qRed(rgb) * a + 127) / 255, (qGreen(rgb) * a + 127) / 255,
                            (qBlue(rgb) * a + 127) / 255, a);
        }
    }
    return glow;
}

// ---- Rules -----------------------------------------------------------------------------------

std::pair<double, double> PriceChart::yDomain(const std::vector<ChartPoint>& points,
                                              bool showCost) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    const auto take = [&](double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (const ChartPoint& p : points) {
        take(p.value);
        if (showCost && p.cost) take(*p.cost);
    }
    if (!(lo <= hi)) return {0, 1};
    double pad = std::max((hi - lo) * 0.12, hi * 0.02);
    if (pad < 1) pad = 1;
    const double lower = std::max(lo - pad, 0.0);
    const double upper = hi + pad;
    // Below zero the clipped lower bound can meet or pass the upper one.
    if (!(upper > lower)) return {lower, lower + 1};
    return {lower, upper};
}

QColor PriceChart::trendColor(const std::vector<ChartPoint>& points) {
    if (points.empty()) return Theme::accent();
    return points.back().value >= points.front().value ? Theme::up() : Theme::down();
}

std::optional<size_t> PriceChart::selectedIndex(const std::vector<ChartPoint>& points,
                                                std::optional<Date> selection) {
    if (!selection || points.empty()) return std::nullopt;
    const auto distance = [&](const ChartPoint& p) {
        const qint64 d = ms(p.date) - ms(*selection);
        return d < 0 ? -static_cast<quint64>(d) : static_cast<quint64>(d);
    };
    size_t best = 0;
    quint64 bestDistance = distance(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        const quint64 d = distance(points[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<Date> PriceChart::moveSelection(const std::vector<ChartPoint>& points,
                                              std::optional<Date> selection, Move move) {
    if (points.empty() || (move != Move::left && move != Move::right)) return std::nullopt;
    size_t i = points.size() - 1;
    if (const std::optional<size_t> selected = selectedIndex(points, selection)) {
        const Date date = points[*selected].date;
        i = static_cast<size_t>(
            std::find_if(points.begin(), points.end(),
                         [date](const ChartPoint& p) { return p.date == date; }) -
            points.begin());
    }
    if (move == Move::left) {
        i = i == 0 ? 0 : i - 1;
    } else {
        i = std::min(i + 1, points.size() - 1);
    }
    return points[i].date;
}

std::vector<double> PriceChart::valueMarks(double lower, double upper, int desired) {
    std::vector<double> marks;
    const double span = upper - lower;
    if (!std::isfinite(span) || !(span > 0) || desired < 1) return marks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(span / desired)));
    const auto count = [&](double step) {
        return std::floor(upper / step + 1e-9) - std::ceil(lower / step - 1e-9) + 1;
    };
    // The round step whose marks come nearest the wish; on a tie, the more marks.
    double step = magnitude;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        const double candidate = factor * magnitude;
        if (std::fabs(count(candidate) - desired) < std::fabs(count(step) - desired)) {
            step = candidate;
        }
    }
    const double epsilon = step * 1e-9;
    for (double v = std::ceil(lower / step - 1e-9) * step; v <= upper + epsilon; v += step) {
        marks.push_back(std::fabs(v) < epsilon ? 0.0 : v);
        if (marks.size() > 50) break;
    }
    return marks;
}

std::vector<Date> PriceChart::dayMarks(Date first, Date last, int desired) {
    std::vector<Date> marks;
    if (last < first || desired < 1) return marks;
    using namespace std::chrono;
    const auto floorDiv = [](qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const auto ceilDiv = [&](qint64 a, qint64 b) { return -floorDiv(-a, b); };
    // Whole days within the range.
    const qint64 d0 = ceilDiv(ms(first), kDayMs);
    const qint64 d1 = floorDiv(ms(last), kDayMs);
    if (d1 < d0) return marks;
    const auto monthIndex = [](sys_days day) {
        const year_month_day ymd(day);
        return static_cast<qint64>(static_cast<int>(ymd.year())) * 12 +
               static_cast<qint64>(static_cast<unsigned>(ymd.month())) - 1;
    };
    const auto dayOf = [](qint64 d) { return sys_days(days(d)); };
    // The first month start at or after d0, and the last at or before d1.
    const year_month_day start(dayOf(d0));
    const qint64 m0 = monthIndex(dayOf(d0)) + (static_cast<unsigned>(start.day()) == 1 ? 0 : 1);
    const qint64 m1 = monthIndex(dayOf(d1));

    struct Candidate {
        enum Kind { day, month } kind;
        qint64 step;
        qint64 offset;
    };
    // Weeks start on Mondays (1970-01-05 was one).
    const Candidate candidates[] = {
        {Candidate::day, 1, 0},     {Candidate::day, 2, 0},     {Candidate::day, 3, 0},
        {Candidate::day, 7, 3},     {Candidate::day, 14, 3},    {Candidate::month, 1, 0},
        {Candidate::month, 2, 0},   {Candidate::month, 3, 0},   {Candidate::month, 6, 0},
        {Candidate::month, 12, 0},  {Candidate::month, 24, 0},  {Candidate::month, 60, 0},
        {Candidate::month, 120, 0}, {Candidate::month, 240, 0}, {Candidate::month, 600, 0},
    };
    const auto count = [&](const Candidate& c) -> qint64 {
        const qint64 lo = c.kind == Candidate::day ? d0 + c.offset : m0;
        const qint64 hi = c.kind == Candidate::day ? d1 + c.offset : m1;
        if (hi < lo) return 0;
        return floorDiv(hi, c.step) - ceilDiv(lo, c.step) + 1;
    };
    const Candidate* best = nullptr;
    qint64 bestCount = 0;
    for (const Candidate& c : candidates) {
        const qint64 n = count(c);
        if (n <= 0) continue;
        if (!best || std::llabs(n - desired) < std::llabs(bestCount - desired)) {
            best = &c;
            bestCount = n;
        }
    }
    if (!best) return marks;
    const Candidate& c = *best;
    if (c.kind == Candidate::day) {
        for (qint64 k = ceilDiv(d0 + c.offset, c.step); k * c.step - c.offset <= d1; ++k) {
            marks.push_back(toDate(dayOf(k * c.step - c.offset)));
        }
    } else {
        for (qint64 k = ceilDiv(m0, c.step); k * c.step <= m1; ++k) {
            const qint64 m = k * c.step;
            const year_month_day ymd{year(static_cast<int>(floorDiv(m, 12))),
                                     month(static_cast<unsigned>(m - floorDiv(m, 12) * 12 + 1)),
                                     day(1)};
            marks.push_back(toDate(sys_days(ymd)));
        }
    }
    return marks;
}

QString PriceChart::valueLabel(double mark, const std::string& currency, std::string_view locale) {
    if (!std::isfinite(mark) || std::fabs(mark) > 9.2e18) return {};
    const auto whole = static_cast<std::int64_t>(std::trunc(mark));
    return QString::fromStdString(MoneyFormat::format(whole, currency, true, locale));
}

std::vector<double> PriceChart::monotoneTangents(const std::vector<double>& xs,
                                                 const std::vector<double>& ys) {
    const size_t n = std::min(xs.size(), ys.size());
    std::vector<double> m(n, 0.0);
    if (n < 2) return m;
    std::vector<double> d(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        const double dx = xs[k + 1] - xs[k];
        d[k] = dx > 0 ? (ys[k + 1] - ys[k]) / dx : 0.0;
    }
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (size_t k = 1; k + 1 < n; ++k) {
        m[k] = d[k - 1] * d[k] <= 0 ? 0.0 : (d[k - 1] + d[k]) / 2;
    }
    for (size_t k = 0; k + 1 < n; ++k) {
        if (d[k] == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        double a = m[k] / d[k];
        double b = m[k + 1] / d[k];
        if (a < 0) a = m[k] = 0;
        if (b < 0) b = m[k + 1] = 0;
        const double s = a * a + b * b;
        if (s > 9) {
            const double tau = 3 / std::sqrt(s);
            m[k] = tau * a * d[k];
            m[k + 1] = tau * b * d[k];
        }
    }
    return m;
}

QPolygonF PriceChart::curve(const std::vector<QPointF>& points, qreal dpr) {
    QPolygonF out;
    const size_t n = points.size();
    if (n == 0) return out;
    if (n == 1) return QPolygonF{points[0]};
    const bool ordered =
        std::is_sorted(points.begin(), points.end(),
                       [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const qreal span = (points.back().x() - points.front().x()) * dpr;
    if (ordered && span < static_cast<qreal>(n - 1)) return thinned(points, dpr);
    if (!ordered) {
        // Out-of-order days: straight segments in list order.
        for (const QPointF& p : points) out << p;
        return out;
    }
    std::vector<double> xs(n);
    std::vector<double> ys(n);
    for (size_t i = 0; i < n; ++i) {
        xs[i] = points[i].x();
        ys[i] = points[i].y();
    }
    const std::vector<double> m = monotoneTangents(xs, ys);
    out.reserve(static_cast<qsizetype>(span / 2 + static_cast<qreal>(n) + 1));
    out << points[0];
    for (size_t k = 0; k + 1 < n; ++k) {
        const double h = xs[k + 1] - xs[k];
        const int steps = std::max(1, static_cast<int>(std::ceil(h * dpr / 2)));
        for (int j = 1; j <= steps; ++j) {
            const double t = static_cast<double>(j) / steps;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double y = (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * m[k] +
                             (-2 * t3 + 3 * t2) * ys[k + 1] + (t3 - t2) * h * m[k + 1];
            out << QPointF(j == steps ? xs[k + 1] : xs[k] + t * h, j == steps ? ys[k + 1] : y);
        }
    }
    return out;
}

// ---- Widget ----------------------------------------------------------------------------------

PriceChart::PriceChart(QWidget* parent) : PriceChart({}, QStringLiteral("USD"), false, parent) {}

PriceChart::PriceChart(std::vector<ChartPoint> points, QString currency, bool showCost,
                       QWidget* parent)
    : QWidget(parent),
      m_points(std::move(points)),
      m_currency(std::move(currency)),
      m_showCost(showCost),
      m_font(Theme::mono(12, FontWeight::regular)) {
    installComponentAccessibleFactory();
    setAccessibleName(tr("Price history"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&Appearance::shared(), &Appearance::changed, this, &PriceChart::invalidate);
    recompute();
}

void PriceChart::setPoints(std::vector<ChartPoint> points, QString currency) {
    m_points = std::move(points);
    m_currency = std::move(currency);
    recompute();
}

void PriceChart::setShowCost(bool showCost) {
    if (showCost == m_showCost) return;
    m_showCost = showCost;
    recompute();
}

void PriceChart::setSelection(std::optional<Date> selection) {
    if (selection == m_selection) return;
    const std::optional<size_t> before = selectedIndex();
    m_selection = selection;
    if (selectedIndex() != before) update();
    emit selectionChanged(m_selection);
}

std::optional<size_t> PriceChart::selectedIndex() const {
    return selectedIndex(m_points, m_selection);
}

void PriceChart::recompute() {
    m_code = m_currency.toStdString();
    m_yDomain = yDomain(m_points, m_showCost);
    m_trend = trendColor(m_points);
    if (m_points.empty()) {
        m_xDomain = {0, kDayMs};
    } else {
        qint64 lo = std::numeric_limits<qint64>::max();
        qint64 hi = std::numeric_limits<qint64>::min();
        for (const ChartPoint& p : m_points) {
            lo = std::min(lo, ms(p.date));
            hi = std::max(hi, ms(p.date));
        }
        if (lo == hi) {
            lo -= kDayMs;
            hi += kDayMs;
        }
        m_xDomain = {lo, hi};
    }
    const std::string locale = appLocale();
    m_valueMarks = valueMarks(m_yDomain.first, m_yDomain.second, desiredValueMarks);
    m_valueLabels.clear();
    const QFontMetricsF metrics(m_font);
    m_labelWidth = 0;
    for (const double mark : m_valueMarks) {
        m_valueLabels << valueLabel(mark, m_code, locale);
        m_labelWidth = std::max(m_labelWidth, metrics.horizontalAdvance(m_valueLabels.constLast()));
    }
    m_dayMarks.clear();
    m_dayLabels.clear();
    if (!m_points.empty()) {
        m_dayMarks = dayMarks(Date(milliseconds(m_xDomain.first)),
                              Date(milliseconds(m_xDomain.second)), desiredDayMarks);
        for (const Date& d : m_dayMarks) m_dayLabels << monthDay(d, locale);
    }
    setAccessibleDescription(descriptor().spoken(locale));
    m_revision = nextRevision();
    invalidate();
}

void PriceChart::invalidate() {
    m_layersValid = false;
    update();
}

QStringList PriceChart::valueLabels() const {
    return m_valueLabels;
}

QStringList PriceChart::dayLabels() const {
    return m_dayLabels;
}

PriceChartDescriptor PriceChart::descriptor() const {
    return {m_points, m_code};
}

QRectF PriceChart::plotRect() const {
    const QFontMetricsF metrics(m_font);
    return QRectF(rect()).adjusted(4, glowRadius + 2, -(m_labelWidth + 10),
                                   -(metrics.height() + 8));
}

QPointF PriceChart::position(Date date, double value) const {
    const QRectF plot = plotRect();
    const double span = static_cast<double>(m_xDomain.second - m_xDomain.first);
    const double x =
        plot.left() + static_cast<double>(ms(date) - m_xDomain.first) / span * plot.width();
    const double y = plot.bottom() - (value - m_yDomain.first) /
                                         (m_yDomain.second - m_yDomain.first) * plot.height();
    return QPointF(x, y);
}

Date PriceChart::dateAt(qreal x) const {
    const QRectF plot = plotRect();
    const double u = plot.width() > 0 ? std::clamp((x - plot.left()) / plot.width(), 0.0, 1.0) : 0;
    const double span = static_cast<double>(m_xDomain.second - m_xDomain.first);
    return Date(milliseconds(m_xDomain.first + static_cast<qint64>(std::llround(u * span))));
}

void PriceChart::buildLayers() {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * dpr)),
                       static_cast<int>(std::ceil(height() * dpr)));
    QImage image(pixels.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    const QRectF plot = plotRect();
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QFontMetricsF metrics(m_font);
        p.setFont(m_font);
        // Right axis: a dashed grid line and a label at each mark.
        for (size_t i = 0; i < m_valueMarks.size(); ++i) {
            const qreal y = std::round(position(Date(), m_valueMarks[i]).y()) + 0.5;
            p.setPen(dashed(withAlpha(Theme::violet(), 0.28), 2, 4));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            const QString& label = m_valueLabels.at(static_cast<qsizetype>(i));
            if (label.isEmpty()) continue;
            const qreal top = std::clamp(y - metrics.height() / 2, 0.0,
                                         std::max(0.0, height() - metrics.height()));
            p.setPen(Theme::tertiary());
            p.drawText(QPointF(plot.right() + 6, top + metrics.ascent()), label);
        }
        // Bottom axis: month and day, centred under each mark, kept inside the view.
        p.setPen(Theme::tertiary());
        for (qsizetype i = 0; i < m_dayLabels.size(); ++i) {
            const qreal x = position(m_dayMarks[static_cast<size_t>(i)], 0).x();
            const qreal w = metrics.horizontalAdvance(m_dayLabels.at(i));
            const qreal left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
            p.drawText(QPointF(left, plot.bottom() + 4 + metrics.ascent()), m_dayLabels.at(i));
        }

        if (!m_points.empty()) {
            std::vector<QPointF> values;
            values.reserve(m_points.size());
            for (const ChartPoint& point : m_points) {
                values.push_back(position(point.date, point.value) - plot.topLeft());
            }
            std::vector<QPointF> costs;
            if (m_showCost) {
                for (const ChartPoint& point : m_points) {
                    if (point.cost)
                        costs.push_back(position(point.date, *point.cost) - plot.topLeft());
                }
            }
            const QImage plotted = plotLayer(values, costs, plot.size(), dpr);
            const int pad = NeonGlow::padding(NeonGlow::layers(glowRadius), dpr);
            if (NeonGlow::shows(m_trend)) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(plot.left() - pad, plot.top() - pad, plot.width() + 2 * pad,
                                   plot.height() + 2 * pad),
                            glowOf(plotted, m_trend, dpr));
            }
            p.drawImage(QPointF(plot.left() - pad, plot.top() - pad), plotted);
        }
    }
    m_layers = QPixmap::fromImage(std::move(image));
    m_layersValid = true;
    ++m_builds;
}

void PriceChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    invalidate();
}

void PriceChart::paintEvent(QPaintEvent*) {
    if (!m_layersValid || m_layers.devicePixelRatio() != devicePixelRatioF()) buildLayers();
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), m_layers);
    if (const std::optional<size_t> selected = selectedIndex()) {
        const ChartPoint& point = m_points[*selected];
        const QRectF plot = plotRect();
        const QPointF at = position(point.date, point.value);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(dashed(Theme::accent(), 4, 3));
        const qreal x = std::round(at.x()) + 0.5;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        // A symbol of area 60: radius √(60/π).
        const qreal radius = std::sqrt(60 / M_PI);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_trend);
        painter.drawEllipse(at, radius, radius);
    }
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = Theme::text();
        ring.setAlphaF(0.4f);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void PriceChart::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (m_points.empty()) return;
    // The raw date under the pointer; the marker snaps to the nearest point.
    setSelection(dateAt(event->position().x()));
}

void PriceChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setSelection(std::nullopt);
}

void PriceChart::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Move move = key == Qt::Key_Left ? Move::left : Move::right;
    if (const std::optional<Date> date = moveSelection(m_points, m_selection, move)) {
        setSelection(*date);
    }
    event->accept();
}

void PriceChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PriceChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace marrowby
