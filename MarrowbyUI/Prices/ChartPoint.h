// One sample of the price chart, and the samples of a price history or a valuation.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/PriceHistory.h"
#include "MarrowbyCore/Models/Valuation.h"

#include <optional>
#include <vector>

namespace marrowby {

// Identified by its date; amounts in minor units of the chart's currency, never divided.
struct ChartPoint {
    Date date;  // midnight UTC of the record's day
    double value = 0;
    std::optional<double> cost;  // the money paid; absent for price histories

    bool operator==(const ChartPoint&) const = default;
};

// One point per history point with a value and a "yyyy-MM-dd" day, in order; no cost.
[[nodiscard]] std::vector<ChartPoint> chartPoints(const std::vector<HistoryPoint>& history);
// One point per valuation point with a "yyyy-MM-dd" day, in order, with its cost.
[[nodiscard]] std::vector<ChartPoint> chartPoints(const std::vector<ValuationPoint>& valuation);

}  // namespace marrowby
