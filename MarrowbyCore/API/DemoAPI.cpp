#include "MarrowbyCore/API/DemoAPI.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <algorithm>
#include <set>

namespace marrowby {
namespace {

[[noreturn]] void outOfRange() {
    throw APIError::decoding("Valuation: demo amounts out of range");
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) outOfRange();
    return out;
}

std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) outOfRange();
    return out;
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) outOfRange();
    return out;
}

APIError alertsNeedAnAccount() {
    return APIError::http(501, "alerts need an account");
}

}  // namespace

DemoAPI::DemoAPI(std::string baseURL, std::shared_ptr<const DemoFixtures> fixtures)
    : m_baseURL(std::move(baseURL)), m_fixtures(std::move(fixtures)) {}

template <class T>
T DemoAPI::load(std::string_view name) const {
    const auto bytes = m_fixtures->read(name);
    if (!bytes) throw APIError::decoding("missing demo/" + std::string(name) + ".json");
    return JSON::decode<T>(*bytes);
}

std::string DemoAPI::baseURL() const {
    return m_baseURL;
}

std::vector<Game> DemoAPI::fetchGames(std::stop_token) {
    return load<std::vector<Game>>("games");
}

std::vector<CardSet> DemoAPI::fetchSets(const std::string& game, std::stop_token) {
    if (game != "pokemon") return {};
    try {
        if (auto sets = load<std::optional<std::vector<CardSet>>>("sets_pokemon")) return *sets;
    } catch (...) {
        // An unusable list falls back to the one set below.
    }
    return {load<CardSet>("set_1")};
}

SetDetail DemoAPI::fetchSetDetail(std::int64_t, std::stop_token) {
    return load<SetDetail>("set_1");
}

CardList DemoAPI::fetchSetCards(std::int64_t, const std::vector<std::string>& rarities,
                                const std::string&, Market, std::int64_t page, std::int64_t perPage,
                                std::stop_token) {
    if (page != 1) return CardList{Page{0, page, perPage}, {}};
    CardList list = load<CardList>("set_1_cards");
    if (!rarities.empty()) {
        std::erase_if(list.items, [&](const CardSummary& card) {
            const std::string code = card.rarityCode.value_or("");
            return std::find(rarities.begin(), rarities.end(), code) == rarities.end();
        });
    }
    return list;
}

CardList DemoAPI::searchCards(const std::string& query, const std::optional<std::string>&, Market,
                              std::int64_t page, std::stop_token) {
    CardList found = load<CardList>("search_charizard");
    // Every match fits on the first page.
    if (page != 1)
        return CardList{Page{static_cast<std::int64_t>(0), page, found.page.perPage}, {}};
    std::vector<CardSummary> candidates = std::move(found.items);
    found.items.clear();
    try {
        auto set = load<CardList>("set_1_cards");
        candidates.insert(candidates.end(), std::make_move_iterator(set.items.begin()),
                          std::make_move_iterator(set.items.end()));
    } catch (...) {
        // The set's cards only widen the search; without them it still answers.
    }
    const std::string needle = Unicode::lower(query);
    std::set<std::int64_t> seen;
    for (auto& card : candidates) {
        // A card in both fixtures is one card.
        if (seen.contains(card.id)) continue;
        if (Unicode::lower(card.name).find(needle) != std::string::npos || card.number == query) {
            seen.insert(card.id);
            found.items.push_back(std::move(card));
        }
    }
    // The total counts the matches, so the page never promises cards it cannot give.
    found.page.total = static_cast<std::int64_t>(found.items.size());
    found.page.page = 1;
    return found;
}

CardDetail DemoAPI::fetchCardDetail(std::int64_t, Market, std::stop_token) {
    return load<CardDetail>("card");
}

PriceHistory DemoAPI::fetchPriceHistory(std::int64_t, ChartRange, Market, const std::string&,
                                        std::stop_token) {
    return load<PriceHistory>("history");
}

Valuation DemoAPI::fetchValuation(const ValuationRequest& request, std::stop_token) {
    const auto history = load<PriceHistory>("history");
    std::int64_t quantity = 0;
    for (const auto& item : request.items) quantity = checkedAdd(quantity, item.qty);
    quantity = std::max<std::int64_t>(quantity, 1);

    Valuation valuation;
    valuation.currency = history.currency;
    valuation.range = request.range;
    valuation.mode = request.mode;
    for (const auto& point : history.points) {
        if (point.value)
            valuation.points.push_back({point.day, checkedMul(*point.value, quantity), 0});
    }
    const auto& points = valuation.points;
    const std::int64_t current = points.empty() ? 0 : points.back().value;
    if (points.size() >= 2)
        valuation.change1d = checkedSub(current, points[points.size() - 2].value);
    if (points.size() >= 31)
        valuation.change30d = checkedSub(current, points[points.size() - 31].value);
    valuation.current = Money{current, history.currency};
    valuation.costBasis = Money{0, history.currency};
    valuation.pricedItems = static_cast<std::int64_t>(request.items.size());
    valuation.unpricedItems = 0;
    valuation.backfilledItems = 0;
    for (const auto& item : request.items) {
        valuation.items.push_back({item.id, valuation.current, std::string("cardmarket"),
                                   Market::eu, false, false, "aggregate"});
    }
    return valuation;
}

std::optional<SignInOptions> DemoAPI::fetchSignInOptions(std::stop_token) {
    return std::nullopt;
}

std::vector<CurrencyInfo> DemoAPI::fetchCurrencies(std::stop_token) {
    // The demo list has its own minor units; it never feeds money formatting.
    std::vector<CurrencyInfo> list;
    list.reserve(Currencies::all().size());
    for (const auto& code : Currencies::all()) {
        const bool whole = code == "JPY" || code == "KRW" || code == "ISK";
        list.push_back({code, whole ? 0 : 2, std::nullopt});
    }
    return list;
}

std::vector<CardWithPrintings> DemoAPI::fetchCards(const std::vector<std::int64_t>&, Market,
                                                   std::stop_token) {
    return {};
}

Completion DemoAPI::fetchCompletion(const std::vector<std::int64_t>&, Market market,
                                    const std::optional<std::vector<std::int64_t>>&,
                                    std::stop_token) {
    return Completion{std::string(defaultCurrency(market)), {}};
}

std::vector<PriceAlert> DemoAPI::fetchAlerts(std::stop_token) {
    return {};
}

PriceAlert DemoAPI::createAlert(const PriceAlertInput&, std::stop_token) {
    throw alertsNeedAnAccount();
}

PriceAlert DemoAPI::updateAlert(const std::string&, std::optional<bool>, std::optional<Money>,
                                std::optional<double>, std::optional<std::int64_t>,
                                std::stop_token) {
    throw alertsNeedAnAccount();
}

void DemoAPI::deleteAlert(const std::string&, std::stop_token) {}

std::vector<AlertEvent> DemoAPI::fetchAlertEvents(const std::string&, std::stop_token) {
    return {};
}

bool useDemoClient(std::span<const std::string_view> arguments, std::string_view baseURL) {
    return baseURL.empty() ||
           std::find(arguments.begin(), arguments.end(), "--demo") != arguments.end();
}

}  // namespace marrowby
