#include "MarrowbyCore/API/LiveAPI.h"

#include "MarrowbyCore/API/Backoff.h"
#include "MarrowbyCore/API/Coalescer.h"
#include "MarrowbyCore/API/HTTPCacheStore.h"
#include "MarrowbyCore/API/TokenSource.h"
#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <cmath>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

// The private answer wrappers and request bodies of the service.
template <class T>
struct Items {
    std::vector<T> items;
    static constexpr auto fields() { return std::tuple{field("items", &Items::items)}; }
};

struct CompletionBody {
    std::vector<std::int64_t> cardIds;
    Market market = Market::us;
    std::optional<std::vector<std::int64_t>> setIds;
    static constexpr auto fields() {
        return std::tuple{field("cardIds", &CompletionBody::cardIds),
                          field("market", &CompletionBody::market),
                          field("setIds", &CompletionBody::setIds)};
    }
};

struct AlertUpdate {
    std::optional<bool> active;
    std::optional<Money> threshold;
    std::optional<double> pct;
    std::optional<std::int64_t> windowDays;
    static constexpr auto fields() {
        return std::tuple{
            field("active", &AlertUpdate::active), field("threshold", &AlertUpdate::threshold),
            field("pct", &AlertUpdate::pct), field("windowDays", &AlertUpdate::windowDays)};
    }
};

// Only the exchange's own loops need these outside the generic instantiations.
template <class T>
T decodeBody(std::string_view typeName, std::string_view body) {
    try {
        return JSON::detail::decodeValue<T>(JSON::detail::parse(body), nullptr);
    } catch (const DecodeError& error) {
        throw APIError::decoding(std::string(typeName) + ": " + error.description());
    }
}

template <class T>
std::string encodeBody(const T& body) {
    return JSON::detail::dump(JSON::detail::encodeValue(body, nullptr));
}

std::string decimal(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

struct LiveAPI::Shared {
    std::string baseURL;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<TokenSource> credentials;
    std::shared_ptr<HTTPCacheStore> cache;
    LoginWallHandler onLoginRequired;
    std::shared_ptr<const Clock> clock;
    std::function<double()> jitter;
    Backoff backoff;
    Coalescer<Valuation> valuations;

    Shared(std::string baseURL, std::shared_ptr<HttpClient> http,
           std::shared_ptr<TokenSource> credentials, std::shared_ptr<HTTPCacheStore> cache,
           LoginWallHandler onLoginRequired, Seams seams)
        : baseURL(std::move(baseURL)),
          http(std::move(http)),
          credentials(std::move(credentials)),
          cache(std::move(cache)),
          onLoginRequired(std::move(onLoginRequired)),
          clock(seams.clock ? seams.clock : Clock::system()),
          jitter(seams.jitter ? std::move(seams.jitter)
                              : std::function<double()>(Backoff::randomJitter)),
          backoff(clock),
          valuations(seams.valuationDelay) {}
};

LiveAPI::LiveAPI(std::string baseURL, std::shared_ptr<HttpClient> http,
                 std::shared_ptr<TokenSource> credentials, std::shared_ptr<HTTPCacheStore> cache,
                 LoginWallHandler onLoginRequired, Seams seams)
    : m_shared(std::make_shared<Shared>(std::move(baseURL), std::move(http), std::move(credentials),
                                        std::move(cache), std::move(onLoginRequired),
                                        std::move(seams))) {}

std::string LiveAPI::baseURL() const {
    return m_shared->baseURL;
}

std::string LiveAPI::send(const HttpRequest& original, bool useCache, bool isRetry,
                          std::stop_token stop, bool afterBareNotModified) const {
    const Shared& s = *m_shared;
    HttpRequest request = original;
    request.setHeader("Accept", "application/json");
    request.timeout = 20s;

    const std::string& key = original.url;
    std::optional<CachedResponse> cached;
    if (useCache && s.cache) {
        cached = s.cache->cachedResponse(key);
        if (cached) request.setHeader("If-None-Match", cached->etag);
    }

    const std::string bucket(Backoff::bucket(URLs::path(request.url)));
    if (const double remaining = m_shared->backoff.remaining(bucket); remaining > 0) {
        if (cached) return cached->body;
        throw APIError::rateLimited(
            static_cast<std::int64_t>(std::min(std::ceil(remaining), 9.2e18)));
    }

    std::optional<std::string> token;
    if (s.credentials) {
        try {
            token = s.credentials->bearerToken(stop);
        } catch (const TransportError& error) {
            if (error.kind() == TransportError::Kind::cancelled) throw;
            if (cached) return cached->body;
            throw APIError::offline();
        } catch (const APIError&) {
            if (cached) return cached->body;
            throw;
        } catch (...) {
            if (cached) return cached->body;
            throw APIError::offline();
        }
        request.setHeader("Authorization", "Bearer " + *token);
    }

    HttpResponse response;
    try {
        response = s.http->send(request, stop);
    } catch (const TransportError& error) {
        if (error.kind() != TransportError::Kind::offline) throw;
        if (cached) return cached->body;
        throw APIError::offline();
    }

    const int status = response.status;
    if (status == 304) {
        if (cached) return cached->body;
        // Asked without If-None-Match and still "not modified": once more, then give up.
        if (afterBareNotModified) throw APIError::http(status, Unicode::repair(response.body));
        return send(original, false, isRetry, stop, true);
    }
    if (status >= 200 && status <= 299) {
        if (useCache && s.cache) {
            // Stored before decoding: a body that fails to decode stays cached.
            if (const auto etag = response.header("ETag")) {
                s.cache->storeResponse(key, *etag, response.body);
            }
        }
        return std::move(response.body);
    }
    if (status == 401 && s.credentials && !isRetry) {
        if (token) s.credentials->invalidate(*token);
        return send(original, useCache, true, stop);
    }
    if (status == 403) {
        if (const auto error = ServerError::decode(response.body);
            error && error->error == "login_required") {
            const LoginWall wall(*error);
            if (s.onLoginRequired) s.onLoginRequired(wall);
            if (cached) return cached->body;
            throw APIError::loginRequired(wall);
        }
    }
    if (status == 429) {
        const auto seconds =
            *APIError::fromAnswer(status, response.body, &response).rateLimitSeconds();
        // The wake-up is the deadline the bucket stored, not a second conversion of the delay
        // that could land a nanosecond before it and find the bucket still closed.
        const auto penalty =
            m_shared->backoff.penalize(bucket, static_cast<double>(seconds), s.jitter());
        if (cached) return cached->body;
        if (seconds < 4 && !isRetry) {
            if (!s.clock->sleepUntil(penalty.deadline, stop)) {
                throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
            }
            return send(original, useCache, true, stop);
        }
        throw APIError::rateLimited(seconds);
    }
    throw APIError::http(status, Unicode::repair(response.body));
}

template <class T>
T LiveAPI::get(std::string_view path, const std::vector<QueryItem>& query,
               std::string_view typeName, std::stop_token stop) const {
    HttpRequest request;
    request.url = URLs::withQuery(URLs::appendPath(m_shared->baseURL, path), query);
    request.timeout = 60s;
    return decodeBody<T>(typeName, send(request, true, false, std::move(stop)));
}

HttpRequest LiveAPI::ownRequest(std::string method, std::string_view path, std::string body) const {
    HttpRequest request;
    request.method = std::move(method);
    request.url = URLs::appendPath(m_shared->baseURL, path);
    request.timeout = 60s;
    if (request.method == "POST" || request.method == "PATCH") {
        request.setHeader("Content-Type", "application/json");
        request.body = std::move(body);
    }
    return request;
}

std::vector<Game> LiveAPI::fetchGames(std::stop_token stop) {
    return get<std::vector<Game>>("v1/games", {}, "Array<Game>", std::move(stop));
}

std::vector<CardSet> LiveAPI::fetchSets(const std::string& game, std::stop_token stop) {
    return get<std::vector<CardSet>>("v1/games/" + URLs::encodeSegment(game) + "/sets", {},
                                     "Array<CardSet>", std::move(stop));
}

SetDetail LiveAPI::fetchSetDetail(std::int64_t id, std::stop_token stop) {
    return get<SetDetail>("v1/sets/" + decimal(id), {}, "SetDetail", std::move(stop));
}

CardList LiveAPI::fetchSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                                const std::string& sort, Market market, std::int64_t page,
                                std::int64_t perPage, std::stop_token stop) {
    std::vector<QueryItem> query{{"sort", sort},
                                 {"market", std::string(rawValue(market))},
                                 {"page", decimal(page)},
                                 {"per_page", decimal(perPage)}};
    for (const auto& rarity : rarities) query.push_back({"rarity", rarity});
    return get<CardList>("v1/sets/" + decimal(setID) + "/cards", query, "CardList",
                         std::move(stop));
}

CardList LiveAPI::searchCards(const std::string& queryText, const std::optional<std::string>& game,
                              Market market, std::int64_t page, std::stop_token stop) {
    std::vector<QueryItem> query{{"q", queryText},
                                 {"market", std::string(rawValue(market))},
                                 {"page", decimal(page)},
                                 {"per_page", "40"}};
    if (game) query.push_back({"game", *game});
    return get<CardList>("v1/search", query, "CardList", std::move(stop));
}

CardDetail LiveAPI::fetchCardDetail(std::int64_t id, Market market, std::stop_token stop) {
    return get<CardDetail>("v1/cards/" + decimal(id), {{"market", std::string(rawValue(market))}},
                           "CardDetail", std::move(stop));
}

PriceHistory LiveAPI::fetchPriceHistory(std::int64_t printingID, ChartRange range, Market market,
                                        const std::string& condition, std::stop_token stop) {
    return get<PriceHistory>("v1/printings/" + decimal(printingID) + "/history",
                             {{"range", std::string(rawValue(range))},
                              {"market", std::string(rawValue(market))},
                              {"condition", condition}},
                             "PriceHistory", std::move(stop));
}

std::vector<CurrencyInfo> LiveAPI::fetchCurrencies(std::stop_token stop) {
    return get<std::vector<CurrencyInfo>>("v1/currencies", {}, "Array<CurrencyInfo>",
                                          std::move(stop));
}

std::vector<CardWithPrintings> LiveAPI::fetchCards(const std::vector<std::int64_t>& ids,
                                                   Market market, std::stop_token stop) {
    if (ids.empty()) return {};
    std::string joined;
    for (const auto id : ids) {
        if (!joined.empty()) joined += ',';
        joined += decimal(id);
    }
    return get<Items<CardWithPrintings>>(
               "v1/cards", {{"ids", joined}, {"market", std::string(rawValue(market))}}, "Batch",
               std::move(stop))
        .items;
}

Valuation LiveAPI::fetchValuation(const ValuationRequest& valuationRequest, std::stop_token stop) {
    // Encoded first: a request that cannot be written fails before the coalescer counts it.
    HttpRequest request = ownRequest("POST", "v1/valuation", JSON::encode(valuationRequest));
    LiveAPI client = *this;
    return m_shared->valuations.run(
        [client, request = std::move(request)](std::stop_token jobStop) {
            return decodeBody<Valuation>("Valuation",
                                         client.send(request, false, false, std::move(jobStop)));
        },
        std::move(stop));
}

std::optional<SignInOptions> LiveAPI::fetchSignInOptions(std::stop_token stop) {
    HttpRequest request;
    request.url = URLs::appendPath(m_shared->baseURL, "v1/auth/providers");
    request.timeout = 60s;
    request.setHeader("Accept", "application/json");
    const HttpResponse response = m_shared->http->send(request, std::move(stop));
    if (response.status != 200) return std::nullopt;
    try {
        return JSON::decode<SignInOptions>(response.body);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

Completion LiveAPI::fetchCompletion(const std::vector<std::int64_t>& cardIDs, Market market,
                                    const std::optional<std::vector<std::int64_t>>& setIDs,
                                    std::stop_token stop) {
    const HttpRequest request =
        ownRequest("POST", "v1/completion", encodeBody(CompletionBody{cardIDs, market, setIDs}));
    return decodeBody<Completion>("Completion", send(request, false, false, std::move(stop)));
}

std::vector<PriceAlert> LiveAPI::fetchAlerts(std::stop_token stop) {
    const HttpRequest request = ownRequest("GET", "v1/me/alerts", {});
    return decodeBody<Items<PriceAlert>>("List", send(request, false, false, std::move(stop)))
        .items;
}

PriceAlert LiveAPI::createAlert(const PriceAlertInput& input, std::stop_token stop) {
    // The input's own coding writes exactly the create body: given keys only, sorted.
    const HttpRequest request = ownRequest("POST", "v1/me/alerts", JSON::encode(input));
    return decodeBody<PriceAlert>("PriceAlert", send(request, false, false, std::move(stop)));
}

PriceAlert LiveAPI::updateAlert(const std::string& id, std::optional<bool> active,
                                std::optional<Money> threshold, std::optional<double> pct,
                                std::optional<std::int64_t> windowDays, std::stop_token stop) {
    const HttpRequest request =
        ownRequest("PATCH", "v1/me/alerts/" + URLs::encodeSegment(id),
                   encodeBody(AlertUpdate{active, std::move(threshold), pct, windowDays}));
    return decodeBody<PriceAlert>("PriceAlert", send(request, false, false, std::move(stop)));
}

void LiveAPI::deleteAlert(const std::string& id, std::stop_token stop) {
    send(ownRequest("DELETE", "v1/me/alerts/" + URLs::encodeSegment(id), {}), false, false,
         std::move(stop));
}

std::vector<AlertEvent> LiveAPI::fetchAlertEvents(const std::string& alertID,
                                                  std::stop_token stop) {
    const HttpRequest request =
        ownRequest("GET", "v1/me/alerts/" + URLs::encodeSegment(alertID) + "/events", {});
    return decodeBody<Items<AlertEvent>>("List", send(request, false, false, std::move(stop)))
        .items;
}

}  // namespace marrowby
