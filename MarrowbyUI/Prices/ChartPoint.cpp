#include "MarrowbyUI/Prices/ChartPoint.h"

namespace marrowby {

std::vector<ChartPoint> chartPoints(const std::vector<HistoryPoint>& history) {
    std::vector<ChartPoint> points;
    points.reserve(history.size());
    for (const HistoryPoint& point : history) {
        if (!point.value) continue;
        const std::optional<Date> date = dateFromDay(point.day);
        if (!date) continue;
        points.push_back({*date, static_cast<double>(*point.value), std::nullopt});
    }
    return points;
}

std::vector<ChartPoint> chartPoints(const std::vector<ValuationPoint>& valuation) {
    std::vector<ChartPoint> points;
    points.reserve(valuation.size());
    for (const ValuationPoint& point : valuation) {
        const std::optional<Date> date = dateFromDay(point.day);
        if (!date) continue;
        points.push_back(
            {*date, static_cast<double>(point.value), static_cast<double>(point.cost)});
    }
    return points;
}

}  // namespace marrowby
