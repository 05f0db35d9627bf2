#include "MarrowbyUI/Prices/PriceChartDescriptor.h"

#include "MarrowbyCore/Models/MoneyFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace marrowby {

namespace {

QString tr(const char* text, int n = -1) {
    return QCoreApplication::translate("PriceChartDescriptor", text, nullptr, n);
}

std::int64_t wholeMinor(double value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

}  // namespace

PriceChartDescriptor::Description PriceChartDescriptor::makeChartDescriptor() const {
    Description d;
    d.title = tr("Price history");
    const double count = static_cast<double>(points.size());
    d.x = {tr("Day"), 0, std::max(count - 1, 1.0)};
    double lo = 0;
    double hi = 1;
    if (!points.empty()) {
        const auto [low, high] = std::minmax_element(
            points.begin(), points.end(),
            [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
        lo = low->value;
        hi = high->value;
    }
    d.y = {tr("Price"), lo, std::max(hi, lo + 1)};
    Series series{tr("Price"), true, {}};
    series.values.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        series.values.emplace_back(static_cast<double>(i), points[i].value);
    }
    d.series.push_back(std::move(series));
    return d;
}

QString PriceChartDescriptor::dayText(double position) {
    return tr("Day %1").arg(wholeMinor(position) + 1);
}

QString PriceChartDescriptor::priceText(double value, std::string_view locale) const {
    return QString::fromStdString(MoneyFormat::format(wholeMinor(value), currency, false, locale));
}

QString PriceChartDescriptor::spoken(std::string_view locale) const {
    const Description d = makeChartDescriptor();
    QStringList parts;
    parts << tr("%1 axis from %2 to %3").arg(d.x.title, dayText(d.x.lower), dayText(d.x.upper));
    parts << tr("%1 axis from %2 to %3")
                 .arg(d.y.title, priceText(d.y.lower, locale), priceText(d.y.upper, locale));
    for (const Series& s : d.series) {
        parts << tr("%1 series with %n data points", static_cast<int>(s.values.size())).arg(s.name);
    }
    return parts.join(QStringLiteral(". ")) + QLatin1Char('.');
}

}  // namespace marrowby
