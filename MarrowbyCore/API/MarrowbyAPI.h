// The card-data client as the rest of the application sees it.
//
// Every operation blocks until its answer and may be called from any thread at once; a stop
// request cancels the call. Failures are thrown: APIError as a rule, TransportError for a
// transport failure outside the offline set (cancellation among them). fetchAllSetCards runs its
// pages 2..n on up to 8 threads of its own, and a valuation call waits 0.6 s in its coalescer,
// so a thread pool that runs these calls needs at least 16 threads.
#pragma once

#include "MarrowbyCore/Accounts/SignInOptions.h"
#include "MarrowbyCore/Models/CardDetail.h"
#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Completion.h"
#include "MarrowbyCore/Models/PriceAlert.h"
#include "MarrowbyCore/Models/PriceHistory.h"
#include "MarrowbyCore/Models/Valuation.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace marrowby {

class MarrowbyAPI {
public:
    virtual ~MarrowbyAPI() = default;

    [[nodiscard]] virtual std::string baseURL() const = 0;

    virtual std::vector<Game> fetchGames(std::stop_token stop) = 0;
    virtual std::vector<CardSet> fetchSets(const std::string& game, std::stop_token stop) = 0;
    virtual SetDetail fetchSetDetail(std::int64_t id, std::stop_token stop) = 0;
    // Implementations re-export the 120-per-page overload below with `using`.
    virtual CardList fetchSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                                   const std::string& sort, Market market, std::int64_t page,
                                   std::int64_t perPage, std::stop_token stop) = 0;
    virtual CardList searchCards(const std::string& query, const std::optional<std::string>& game,
                                 Market market, std::int64_t page, std::stop_token stop) = 0;
    virtual CardDetail fetchCardDetail(std::int64_t id, Market market, std::stop_token stop) = 0;
    virtual PriceHistory fetchPriceHistory(std::int64_t printingID, ChartRange range, Market market,
                                           const std::string& condition, std::stop_token stop) = 0;
    virtual Valuation fetchValuation(const ValuationRequest& request, std::stop_token stop) = 0;
    virtual std::optional<SignInOptions> fetchSignInOptions(std::stop_token stop) = 0;
    virtual std::vector<CurrencyInfo> fetchCurrencies(std::stop_token stop) = 0;
    virtual std::vector<CardWithPrintings> fetchCards(const std::vector<std::int64_t>& ids,
                                                      Market market, std::stop_token stop) = 0;
    virtual Completion fetchCompletion(const std::vector<std::int64_t>& cardIDs, Market market,
                                       const std::optional<std::vector<std::int64_t>>& setIDs,
                                       std::stop_token stop) = 0;
    virtual std::vector<PriceAlert> fetchAlerts(std::stop_token stop) = 0;
    virtual PriceAlert createAlert(const PriceAlertInput& input, std::stop_token stop) = 0;
    virtual PriceAlert updateAlert(const std::string& id, std::optional<bool> active,
                                   std::optional<Money> threshold, std::optional<double> pct,
                                   std::optional<std::int64_t> windowDays,
                                   std::stop_token stop) = 0;
    virtual void deleteAlert(const std::string& id, std::stop_token stop) = 0;
    virtual std::vector<AlertEvent> fetchAlertEvents(const std::string& alertID,
                                                     std::stop_token stop) = 0;

    // An image or link text of the service as an absolute http(s) URL: texts beginning "http"
    // stand alone, others resolve against the base URL.
    [[nodiscard]] std::optional<std::string> resolveURL(
        const std::optional<std::string>& text) const;

    // One page of a set's cards, 120 per page.
    CardList fetchSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                           const std::string& sort, Market market, std::int64_t page,
                           std::stop_token stop);

    // Every card of a set in pages of 200, at most `maxPages` of them, pages 2..n fetched
    // together, at most 8 at a time; merged in page order without repeating a card.
    CardList fetchAllSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                              const std::string& sort, Market market, std::int64_t maxPages,
                              std::stop_token stop);

    // Cards by id, 200 ids per request, one request after another; repeated ids asked once.
    std::vector<CardWithPrintings> fetchCardsChunked(const std::vector<std::int64_t>& ids,
                                                     Market market, std::stop_token stop);
};

}  // namespace marrowby
