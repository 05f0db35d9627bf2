// The card-data client over HTTP: request building, the one request exchange (ETag cache,
// back-off, bearer token, at most one repeat) and decoding into records.
#pragma once

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/API/ServerError.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/HTTP/URL.h"
#include "MarrowbyCore/Support/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace marrowby {

class HTTPCacheStore;
class TokenSource;

// Test seams of LiveAPI; the defaults are what the application uses.
struct LiveAPISeams {
    std::shared_ptr<const Clock> clock;  // default: the system clock
    std::function<double()> jitter;      // default: Backoff::randomJitter
    std::chrono::milliseconds valuationDelay{600};
};

class LiveAPI final : public MarrowbyAPI {
public:
    using LoginWallHandler = std::function<void(const LoginWall&)>;

    using Seams = LiveAPISeams;

    // Copies share the client, the token source, the cache, the back-off deadlines and the
    // valuation coalescer. `onLoginRequired` is called on the calling thread: keep it quick and
    // thread-safe. Without a token source no Authorization is sent and a 401 is final; without a
    // cache nothing is revalidated or stored.
    LiveAPI(std::string baseURL, std::shared_ptr<HttpClient> http,
            std::shared_ptr<TokenSource> credentials = nullptr,
            std::shared_ptr<HTTPCacheStore> cache = nullptr, LoginWallHandler onLoginRequired = {},
            Seams seams = {});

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
    struct Shared;

    template <class T>
    T get(std::string_view path, const std::vector<QueryItem>& query, std::string_view typeName,
          std::stop_token stop) const;
    // A request of the operations that build their own (no cache, 60 s before the exchange).
    HttpRequest ownRequest(std::string method, std::string_view path, std::string body) const;
    // The exchange: the body to decode, fresh or cached, or a thrown failure.
    std::string send(const HttpRequest& request, bool useCache, bool isRetry, std::stop_token stop,
                     bool afterBareNotModified = false) const;

    std::shared_ptr<Shared> m_shared;
};

}  // namespace marrowby
