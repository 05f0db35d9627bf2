// The card page's rules over plain values: which printing and quote it shows, the order of the
// quote table, the marketplace link, the keys of its loads and the texts of its sections.
#pragma once

#include "MarrowbyCore/Models/CardDetail.h"
#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyCore/Models/PriceHistory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby::cardpage {

// The printing with `printingId`; the card's default printing when the id is absent or names no
// printing of the card; null without printings.
[[nodiscard]] const Printing* selectedPrinting(const CardDetail& card,
                                               std::optional<std::int64_t> printingId);

// The id a load keeps: the current one while the new card still has it, else its default.
[[nodiscard]] std::optional<std::int64_t> printingAfterLoad(const CardDetail& card,
                                                            std::optional<std::int64_t> printingId);

// The quote shown: the market's "raw" quotes with the metric "market" or "trend", in order; the
// first of the page's condition, else the first without a condition, else the first "NM".
[[nodiscard]] std::optional<PriceQuote> currentQuote(const Printing* printing, Market market,
                                                     Condition condition);

// Where a condition code sorts: NM (or none) first … DMG, then any other code.
[[nodiscard]] int conditionRank(const std::optional<std::string>& condition);

// The quote table's rows: the market's raw quotes, "low" after the rest, then by condition; a
// stable order otherwise.
[[nodiscard]] std::vector<PriceQuote> rawQuotes(const Printing* printing, Market market);

// The range line's low end: the first quote of the market with the metric "low", any kind or
// condition.
[[nodiscard]] std::optional<PriceQuote> lowQuote(const Printing* printing, Market market);

// A link text to an address; none when it does not resolve (the API client's resolveURL).
using Resolver = std::function<std::optional<std::string>(const std::optional<std::string>&)>;

// "cardmarket" for the EU market, "tcgplayer" for the others.
[[nodiscard]] std::string_view buyLinkKey(Market market);
// The market's link, or "ebay" only when the card has no entry at the market's key; an entry
// that does not resolve gives no link and no fallback.
[[nodiscard]] std::optional<std::string> buyURL(const CardDetail& card, Market market,
                                                const Resolver& resolve);

// The service is still preparing the printing's history.
[[nodiscard]] bool historyPending(const CardDetail* card, const PriceHistory* history);

// "1234|EU".
[[nodiscard]] std::string cardTaskKey(std::int64_t cardId, Market market);
// "987|3m|NM|US"; printing 0 without one.
[[nodiscard]] std::string historyTaskKey(std::optional<std::int64_t> printingId, ChartRange range,
                                         Condition condition, Market market);
// "card|printing|watch entries", zeros without a card or printing.
[[nodiscard]] std::string actionsKey(std::optional<std::int64_t> cardId,
                                     std::optional<std::int64_t> printingId,
                                     std::size_t watchEntries);

// ---- Texts ----

// "setName · number/printedTotal · rarity · illus. name" of the parts present.
[[nodiscard]] std::string setLine(const CardDetail& card);
// "market trend · EU · LP", "market price · US · NM", or "JP market" without a quote.
[[nodiscard]] std::string quoteCaption(const std::optional<PriceQuote>& quote, Market market,
                                       Condition condition);
// "No EU price yet".
[[nodiscard]] std::string emptyPriceText(Market market);
// Whether the source line says "Estimated from Near Mint".
[[nodiscard]] bool estimated(const std::optional<PriceQuote>& quote, Condition condition);
// "range $1.00 – $2.00" between the low quote and the current one, the lower amount first; none
// without a low quote or a current quote.
[[nodiscard]] std::optional<std::string> rangeLine(const Printing* printing, Market market,
                                                   const std::optional<PriceQuote>& quote,
                                                   std::string_view locale);
// A table row's first cell: "lowest listing", or "LP market" ("NM" for no condition).
[[nodiscard]] std::string quoteLabel(const PriceQuote& quote);
// The table's upper-cased headings.
[[nodiscard]] std::array<std::string, 4> tableHeadings(Market market);
// "Every EU quote for this printing".
[[nodiscard]] std::string tableName(Market market);
// "Price alert" without alerts, else "Alerts · n".
[[nodiscard]] std::string alertTitle(std::size_t alerts);

// The chart area's message when no chart is drawn.
[[nodiscard]] std::string emptyHistoryMessage(bool pending, std::size_t chartPoints);
// The note for a history of another market; none otherwise.
[[nodiscard]] std::optional<std::string> marketNote(const PriceHistory* history, Market market);
// "1Y low $12.50 · high $40.00", only with both ends.
[[nodiscard]] std::optional<std::string> lowHighLine(const PriceHistory* history, ChartRange range,
                                                     std::string_view locale);

}  // namespace marrowby::cardpage
