#include "MarrowbyCore/API/DemoCatalogue.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/DemoCatalogueData.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

namespace marrowby {

using demo::CardInfo;
using demo::Catalogue;
using demo::SetInfo;

namespace {

constexpr std::int64_t kMaxPerPage = 200;
// The "all" range reaches back at most this far.
constexpr std::int64_t kLongestHistory = 3650;
constexpr std::size_t kMaxOtherPrintings = 12;
constexpr std::array<Market, 3> kMarkets{Market::us, Market::eu, Market::jp};
constexpr std::string_view kIllustrators[] = {"Demo Studio", "Ilse Varn",     "Tomo Kessler",
                                              "R. Aldane",   "Mika Oduya",    "Piet Harrow",
                                              "Sana Birch",  "Studio Lantern"};

// How far back a chart range reaches.
std::int64_t daysIn(ChartRange range) {
    switch (range) {
        case ChartRange::m1:
            return 30;
        case ChartRange::m3:
            return 90;
        case ChartRange::m6:
            return 180;
        case ChartRange::y1:
            return 365;
        case ChartRange::all:
            break;
    }
    return kLongestHistory;
}

APIError notFound() {
    return APIError::http(404, R"({"error":"not_found"})");
}

std::string dayText(std::int64_t day) {
    return dayString(Date(std::chrono::sys_days(std::chrono::days(day))));
}

std::string currencyOf(Market market) {
    return std::string(defaultCurrency(market));
}

// The series a quote belongs to: one per printing, market and price line.
std::int64_t seriesId(std::int64_t printingId, Market market, std::int64_t line) {
    return printingId * 100 + static_cast<std::int64_t>(market) * 30 + line;
}

std::uint64_t gradedSalt(Grader grader, double grade) {
    return 1 + static_cast<std::uint64_t>(grader) * 64 + static_cast<std::uint64_t>(grade * 2);
}

// The change of a price over `days`, from its series; absent while the card is younger.
std::optional<std::int64_t> change(const CardInfo& card, const SetInfo& set, std::size_t printing,
                                   Market market, std::int64_t price, std::int64_t days,
                                   std::int64_t today, std::uint64_t salt = 0) {
    if (today - set.releaseDay < days) return std::nullopt;
    const auto levels =
        demo::levels(card, printing, market, static_cast<std::size_t>(days) + 1, salt);
    return price - demo::atLevel(price, levels.back());
}

std::string image(const CardInfo& card) {
    // Not an http link: the views show their "no scan" face and never fetch anything.
    return "demo:cards/" + std::to_string(card.id) + "?s=invented";
}

// A card's summary-shaped base: the fields every card record starts with.
void fillBase(CardBase& base, const Catalogue& catalogue, const CardInfo& card) {
    const SetInfo& set = catalogue.setOf(card);
    const demo::Rarity& rarity = catalogue.rarityOf(card);
    base.id = card.id;
    base.game = set.set.game;
    base.setId = set.set.id;
    base.setCode = set.set.code;
    base.setName = set.set.name;
    base.number = std::to_string(card.number);
    base.name = card.name;
    base.subtitle = card.subtitle;
    base.rarity = std::string(rarity.name);
    base.rarityCode = std::string(rarity.code);
    base.image = image(card);
}

std::vector<std::string> words(const std::string& query) {
    std::vector<std::string> out;
    const std::string lowered = Unicode::lower(query);
    std::size_t start = 0;
    while (start < lowered.size()) {
        const std::size_t end = lowered.find_first_of(" \t\r\n", start);
        const std::size_t stop = end == std::string::npos ? lowered.size() : end;
        if (stop > start) {
            std::string word = lowered.substr(start, stop - start);
            // "24 / 180" is the printed number "24/180".
            if (!out.empty() && (out.back().ends_with('/') || word.starts_with('/')))
                out.back() += word;
            else
                out.push_back(std::move(word));
        }
        start = stop + 1;
    }
    return out;
}

// Decimal digits alone, leading zeros ignored: a card's number is printed "024" as well as "24".
std::optional<std::int64_t> digitsValue(std::string_view text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// A search word and the card number it may name: "24", a set code and number ("op05-119") or
// a number and its set's printed total ("199/165").
struct Term {
    std::string text;
    std::optional<std::int64_t> number;
    std::string code;                          // with `number`: the set's code
    std::optional<std::int64_t> printedTotal;  // with `number`: the set's printed total
};

Term termOf(std::string word) {
    Term term{std::move(word), std::nullopt, {}, std::nullopt};
    const std::string_view text = term.text;
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const auto number = digitsValue(text.substr(0, slash));
        const auto total = digitsValue(text.substr(slash + 1));
        if (number && total) {
            term.number = number;
            term.printedTotal = total;
        }
    } else if (const std::size_t dash = text.rfind('-');
               dash != std::string_view::npos && dash > 0) {
        term.number = digitsValue(text.substr(dash + 1));
        if (term.number) term.code = text.substr(0, dash);
    } else {
        term.number = digitsValue(text);
    }
    return term;
}

bool namesByNumberOrSet(const Term& term, const CardInfo& card, const SetInfo& set) {
    if (term.text == set.lowerCode || set.lowerName.find(term.text) != std::string::npos)
        return true;
    if (term.number != card.number) return false;
    if (term.printedTotal) return set.set.printedTotal == term.printedTotal;
    return term.code.empty() || term.code == set.lowerCode;
}

// How well a card answers a search: 0 the whole name, 1 the name's start, 2 within the name,
// 3 through its number or set; absent when some word matches nothing.
std::optional<int> searchRank(const CardInfo& card, const SetInfo& set,
                              const std::vector<Term>& terms, const std::string& whole) {
    bool nameOnly = true;
    for (const Term& term : terms) {
        if (card.lowerName.find(term.text) != std::string::npos) continue;
        nameOnly = false;
        if (!namesByNumberOrSet(term, card, set)) return std::nullopt;
    }
    if (!nameOnly) return 3;
    // The name alone, before any subtitle.
    if (card.lowerName.starts_with(whole) &&
        (card.lowerName.size() == whole.size() || card.lowerName[whole.size()] == ' '))
        return 0;
    if (card.lowerName.starts_with(terms.front().text)) return 1;
    return 2;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

[[noreturn]] void outOfRange() {
    throw APIError::decoding("Valuation: demo amounts out of range");
}

std::int64_t narrow(__int128 value) {
    if (value > std::numeric_limits<std::int64_t>::max() ||
        value < std::numeric_limits<std::int64_t>::min())
        outOfRange();
    return static_cast<std::int64_t>(value);
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
}

}  // namespace

DemoCatalogue::DemoCatalogue(std::string baseURL, std::shared_ptr<const Clock> clock)
    : m_fixed(std::move(baseURL)),
      m_clock(clock ? std::move(clock) : Clock::system()),
      m_catalogue(std::async(std::launch::async, [] {
                      return std::make_shared<const Catalogue>(Catalogue::build());
                  }).share()) {}

DemoCatalogue::~DemoCatalogue() = default;

const Catalogue& DemoCatalogue::catalogue() const {
    return *m_catalogue.get();
}

std::int64_t DemoCatalogue::today() const {
    return std::chrono::floor<std::chrono::days>(m_clock->wallNow()).time_since_epoch().count();
}

CardSummary DemoCatalogue::summary(const CardInfo& card, Market market, std::int64_t today) const {
    CardSummary summary;
    fillBase(summary, catalogue(), card);
    if (const auto price = demo::nearMint(catalogue(), card, 0, market)) {
        summary.marketPrice = Money{*price, currencyOf(market)};
        summary.change7d = change(card, catalogue().setOf(card), 0, market, *price, 7, today);
        summary.priceMarket = market;
        summary.priceNote = std::string(demo::metric(market));
    }
    summary.printingId = Catalogue::printingId(card, 0);
    return summary;
}

CardList DemoCatalogue::pageOf(const std::vector<const CardInfo*>& cards, Market market,
                               std::int64_t page, std::int64_t perPage) const {
    const auto total = static_cast<std::int64_t>(cards.size());
    CardList list{Page{total, page, perPage}, {}};
    const std::int64_t day = today();
    for (std::int64_t i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) {
        list.items.push_back(summary(*cards[static_cast<std::size_t>(i)], market, day));
    }
    return list;
}

std::string DemoCatalogue::baseURL() const {
    return m_fixed.baseURL();
}

// MARK: Catalogue

std::vector<Game> DemoCatalogue::fetchGames(std::stop_token) {
    std::vector<Game> games;
    for (const demo::GameInfo& game : catalogue().games()) games.push_back(game.game);
    return games;
}

std::vector<CardSet> DemoCatalogue::fetchSets(const std::string& game, std::stop_token) {
    std::vector<const SetInfo*> found;
    for (const SetInfo& set : catalogue().sets()) {
        if (set.set.game == game) found.push_back(&set);
    }
    // Newest first, as the service lists them.
    std::stable_sort(found.begin(), found.end(), [](const SetInfo* a, const SetInfo* b) {
        return a->releaseDay > b->releaseDay;
    });
    std::vector<CardSet> sets;
    sets.reserve(found.size());
    for (const SetInfo* set : found) sets.push_back(set->set);
    return sets;
}

SetDetail DemoCatalogue::fetchSetDetail(std::int64_t id, std::stop_token) {
    const SetInfo* set = catalogue().set(id);
    if (!set) throw notFound();
    SetDetail detail;
    static_cast<CardSetFields&>(detail) = set->set;
    detail.rarities = set->rarities;
    return detail;
}

CardList DemoCatalogue::fetchSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                                      const std::string& sort, Market market, std::int64_t page,
                                      std::int64_t perPage, std::stop_token) {
    const SetInfo* set = catalogue().set(setID);
    if (!set) throw notFound();
    page = std::max<std::int64_t>(page, 1);
    perPage = std::clamp<std::int64_t>(perPage, 1, kMaxPerPage);
    const auto& cards = catalogue().cards();
    const auto count = static_cast<std::size_t>(set->set.cards);

    struct Entry {
        const CardInfo* card;
        std::int64_t price;  // -1 without one
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t i = set->firstCard; i < set->firstCard + count; ++i) {
        const CardInfo& card = cards[i];
        const std::string_view code = catalogue().rarityOf(card).code;
        if (!rarities.empty() &&
            std::find(rarities.begin(), rarities.end(), code) == rarities.end())
            continue;
        entries.push_back({&card, demo::nearMint(catalogue(), card, 0, market).value_or(-1)});
    }
    const auto byNumber = [](const Entry& a, const Entry& b) {
        return a.card->number < b.card->number;
    };
    if (sort == "price") {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.price > b.price; });
    } else if (sort == "rarity") {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            return catalogue().rarityOf(*a.card).rank > catalogue().rarityOf(*b.card).rank;
        });
    } else if (sort == "name") {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.card->lowerName < b.card->lowerName;
        });
    } else {
        std::stable_sort(entries.begin(), entries.end(), byNumber);
    }

    std::vector<const CardInfo*> ordered;
    ordered.reserve(entries.size());
    for (const Entry& entry : entries) ordered.push_back(entry.card);
    return pageOf(ordered, market, page, perPage);
}

CardList DemoCatalogue::searchCards(const std::string& query,
                                    const std::optional<std::string>& game, Market market,
                                    std::int64_t page, std::stop_token) {
    page = std::max<std::int64_t>(page, 1);
    std::vector<std::string> split = words(query);
    if (split.empty()) return CardList{Page{0, page, searchPageSize}, {}};
    const std::string whole = joined(split);
    std::vector<Term> terms;
    terms.reserve(split.size());
    for (std::string& word : split) terms.push_back(termOf(std::move(word)));
    struct Hit {
        int rank;
        const CardInfo* card;
    };
    std::vector<Hit> hits;
    for (const CardInfo& card : catalogue().cards()) {
        const SetInfo& set = catalogue().setOf(card);
        if (game && set.set.game != *game) continue;
        if (const auto rank = searchRank(card, set, terms, whole)) hits.push_back({*rank, &card});
    }
    // Best matches first, then the newest sets, then the set's own order.
    std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
        const SetInfo& x = catalogue().setOf(*a.card);
        const SetInfo& y = catalogue().setOf(*b.card);
        return std::tuple(a.rank, -x.releaseDay, x.set.id, a.card->number) <
               std::tuple(b.rank, -y.releaseDay, y.set.id, b.card->number);
    });
    std::vector<const CardInfo*> ordered;
    ordered.reserve(hits.size());
    for (const Hit& hit : hits) ordered.push_back(hit.card);
    return pageOf(ordered, market, page, searchPageSize);
}

CardDetail DemoCatalogue::fetchCardDetail(std::int64_t id, Market market, std::stop_token) {
    const CardInfo* card = catalogue().card(id);
    if (!card) throw notFound();
    const Catalogue& catalogue = this->catalogue();
    const SetInfo& set = catalogue.setOf(*card);
    const demo::GameInfo& game = catalogue.gameOf(*card);
    const demo::Rarity& rarity = catalogue.rarityOf(*card);
    const std::int64_t day = today();

    CardDetail detail;
    const CardSummary brief = summary(*card, market, day);
    static_cast<CardBase&>(detail) = brief;
    detail.illustrator = std::string(kIllustrators[card->seed % std::size(kIllustrators)]);
    detail.printedTotal = set.set.printedTotal;

    // Seen by the service a few hours ago, on the hour.
    const auto now = std::chrono::floor<std::chrono::hours>(m_clock->wallNow());
    const Date observed = toDate(now - std::chrono::hours(1 + card->seed % 5));
    for (std::size_t k = 0; k < catalogue.printingCount(*card); ++k) {
        const demo::PrintingKind& kind = rarity.printings[k];
        Printing printing;
        printing.id = Catalogue::printingId(*card, k);
        printing.finish = std::string(kind.finish);
        printing.variant = std::string(kind.variant);
        printing.language = std::string(game.language);
        printing.label = std::string(kind.label);
        printing.isDefault = k == 0;
        for (const Market m : kMarkets) {
            const auto nm = demo::nearMint(catalogue, *card, k, m);
            if (!nm) continue;
            const std::string source(demo::source(game, m));
            const std::string currency = currencyOf(m);
            for (const Condition condition : allCases<Condition>()) {
                const std::int64_t price = *demo::conditionPrice(catalogue, *card, k, m, condition);
                PriceQuote quote;
                quote.seriesId = seriesId(printing.id, m, static_cast<std::int64_t>(condition));
                quote.source = source;
                quote.market = m;
                quote.kind = "raw";
                quote.condition = std::string(rawValue(condition));
                quote.metric = std::string(demo::metric(m));
                quote.price = Money{price, currency};
                quote.change1d = change(*card, set, k, m, price, 1, day);
                quote.change7d = change(*card, set, k, m, price, 7, day);
                quote.change30d = change(*card, set, k, m, price, 30, day);
                quote.observedAt = observed;
                // Few sales stand behind worn copies of some cards and most Japanese prices.
                quote.thinMarket = (condition >= Condition::hp && card->seed % 3 == 0) ||
                                   (m == Market::jp && card->seed % 4 == 1);
                printing.prices.push_back(std::move(quote));
            }
            PriceQuote low;
            low.seriesId = seriesId(printing.id, m, 5);
            low.source = source;
            low.market = m;
            low.kind = "raw";
            low.condition = "NM";
            low.metric = "low";
            low.price = Money{std::max<std::int64_t>(1, *nm * 9 / 10), currency};
            low.observedAt = observed;
            printing.prices.push_back(std::move(low));
            if (k != 0) continue;
            std::int64_t line = 10;
            for (const demo::GradedPrice& graded : demo::gradedPrices(catalogue, *card, m)) {
                PriceQuote quote;
                quote.seriesId = seriesId(printing.id, m, line++);
                quote.source = source;
                quote.market = m;
                quote.kind = "graded";
                quote.grader = std::string(rawValue(graded.grader));
                quote.grade = graded.grade;
                quote.metric = "market";
                quote.price = Money{graded.price, currency};
                quote.change7d = change(*card, set, 0, m, graded.price, 7, day,
                                        gradedSalt(graded.grader, graded.grade));
                quote.observedAt = observed;
                quote.thinMarket = graded.grader != Grader::psa;
                printing.prices.push_back(std::move(quote));
            }
        }
        detail.printings.push_back(std::move(printing));
    }

    // The same card printed elsewhere: the same name in this game or its other language.
    const auto family = [](std::string_view slug) {
        return slug.ends_with("-jp") ? slug.substr(0, slug.size() - 3) : slug;
    };
    for (const CardInfo& other : catalogue.cards()) {
        if (detail.otherPrintings.size() == kMaxOtherPrintings) break;
        if (other.id == card->id || other.name != card->name) continue;
        if (family(catalogue.setOf(other).set.game) != family(set.set.game)) continue;
        detail.otherPrintings.push_back(summary(other, market, day));
    }
    detail.attribution = {"Demo catalogue: invented cards and prices, nothing here is fetched"};
    return detail;
}

PriceHistory DemoCatalogue::fetchPriceHistory(std::int64_t printingID, ChartRange range,
                                              Market market, const std::string& condition,
                                              std::stop_token) {
    const auto found = catalogue().printing(printingID);
    if (!found) throw notFound();
    const auto [card, k] = *found;
    const SetInfo& set = catalogue().setOf(*card);
    const Condition wanted = fromRawValue<Condition>(condition).value_or(Condition::nm);
    // A market without a price yet shows the US series, as the service falls back.
    Market shown = market;
    if (!demo::nearMint(catalogue(), *card, k, market) &&
        demo::nearMint(catalogue(), *card, k, Market::us))
        shown = Market::us;
    const std::optional<std::int64_t> price =
        demo::conditionPrice(catalogue(), *card, k, shown, wanted);

    PriceHistory history;
    history.printingId = printingID;
    history.seriesId = seriesId(printingID, shown, static_cast<std::int64_t>(wanted));
    history.source = std::string(demo::source(catalogue().gameOf(*card), shown));
    history.market = shown;
    history.currency = currencyOf(shown);
    history.condition = std::string(rawValue(wanted));
    history.estimated = false;
    history.basis = std::string(demo::metric(shown));
    history.range = std::string(rawValue(range));
    if (!price) return history;

    const std::int64_t day = today();
    // Nothing before the set came out.
    const std::int64_t span =
        std::clamp<std::int64_t>(std::min(daysIn(range), day - set.releaseDay), 0, kLongestHistory);
    const auto levels = demo::levels(*card, k, shown, static_cast<std::size_t>(span) + 1);
    history.points.reserve(levels.size());
    std::int64_t low = *price;
    std::int64_t high = *price;
    for (std::int64_t back = span; back >= 0; --back) {
        const std::int64_t value = demo::atLevel(*price, levels[static_cast<std::size_t>(back)]);
        low = std::min(low, value);
        high = std::max(high, value);
        history.points.push_back({dayText(day - back), value});
    }
    history.low = low;
    history.high = high;
    return history;
}

// MARK: Valuation

namespace {

// One holding's price today, and the series it moves along.
struct Unit {
    const CardInfo* card = nullptr;
    std::size_t printing = 0;
    Market market = Market::us;
    std::int64_t price = 0;  // in minor units of the market's currency
    std::uint64_t salt = 0;
    bool estimated = false;
    std::string basis;
};

std::optional<Unit> unitIn(const Catalogue& catalogue, const CardInfo& card, std::size_t printing,
                           Market market, const ValuationItemIn& item) {
    Unit unit{&card, printing, market, 0, 0, false, std::string(demo::metric(market))};
    if (item.grader) {
        const auto grader = fromRawValue<Grader>(*item.grader);
        if (printing == 0 && grader && item.grade) {
            for (const demo::GradedPrice& graded : demo::gradedPrices(catalogue, card, market)) {
                if (graded.grader == *grader && graded.grade == *item.grade) {
                    unit.price = graded.price;
                    unit.salt = gradedSalt(graded.grader, graded.grade);
                    unit.basis = "graded";
                    return unit;
                }
            }
        }
        // No quote for this grade: a multiple of Near Mint, marked as an estimate.
        const auto nm = demo::nearMint(catalogue, card, printing, market);
        if (!nm) return std::nullopt;
        unit.price = std::max<std::int64_t>(1, *nm * demo::gradePermille(item.grade) / 1000);
        unit.estimated = true;
        unit.basis = "graded estimate";
        return unit;
    }
    const auto condition = fromRawValue<Condition>(item.condition.value_or("NM"));
    const auto price =
        demo::conditionPrice(catalogue, card, printing, market, condition.value_or(Condition::nm));
    if (!price) return std::nullopt;
    unit.price = *price;
    unit.estimated = !condition;
    return unit;
}

Valuation valuate(const Catalogue& catalogue, const ValuationRequest& request, std::int64_t day,
                  const std::stop_token& stop) {
    const bool rated = demo::microUnitsPerDollar(request.currency).has_value();
    const std::string currency = rated ? request.currency : currencyOf(request.market);
    const bool actual = request.mode != "current";
    constexpr std::int64_t always = std::numeric_limits<std::int64_t>::min();

    struct Held {
        std::optional<Unit> unit;
        bool fallback = false;
        std::int64_t from = always;  // the first day it counts
        std::int64_t released = 0;   // the first day it has a price
        std::int64_t cost = 0;
    };
    std::vector<Held> held;
    held.reserve(request.items.size());
    std::map<std::string, demo::Conversion> conversions;
    const auto conversion = [&](const std::string& from) -> const demo::Conversion& {
        auto it = conversions.find(from);
        if (it == conversions.end())
            it = conversions.emplace(from, demo::Conversion(from, currency)).first;
        return it->second;
    };

    Valuation valuation;
    valuation.currency = currency;
    valuation.range = request.range;
    valuation.mode = request.mode;
    valuation.requestedCurrency = request.currency;
    valuation.currencyFallback = !rated;
    __int128 current = 0;
    __int128 costBasis = 0;
    std::int64_t earliest = day;
    std::size_t index = 0;
    // One value a holding: sized once, not grown to twice what a big collection needs.
    valuation.items.reserve(request.items.size());
    for (const ValuationItemIn& item : request.items) {
        if (++index % 1024 == 0) throwIfStopped(stop);
        Held entry;
        if (item.costMinor) {
            const std::string costCurrency = item.costCurrency.value_or(currency);
            // A cost in a currency without a rate counts as no cost.
            if (demo::microUnitsPerDollar(costCurrency)) {
                entry.cost = conversion(costCurrency)(*item.costMinor);
                costBasis += entry.cost;
            }
        }
        if (actual && item.acquiredOn) {
            // A day ahead of UTC's (a holding added east of Greenwich) still counts today.
            if (const auto acquired = dateFromDay(*item.acquiredOn))
                entry.from = std::min(
                    day,
                    std::chrono::floor<std::chrono::days>(*acquired).time_since_epoch().count());
        }
        ItemValue value{item.id, std::nullopt, std::nullopt, std::nullopt,
                        false,   false,        "unpriced"};
        if (const auto found = catalogue.printing(item.printingId)) {
            const auto [card, k] = *found;
            entry.released = catalogue.setOf(*card).releaseDay;
            // The asked market first; another market's price, converted, before none at all.
            for (const Market m : {request.market, Market::us, Market::eu, Market::jp}) {
                entry.unit = unitIn(catalogue, *card, k, m, item);
                if (entry.unit) {
                    entry.fallback = m != request.market;
                    break;
                }
            }
        }
        if (entry.unit) {
            const Unit& unit = *entry.unit;
            const std::int64_t qty = std::max<std::int64_t>(item.qty, 0);
            const std::int64_t amount = narrow(
                conversion(currencyOf(unit.market))(static_cast<__int128>(unit.price) * qty));
            current += amount;
            value.value = Money{amount, currency};
            value.source = std::string(demo::source(catalogue.gameOf(*unit.card), unit.market));
            value.market = unit.market;
            value.estimated = unit.estimated;
            value.marketFallback = entry.fallback;
            value.basis = unit.basis;
            ++valuation.pricedItems;
            earliest = std::min(earliest, std::max(entry.from, entry.released));
        } else {
            ++valuation.unpricedItems;
        }
        valuation.items.push_back(std::move(value));
        held.push_back(std::move(entry));
    }
    valuation.current = Money{narrow(current), currency};
    valuation.costBasis = Money{narrow(costBasis), currency};

    // An unknown range reads as a month.
    const ChartRange range = fromRawValue<ChartRange>(request.range).value_or(ChartRange::m1);
    const std::int64_t start = range == ChartRange::all
                                   ? std::clamp(earliest, day - kLongestHistory, day)
                                   : day - daysIn(range);

    // Each day sums the holdings counted by then at that day's price; a holding counted before
    // its set came out stands at its first known price.
    const auto days = static_cast<std::size_t>(day - start + 1);
    std::vector<__int128> values(days, 0);
    std::vector<__int128> costs(days, 0);
    std::map<std::tuple<std::int64_t, std::size_t, Market, std::uint64_t>,
             std::vector<std::int64_t>>
        series;
    std::int64_t backfilled = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (i % 256 == 255) throwIfStopped(stop);
        const Held& entry = held[i];
        const std::int64_t first = std::max(entry.from, start);
        for (std::int64_t d = first; entry.cost != 0 && d <= day; ++d)
            costs[static_cast<std::size_t>(d - start)] += entry.cost;
        if (!entry.unit) continue;
        const Unit& unit = *entry.unit;
        if (first < entry.released) ++backfilled;
        const std::int64_t oldest = std::max(first, entry.released);
        auto& levels = series[{unit.card->id, unit.printing, unit.market, unit.salt}];
        const auto needed = static_cast<std::size_t>(std::max<std::int64_t>(day - oldest, 0) + 1);
        if (levels.size() < needed)
            levels = demo::levels(*unit.card, unit.printing, unit.market, needed, unit.salt);
        const demo::Conversion& toCurrency = conversion(currencyOf(unit.market));
        const std::int64_t qty = std::max<std::int64_t>(request.items[i].qty, 0);
        for (std::int64_t d = first; d <= day; ++d) {
            const std::int64_t back = day - std::max(d, entry.released);
            const std::int64_t price =
                back <= 0 ? unit.price
                          : demo::atLevel(unit.price, levels[static_cast<std::size_t>(back)]);
            values[static_cast<std::size_t>(d - start)] +=
                toCurrency(static_cast<__int128>(price) * qty);
        }
    }
    valuation.backfilledItems = backfilled;
    valuation.points.reserve(days);
    for (std::size_t i = 0; i < days; ++i) {
        valuation.points.push_back(
            {dayText(start + static_cast<std::int64_t>(i)), narrow(values[i]), narrow(costs[i])});
    }
    const auto& points = valuation.points;
    if (points.size() >= 2)
        valuation.change1d = points.back().value - points[points.size() - 2].value;
    if (points.size() >= 31)
        valuation.change30d = points.back().value - points[points.size() - 31].value;
    return valuation;
}

}  // namespace

Valuation DemoCatalogue::fetchValuation(const ValuationRequest& request, std::stop_token stop) {
    try {
        return valuate(catalogue(), request, today(), stop);
    } catch (const std::overflow_error&) {
        outOfRange();
    }
}

// MARK: Cards by id and completion

std::vector<CardWithPrintings> DemoCatalogue::fetchCards(const std::vector<std::int64_t>& ids,
                                                         Market market, std::stop_token) {
    const std::int64_t day = today();
    std::vector<CardWithPrintings> cards;
    std::unordered_set<std::int64_t> seen;
    for (const std::int64_t id : ids) {
        const CardInfo* card = catalogue().card(id);
        if (!card || !seen.insert(id).second) continue;
        CardWithPrintings full;
        static_cast<CardSummary&>(full) = summary(*card, market, day);
        const demo::Rarity& rarity = catalogue().rarityOf(*card);
        for (std::size_t k = 0; k < rarity.printingCount; ++k) {
            full.printings.push_back(
                {Catalogue::printingId(*card, k), std::string(rarity.printings[k].label), k == 0});
        }
        cards.push_back(std::move(full));
    }
    return cards;
}

Completion DemoCatalogue::fetchCompletion(const std::vector<std::int64_t>& cardIDs, Market market,
                                          const std::optional<std::vector<std::int64_t>>& setIDs,
                                          std::stop_token) {
    const Catalogue& catalogue = this->catalogue();
    std::unordered_set<std::int64_t> owned;
    std::vector<std::size_t> sets;  // indices, in answer order
    std::vector<bool> listed(catalogue.sets().size(), false);
    for (const std::int64_t id : cardIDs) {
        if (const CardInfo* card = catalogue.card(id)) {
            owned.insert(id);
            if (!setIDs) listed[card->set] = true;
        }
    }
    if (setIDs) {
        for (const std::int64_t id : *setIDs) {
            const SetInfo* set = catalogue.set(id);
            if (!set || listed[static_cast<std::size_t>(id - 1)]) continue;
            listed[static_cast<std::size_t>(id - 1)] = true;
            sets.push_back(static_cast<std::size_t>(id - 1));
        }
    } else {
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (listed[i]) sets.push_back(i);
        }
    }

    Completion completion{currencyOf(market), {}};
    for (const std::size_t index : sets) {
        const SetInfo& set = catalogue.sets()[index];
        const demo::GameInfo& game = catalogue.games()[set.game];
        Completion::SetProgress progress;
        progress.set = set.set;
        progress.total = set.set.cards;
        std::vector<Completion::Rarity> rarities;
        for (const RarityCount& count : set.rarities) {
            std::string tier;
            for (const demo::Rarity& rarity : game.rarities) {
                if (rarity.code == count.code) tier = std::string(rarity.tier);
            }
            rarities.push_back({count.code, count.name, tier, 0, count.cards});
        }
        std::int64_t missingCost = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(set.set.cards); ++i) {
            const CardInfo& card = catalogue.cards()[set.firstCard + i];
            if (owned.contains(card.id)) {
                ++progress.owned;
                const std::string_view code = catalogue.rarityOf(card).code;
                for (Completion::Rarity& rarity : rarities) {
                    if (rarity.code == code) ++rarity.owned;
                }
            } else if (const auto price = demo::nearMint(catalogue, card, 0, market)) {
                missingCost += *price;
                ++progress.missingPriced;
            } else {
                ++progress.missingUnpriced;
            }
        }
        if (progress.missingPriced > 0)
            progress.missingCost = Money{missingCost, completion.currency};
        progress.rarities = std::move(rarities);
        completion.items.push_back(std::move(progress));
    }
    return completion;
}

// MARK: As the fixture client answers

std::optional<SignInOptions> DemoCatalogue::fetchSignInOptions(std::stop_token stop) {
    return m_fixed.fetchSignInOptions(std::move(stop));
}

std::vector<CurrencyInfo> DemoCatalogue::fetchCurrencies(std::stop_token stop) {
    return m_fixed.fetchCurrencies(std::move(stop));
}

std::vector<PriceAlert> DemoCatalogue::fetchAlerts(std::stop_token stop) {
    return m_fixed.fetchAlerts(std::move(stop));
}

PriceAlert DemoCatalogue::createAlert(const PriceAlertInput& input, std::stop_token stop) {
    return m_fixed.createAlert(input, std::move(stop));
}

PriceAlert DemoCatalogue::updateAlert(const std::string& id, std::optional<bool> active,
                                      std::optional<Money> threshold, std::optional<double> pct,
                                      std::optional<std::int64_t> windowDays,
                                      std::stop_token stop) {
    return m_fixed.updateAlert(id, active, threshold, pct, windowDays, std::move(stop));
}

void DemoCatalogue::deleteAlert(const std::string& id, std::stop_token stop) {
    m_fixed.deleteAlert(id, std::move(stop));
}

std::vector<AlertEvent> DemoCatalogue::fetchAlertEvents(const std::string& alertID,
                                                        std::stop_token stop) {
    return m_fixed.fetchAlertEvents(alertID, std::move(stop));
}

}  // namespace marrowby
