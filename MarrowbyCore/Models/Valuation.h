// The collection valuation exchange: holdings sent, the value series and per-holding values.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyCore/Models/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marrowby {

struct ValuationItemIn {
    std::string id;
    std::int64_t printingId = 0;
    std::int64_t qty = 0;
    std::optional<std::string> condition;  // ungraded holdings only
    std::optional<std::string> grader;     // graded holdings only
    std::optional<double> grade;
    std::optional<std::int64_t> costMinor;
    std::optional<std::string> costCurrency;
    std::optional<std::string> acquiredOn;  // "yyyy-MM-dd"

    static constexpr auto fields() {
        return std::tuple{
            field("id", &ValuationItemIn::id),
            field("printingId", &ValuationItemIn::printingId),
            field("qty", &ValuationItemIn::qty),
            field("condition", &ValuationItemIn::condition),
            field("grader", &ValuationItemIn::grader),
            field("grade", &ValuationItemIn::grade),
            field("costMinor", &ValuationItemIn::costMinor),
            field("costCurrency", &ValuationItemIn::costCurrency),
            field("acquiredOn", &ValuationItemIn::acquiredOn),
        };
    }
    bool operator==(const ValuationItemIn&) const = default;
};

// Only ever written; it has no equality of its own.
struct ValuationRequest {
    std::vector<ValuationItemIn> items;
    std::string currency;
    Market market = Market::us;
    std::string range;  // a ChartRange raw value
    std::string mode;   // "actual" or "current"

    static constexpr auto fields() {
        return std::tuple{
            field("items", &ValuationRequest::items),
            field("currency", &ValuationRequest::currency),
            field("market", &ValuationRequest::market),
            field("range", &ValuationRequest::range),
            field("mode", &ValuationRequest::mode),
        };
    }
};

struct ItemValue {
    std::string id;
    std::optional<Money> value;
    std::optional<std::string> source;
    std::optional<Market> market;
    bool estimated = false;
    bool marketFallback = false;
    std::string basis;

    static constexpr auto fields() {
        return std::tuple{
            field("id", &ItemValue::id),
            field("value", &ItemValue::value),
            field("source", &ItemValue::source),
            field("market", &ItemValue::market),
            field("estimated", &ItemValue::estimated),
            field("marketFallback", &ItemValue::marketFallback),
            field("basis", &ItemValue::basis),
        };
    }
    bool operator==(const ItemValue&) const = default;
};

struct ValuationPoint {
    std::string day;  // "yyyy-MM-dd"
    std::int64_t value = 0;
    std::int64_t cost = 0;

    static constexpr auto fields() {
        return std::tuple{field("day", &ValuationPoint::day),
                          field("value", &ValuationPoint::value),
                          field("cost", &ValuationPoint::cost)};
    }
    bool operator==(const ValuationPoint&) const = default;
};

struct Valuation {
    std::string currency;
    std::string range;
    std::string mode;
    std::vector<ValuationPoint> points;
    Money current;
    Money costBasis;
    std::optional<std::int64_t> change1d;
    std::optional<std::int64_t> change30d;
    std::int64_t pricedItems = 0;
    std::int64_t unpricedItems = 0;
    std::optional<std::int64_t> backfilledItems;
    std::vector<ItemValue> items;
    std::optional<std::string> requestedCurrency;
    std::optional<bool> currencyFallback;

    static constexpr auto fields() {
        return std::tuple{
            field("currency", &Valuation::currency),
            field("range", &Valuation::range),
            field("mode", &Valuation::mode),
            field("points", &Valuation::points),
            field("current", &Valuation::current),
            field("costBasis", &Valuation::costBasis),
            field("change1d", &Valuation::change1d),
            field("change30d", &Valuation::change30d),
            field("pricedItems", &Valuation::pricedItems),
            field("unpricedItems", &Valuation::unpricedItems),
            field("backfilledItems", &Valuation::backfilledItems),
            field("items", &Valuation::items),
            field("requestedCurrency", &Valuation::requestedCurrency),
            field("currencyFallback", &Valuation::currencyFallback),
        };
    }
    bool operator==(const Valuation&) const = default;
};

}  // namespace marrowby
