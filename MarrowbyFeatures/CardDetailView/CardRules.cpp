/*
 * Turns a loaded card, its price history and the page's choices into the values and texts that the
 * sections draw. No state is kept between calls, so the page can ask again on each redraw. A
 * choice runs from the printing to its quote, and from there to the caption, range line and source
 * line, so the quote passed to those should be the one currentQuote gave for the same printing,
 * market and condition. The key functions join what a load or the menu actions depend on, so that
 * comparing two strings tells whether something changed.
 */
#include "MarrowbyFeatures/CardDetailView/CardRules.h"

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/MoneyFormat.h"

#include <algorithm>
#include <array>
#include <utility>

namespace marrowby::cardpage {

namespace {

bool isRawOf(const PriceQuote& quote, Market market) {
    return quote.market == market && quote.kind == "raw";
}

std::string code(Market market) {
    return std::string(rawValue(market));
}

}  // namespace

// The result points into card.printings, so it goes stale as soon as the card is replaced or its
// list changes. An id left over from another card falls through to the default, and the first
// printing stands in when none is marked as default.
const Printing* selectedPrinting(const CardDetail& card, std::optional<std::int64_t> printingId) {
    if (card.printings.empty()) return nullptr;
    if (printingId) {
        for (const Printing& printing : card.printings) {
            if (printing.id == *printingId) return &printing;
        }
    }
    for (const Printing& printing : card.printings) {
        if (printing.isDefault) return &printing;
    }
    return &card.printings.front();
}

std::optional<std::int64_t> printingAfterLoad(const CardDetail& card,
                                              std::optional<std::int64_t> printingId) {
    const Printing* printing = selectedPrinting(card, printingId);
    return printing ? std::optional(printing->id) : std::nullopt;
}

std::optional<PriceQuote> currentQuote(const Printing* printing, Market market,
                                       Condition condition) {
    if (!printing) return std::nullopt;
    const std::string_view wanted = rawValue(condition);
    // Both fallbacks are remembered during the one pass, because an exact match may still follow
    // them. With LP wanted and the quotes NM, none, LP, the loop returns the third; without the LP
    // quote, the one with no condition wins although NM came first.
    const PriceQuote* bare = nullptr;
    const PriceQuote* nearMint = nullptr;
    for (const PriceQuote& quote : printing->prices) {
        if (!isRawOf(quote, market) || (quote.metric != "market" && quote.metric != "trend")) {
            continue;
        }
        if (quote.condition == wanted) return quote;
        if (!quote.condition && !bare) bare = &quote;
        if (quote.condition == "NM" && !nearMint) nearMint = &quote;
    }
    if (bare) return *bare;
    if (nearMint) return *nearMint;
    return std::nullopt;
}

// The rank is the enumerator's own number, so a missing condition ties with NM only while NM is 0.
// An unknown code gets the number of cases, one past the last rank as long as the enumerators
// count up from 0 without gaps.
int conditionRank(const std::optional<std::string>& condition) {
    if (!condition) return 0;
    for (const auto& [value, raw] : EnumTraits<Condition>::cases) {
        if (*condition == raw) return static_cast<int>(value);
    }
    return static_cast<int>(EnumTraits<Condition>::cases.size());
}

std::vector<PriceQuote> rawQuotes(const Printing* printing, Market market) {
    std::vector<PriceQuote> quotes;
    if (!printing) return quotes;
    for (const PriceQuote& quote : printing->prices) {
        if (isRawOf(quote, market)) quotes.push_back(quote);
    }
    std::stable_sort(quotes.begin(), quotes.end(), [](const PriceQuote& a, const PriceQuote& b) {
        // Being low outweighs the condition: rows low NM, market LP, market NM come out as market
        // NM, market LP, low NM. Two rows that agree on both compare as equal, so the stable sort
        // leaves them in the printing's order.
        const bool aLow = a.metric == "low";
        const bool bLow = b.metric == "low";
        if (aLow != bLow) return bLow;
        return conditionRank(a.condition) < conditionRank(b.condition);
    });
    return quotes;
}

std::optional<PriceQuote> lowQuote(const Printing* printing, Market market) {
    if (!printing) return std::nullopt;
    for (const PriceQuote& quote : printing->prices) {
        if (quote.market == market && quote.metric == "low") return quote;
    }
    return std::nullopt;
}

std::string_view buyLinkKey(Market market) {
    return market == Market::eu ? "cardmarket" : "tcgplayer";
}

std::optional<std::string> buyURL(const CardDetail& card, Market market, const Resolver& resolve) {
    auto entry = card.buyLinks.find(std::string(buyLinkKey(market)));
    // The fallback depends on the key being absent, so it comes before the test for an empty text:
    // an empty entry at the market's key ends without a link even when an ebay entry exists.
    if (entry == card.buyLinks.end()) entry = card.buyLinks.find("ebay");
    if (entry == card.buyLinks.end() || entry->second.empty()) return std::nullopt;
    return resolve(entry->second);
}

bool historyPending(const CardDetail* card, const PriceHistory* history) {
    return (card && card->historyStatus == "loading") ||
           (history && history->historyStatus == "loading");
}

std::string cardTaskKey(std::int64_t cardId, Market market) {
    return std::to_string(cardId) + "|" + code(market);
}

std::string historyTaskKey(std::optional<std::int64_t> printingId, ChartRange range,
                           Condition condition, Market market) {
    return std::to_string(printingId.value_or(0)) + "|" + std::string(rawValue(range)) + "|" +
           std::string(rawValue(condition)) + "|" + code(market);
}

std::string actionsKey(std::optional<std::int64_t> cardId, std::optional<std::int64_t> printingId,
                       std::size_t watchEntries) {
    return std::to_string(cardId.value_or(0)) + "|" + std::to_string(printingId.value_or(0)) + "|" +
           std::to_string(watchEntries);
}

std::string setLine(const CardDetail& card) {
    std::vector<std::string> parts{card.setName};
    parts.push_back(card.printedTotal ? card.number + "/" + std::to_string(*card.printedTotal)
                                      : card.number);
    if (card.rarity) parts.push_back(*card.rarity);
    if (card.illustrator) parts.push_back("illus. " + *card.illustrator);
    std::string line;
    for (const std::string& part : parts) {
        // The separator goes in front of a part once the line has text, so an empty set name
        // leaves no leading dot.
        if (!line.empty()) line += " · ";
        line += part;
    }
    return line;
}

std::string quoteCaption(const std::optional<PriceQuote>& quote, Market market,
                         Condition condition) {
    if (!quote) return code(market) + " market";
    const std::string kind = quote->metric == "trend" ? "market trend" : "market price";
    // The condition named here is the page's, not the quote's, so a quote without a condition that
    // stands in for LP is still captioned LP; estimated() tells that case apart for the source
    // line.
    return kind + " · " + code(market) + " · " + std::string(rawValue(condition));
}

std::string emptyPriceText(Market market) {
    return "No " + code(market) + " price yet";
}

bool estimated(const std::optional<PriceQuote>& quote, Condition condition) {
    return (!quote || !quote->condition) && condition != Condition::nm;
}

std::optional<std::string> rangeLine(const Printing* printing, Market market,
                                     const std::optional<PriceQuote>& quote,
                                     std::string_view locale) {
    const std::optional<PriceQuote> low = lowQuote(printing, market);
    if (!low || !quote) return std::nullopt;
    // The lowest listing can sit above the shown price (a worn condition, a cheap finish); a
    // range still reads upwards. Amounts in two currencies have no order, so they keep theirs.
    const Money* from = &low->price;
    const Money* to = &quote->price;
    if (from->currency == to->currency && from->minor > to->minor) std::swap(from, to);
    return "range " + MoneyFormat::format(*from, false, locale) + " – " +
           MoneyFormat::format(*to, false, locale);
}

std::string quoteLabel(const PriceQuote& quote) {
    if (quote.metric == "low") return "lowest listing";
    return quote.condition.value_or("NM") + " " + quote.metric;
}

std::array<std::string, 4> tableHeadings(Market market) {
    return {code(market) + " QUOTE", "PRICE", "7 DAYS", "SOURCE"};
}

std::string tableName(Market market) {
    return "Every " + code(market) + " quote for this printing";
}

std::string alertTitle(std::size_t alerts) {
    return alerts == 0 ? "Price alert" : "Alerts · " + std::to_string(alerts);
}

std::string emptyHistoryMessage(bool pending, std::size_t chartPoints) {
    // Pending is tested first, because a history still being prepared may hold a single point, and
    // saying that history starts today would then be premature.
    if (pending) return "Fetching this card's price history. It appears here in a moment.";
    if (chartPoints == 1) return "History starts today. Tesmira records every change from now on.";
    return "No price history for this market yet.";
}

std::optional<std::string> marketNote(const PriceHistory* history, Market market) {
    if (!history || !history->market || *history->market == market) return std::nullopt;
    return "Showing " + code(*history->market) + " market data: there is no " + code(market) +
           " price history for this printing yet.";
}

std::optional<std::string> lowHighLine(const PriceHistory* history, ChartRange range,
                                       std::string_view locale) {
    if (!history || !history->low || !history->high) return std::nullopt;
    return std::string(label(range)) + " low " +
           MoneyFormat::format(*history->low, history->currency, false, locale) + " · high " +
           MoneyFormat::format(*history->high, history->currency, false, locale);
}

}  // namespace marrowby::cardpage
