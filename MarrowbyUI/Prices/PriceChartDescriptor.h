// The description of a price chart for assistive technology: its axes, their ranges and the
// series, as plain data.
#pragma once

#include "MarrowbyUI/Prices/ChartPoint.h"

#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowby {

struct PriceChartDescriptor {
    std::vector<ChartPoint> points;
    std::string currency;

    struct Axis {
        QString title;
        double lower = 0;
        double upper = 1;
    };
    struct Series {
        QString name;
        bool continuous = true;
        std::vector<std::pair<double, double>> values;  // (position in the list, value)
    };
    struct Description {
        QString title;
        Axis x;
        Axis y;
        std::vector<Series> series;
    };

    // Positions 0 … n − 1 (at least 0 … 1) on "Day"; lowest to highest value (costs left out,
    // the upper bound at least lower + 1) on "Price"; one continuous series "Price".
    [[nodiscard]] Description makeChartDescriptor() const;

    // How a position on the day axis is spoken: "Day 1" for position 0.
    [[nodiscard]] static QString dayText(double position);
    // How a value is spoken: the full money text of its whole minor units.
    [[nodiscard]] QString priceText(double value, std::string_view locale) const;

    // The whole description as one text, the values spoken through the two functions above.
    [[nodiscard]] QString spoken(std::string_view locale) const;
};

}  // namespace marrowby
