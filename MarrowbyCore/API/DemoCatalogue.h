// The card-data client of "--demo": an invented catalogue of several games that answers every
// catalogue, price and valuation operation as the service would, without any network. Account,
// alert and currency answers are the fixture client's.
//
// The catalogue is built once in the constructor from fixed seeds, so a card id names the same
// card in every run; prices are fixed, and price series end today (by the given clock) at them.
// Every operation computes its answer at once on the calling thread; the client holds no mutable
// state, so any number of threads may call it together.
#pragma once

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Support/Clock.h"

#include <future>
#include <memory>
#include <string>

namespace marrowby {

namespace demo {
class Catalogue;
struct CardInfo;
}  // namespace demo

class DemoCatalogue final : public MarrowbyAPI {
public:
    explicit DemoCatalogue(std::string baseURL,
                           std::shared_ptr<const Clock> clock = Clock::system());
    ~DemoCatalogue() override;

    // Search results come in pages of this many.
    static constexpr std::int64_t searchPageSize = 40;

    using MarrowbyAPI::fetchSetCards;

    [[nodiscard]] std::string baseURL() const override;
    std::vector<Game> fetchGames(std::stop_token stop) override;
    std::vector<CardSet> fetchSets(const std::string& game, std::stop_token stop) override;
    SetDetail fetchSetDetail(std::int64_t id, std::stop_token stop) override;
    CardList fetchSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                           const std::string& sort, Market market, std::int64_t page,
                           std::int64_t perPage, std::stop_token stop) override;
    CardList searchCards(const std::string& query, const std::optional<std::string>& game,
                         Market market, std::int64_t page, std::stop_token stop) override;
    CardDetail fetchCardDetail(std::int64_t id, Market market, std::stop_token stop) override;
    PriceHistory fetchPriceHistory(std::int64_t printingID, ChartRange range, Market market,
                                   const std::string& condition, std::stop_token stop) override;
    Valuation fetchValuation(const ValuationRequest& request, std::stop_token stop) override;
    std::optional<SignInOptions> fetchSignInOptions(std::stop_token stop) override;
    std::vector<CurrencyInfo> fetchCurrencies(std::stop_token stop) override;
    std::vector<CardWithPrintings> fetchCards(const std::vector<std::int64_t>& ids, Market market,
                                              std::stop_token stop) override;
    Completion fetchCompletion(const std::vector<std::int64_t>& cardIDs, Market market,
                               const std::optional<std::vector<std::int64_t>>& setIDs,
                               std::stop_token stop) override;
    std::vector<PriceAlert> fetchAlerts(std::stop_token stop) override;
    PriceAlert createAlert(const PriceAlertInput& input, std::stop_token stop) override;
    PriceAlert updateAlert(const std::string& id, std::optional<bool> active,
                           std::optional<Money> threshold, std::optional<double> pct,
                           std::optional<std::int64_t> windowDays, std::stop_token stop) override;
    void deleteAlert(const std::string& id, std::stop_token stop) override;
    std::vector<AlertEvent> fetchAlertEvents(const std::string& alertID,
                                             std::stop_token stop) override;

private:
    // Today's UTC day, in days since 1970-01-01.
    [[nodiscard]] std::int64_t today() const;
    [[nodiscard]] CardSummary summary(const demo::CardInfo& card, Market market,
                                      std::int64_t today) const;
    // One page of cards in the given order, as summaries.
    [[nodiscard]] CardList pageOf(const std::vector<const demo::CardInfo*>& cards, Market market,
                                  std::int64_t page, std::int64_t perPage) const;

    // The catalogue, waiting for its build on first use.
    [[nodiscard]] const demo::Catalogue& catalogue() const;

    DemoAPI m_fixed;
    std::shared_ptr<const Clock> m_clock;
    // Built on a thread of its own from construction on: every call runs off the GUI thread,
    // and the first window need not wait for it.
    std::shared_future<std::shared_ptr<const demo::Catalogue>> m_catalogue;
};

}  // namespace marrowby
