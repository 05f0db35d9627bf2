// Chart ranges and a printing's price series.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/Market.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marrowby {

enum class ChartRange { m1, m3, m6, y1, all };

template <>
struct EnumTraits<ChartRange> {
    static constexpr std::string_view name = "ChartRange";
    static constexpr std::array<std::pair<ChartRange, std::string_view>, 5> cases{{
        {ChartRange::m1, "1m"},
        {ChartRange::m3, "3m"},
        {ChartRange::m6, "6m"},
        {ChartRange::y1, "1y"},
        {ChartRange::all, "all"},
    }};
};

constexpr std::string_view label(ChartRange range) {
    switch (range) {
        case ChartRange::m1:
            return "1M";
        case ChartRange::m3:
            return "3M";
        case ChartRange::m6:
            return "6M";
        case ChartRange::y1:
            return "1Y";
        case ChartRange::all:
            return "All";
    }
    return {};
}

struct HistoryPoint {
    std::string day;                    // "yyyy-MM-dd"
    std::optional<std::int64_t> value;  // minor units; absent on a day without a price

    static constexpr auto fields() {
        return std::tuple{field("day", &HistoryPoint::day), field("value", &HistoryPoint::value)};
    }
    bool operator==(const HistoryPoint&) const = default;
};

struct PriceHistory {
    std::int64_t printingId = 0;
    std::optional<std::int64_t> seriesId;
    std::optional<std::string> source;
    std::optional<Market> market;
    std::string currency;
    std::optional<std::string> condition;
    bool estimated = false;
    std::string basis;
    std::string range;  // as the service names it, not a ChartRange
    std::vector<HistoryPoint> points;
    std::optional<std::int64_t> low;
    std::optional<std::int64_t> high;
    std::optional<std::string> historyStatus;

    static constexpr auto fields() {
        return std::tuple{
            field("printingId", &PriceHistory::printingId),
            field("seriesId", &PriceHistory::seriesId),
            field("source", &PriceHistory::source),
            field("market", &PriceHistory::market),
            field("currency", &PriceHistory::currency),
            field("condition", &PriceHistory::condition),
            field("estimated", &PriceHistory::estimated),
            field("basis", &PriceHistory::basis),
            field("range", &PriceHistory::range),
            field("points", &PriceHistory::points),
            field("low", &PriceHistory::low),
            field("high", &PriceHistory::high),
            field("historyStatus", &PriceHistory::historyStatus),
        };
    }
    bool operator==(const PriceHistory&) const = default;
};

}  // namespace marrowby
