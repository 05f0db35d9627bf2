// A card in full for the card page: its printings with their current prices.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/CardSummary.h"

#include <map>

namespace marrowby {

struct PriceQuote {
    std::int64_t seriesId = 0;
    std::string source;
    Market market = Market::us;
    std::string kind;
    std::optional<std::string> condition;  // plain text: any condition the service names
    std::optional<std::string> grader;
    std::optional<double> grade;
    std::string metric;
    Money price;
    std::optional<std::int64_t> change1d;
    std::optional<std::int64_t> change7d;
    std::optional<std::int64_t> change30d;
    Date observedAt{};
    bool thinMarket = false;

    static constexpr auto fields() {
        return std::tuple{
            field("seriesId", &PriceQuote::seriesId),
            field("source", &PriceQuote::source),
            field("market", &PriceQuote::market),
            field("kind", &PriceQuote::kind),
            field("condition", &PriceQuote::condition),
            field("grader", &PriceQuote::grader),
            field("grade", &PriceQuote::grade),
            field("metric", &PriceQuote::metric),
            field("price", &PriceQuote::price),
            field("change1d", &PriceQuote::change1d),
            field("change7d", &PriceQuote::change7d),
            field("change30d", &PriceQuote::change30d),
            field("observedAt", &PriceQuote::observedAt),
            field("thinMarket", &PriceQuote::thinMarket),
        };
    }
    bool operator==(const PriceQuote&) const = default;
};

struct Printing {
    std::int64_t id = 0;
    std::string finish;
    std::string variant;
    std::string language;
    std::string label;
    bool isDefault = false;
    std::vector<PriceQuote> prices;

    static constexpr auto fields() {
        return std::tuple{
            field("id", &Printing::id),           field("finish", &Printing::finish),
            field("variant", &Printing::variant), field("language", &Printing::language),
            field("label", &Printing::label),     field("isDefault", &Printing::isDefault),
            field("prices", &Printing::prices),
        };
    }
    bool operator==(const Printing&) const = default;
};

struct CardDetail : CardBase {
    std::optional<std::string> illustrator;
    std::optional<std::int64_t> printedTotal;
    std::vector<Printing> printings;
    std::vector<CardSummary> otherPrintings;
    std::vector<std::string> attribution;
    std::map<std::string, std::string> buyLinks;  // keys exactly as the service sends them
    std::optional<std::string> historyStatus;

    static constexpr auto fields() {
        return std::tuple_cat(CardBase::fields(),
                              std::tuple{
                                  field("illustrator", &CardDetail::illustrator),
                                  field("printedTotal", &CardDetail::printedTotal),
                                  field("printings", &CardDetail::printings),
                                  field("otherPrintings", &CardDetail::otherPrintings),
                                  field("attribution", &CardDetail::attribution),
                                  field("buyLinks", &CardDetail::buyLinks),
                                  field("historyStatus", &CardDetail::historyStatus),
                              });
    }
    bool operator==(const CardDetail&) const = default;

    // The first printing marked default, else the first printing; absent without printings.
    [[nodiscard]] std::optional<Printing> defaultPrinting() const;
    // The thirteen shared fields; no price market, price note or printing id.
    [[nodiscard]] CardSummary summary() const;
};

}  // namespace marrowby
