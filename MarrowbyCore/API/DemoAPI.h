// The card-data client without a service: answers from demo fixtures and fixed values.
#pragma once

#include "MarrowbyCore/API/DemoFixtures.h"
#include "MarrowbyCore/API/MarrowbyAPI.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace marrowby {

class DemoAPI final : public MarrowbyAPI {
public:
    explicit DemoAPI(std::string baseURL,
                     std::shared_ptr<const DemoFixtures> fixtures = DemoFixtures::embedded());

    // The base URL a demo client uses when the build names no service.
    static constexpr std::string_view placeholderBaseURL = "https://demo.invalid/";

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
    // Reads one fixture as `T`: APIError::decoding("missing demo/<name>.json") when there is
    // none; a read or decoding failure is thrown unchanged.
    template <class T>
    T load(std::string_view name) const;

    std::string m_baseURL;
    std::shared_ptr<const DemoFixtures> m_fixtures;
};

// The demo client runs when the program is started with "--demo" or the build names no service.
bool useDemoClient(std::span<const std::string_view> arguments, std::string_view baseURL);

}  // namespace marrowby
