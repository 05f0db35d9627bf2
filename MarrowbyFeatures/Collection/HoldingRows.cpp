#include "MarrowbyFeatures/Collection/HoldingRows.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyUI/Games/GameSign.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace marrowby {

namespace {

std::string foldKey(std::string_view text) {
    return Unicode::lower(Unicode::nfc(text));
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

template <class T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

HoldingSortChain clickedHeader(HoldingSortChain chain, HoldingColumn column) {
    if (!chain.empty() && chain.front().column == column) {
        chain.front().ascending = !chain.front().ascending;
        return chain;
    }
    std::erase_if(chain, [column](const HoldingSort& sort) { return sort.column == column; });
    chain.insert(chain.begin(), HoldingSort{column, true});
    return chain;
}

ItemValueIndex indexValues(const std::optional<Valuation>& valuation) {
    ItemValueIndex index;
    if (!valuation) return index;
    index.reserve(valuation->items.size());
    for (const ItemValue& entry : valuation->items) index.try_emplace(entry.id, &entry);
    return index;
}

HoldingRows::HoldingRows(const QLocale& locale, ImageResolver resolveImage)
    : m_collator(locale), m_resolveImage(std::move(resolveImage)) {
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int HoldingRows::sortKey(const QString& text) {
    const auto found = m_keyIndex.constFind(text);
    if (found != m_keyIndex.cend()) return *found;
    const int index = int(m_keys.size());
    m_keys.push_back(m_collator.sortKey(text));
    m_keyIndex.insert(text, index);
    return index;
}

// Resolved once per text: a reload resolves none again.
const std::optional<std::string>& HoldingRows::imageAddress(
    const std::optional<std::string>& text) {
    static const std::optional<std::string> none;
    if (!text || !m_resolveImage) return none;
    const auto found = m_images.find(*text);
    if (found != m_images.end()) return found->second;
    return m_images.emplace(*text, m_resolveImage(text)).first->second;
}

void HoldingRows::rebuild(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards,
                          const ItemValueIndex& values, const BinderNames& binders) {
    m_rows.clear();
    m_rows.reserve(items.size());
    for (const CollectionItem& item : items) {
        HoldingRowData row;
        row.id = item.id;
        row.cardId = item.cardId;
        const auto card = cards.find(item.cardId);
        if (card != cards.end()) {
            const CardSummary& summary = card->second;
            row.cached = true;
            row.game = summary.game;
            const std::string name = summary.displayName();
            row.name = qs(name);
            row.nameKey = foldKey(name);
            row.setLine = qs(summary.setName + " · " + summary.number);
            row.setNameKey = foldKey(summary.setName);
            row.numberKey = foldKey(summary.number);
            row.image = imageAddress(summary.image);
            if (summary.change7d && summary.marketPrice) {
                row.change7d = Money{*summary.change7d * item.qty, summary.marketPrice->currency};
                row.change7dMinor = row.change7d->minor;
            }
        } else {
            const std::string name = "Card " + std::to_string(item.cardId);
            row.name = qs(name);
            row.nameKey = foldKey(name);
        }
        row.printing = qs(item.printingLabel);
        row.condition = qs(item.gradeLabel());
        row.qty = item.qty;
        if (const auto entry = values.find(item.id); entry != values.end()) {
            const ItemValue& value = *entry->second;
            row.value = value.value;
            if (value.marketFallback)
                row.flag = QStringLiteral("other market");
            else if (value.estimated)
                row.flag = QStringLiteral("estimated");
        }
        if (row.value) row.valueMinor = row.value->minor;
        if (item.costMinor && item.costCurrency) {
            row.paid = Money{*item.costMinor, *item.costCurrency};
            row.paidMinor = *item.costMinor;
        }
        if (item.portfolioId) {
            if (const auto binder = binders.find(*item.portfolioId); binder != binders.end())
                row.binder = qs(binder->second);
        }
        row.forTrade = item.forTrade;
        row.updatedAt = item.updatedAt;
        row.nameSort = sortKey(row.name);
        row.conditionSort = sortKey(row.condition);
        row.binderSort = sortKey(row.binder);
        m_rows.push_back(std::move(row));
    }
}

int HoldingRows::compare(const HoldingRowData& a, const HoldingRowData& b,
                         const HoldingSort& sort) const {
    int result = 0;
    switch (sort.column) {
        case HoldingColumn::name:
            result = m_keys[a.nameSort].compare(m_keys[b.nameSort]);
            break;
        case HoldingColumn::value:
            result = threeWay(a.valueMinor, b.valueMinor);
            break;
        case HoldingColumn::change7d:
            result = threeWay(a.change7dMinor, b.change7dMinor);
            break;
        case HoldingColumn::paid:
            result = threeWay(a.paidMinor, b.paidMinor);
            break;
        case HoldingColumn::qty:
            result = threeWay(a.qty, b.qty);
            break;
        case HoldingColumn::condition:
            result = m_keys[a.conditionSort].compare(m_keys[b.conditionSort]);
            break;
        case HoldingColumn::binder:
            result = m_keys[a.binderSort].compare(m_keys[b.binderSort]);
            break;
        case HoldingColumn::updatedAt:
            result = threeWay(a.updatedAt, b.updatedAt);
            break;
    }
    return sort.ascending ? result : -result;
}

std::string filterKey(const QString& query) {
    const std::string text = query.toStdString();
    return Unicode::lower(Unicode::trimBlanks(text));
}

std::vector<int> HoldingRows::order(const QString& query, const std::optional<std::string>& game,
                                    const HoldingSortChain& chain) const {
    const std::string q = filterKey(query);
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const HoldingRowData& row = m_rows[std::size_t(i)];
        if (game && (!row.cached || row.game != *game)) continue;
        if (!q.empty() && row.nameKey.find(q) == std::string::npos &&
            !(row.cached && (row.setNameKey.find(q) != std::string::npos || row.numberKey == q)))
            continue;
        kept.push_back(i);
    }
    if (chain.empty()) return kept;
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
        const HoldingRowData& left = m_rows[std::size_t(a)];
        const HoldingRowData& right = m_rows[std::size_t(b)];
        for (const HoldingSort& sort : chain) {
            const int result = compare(left, right, sort);
            if (result != 0) return result < 0;
        }
        return false;
    });
    return kept;
}

std::vector<std::string> gamesInView(const std::vector<CollectionItem>& items,
                                     const std::unordered_map<std::int64_t, CardSummary>& cards) {
    std::vector<std::string> met;
    for (const CollectionItem& item : items) {
        const auto card = cards.find(item.cardId);
        if (card == cards.end()) continue;
        if (std::find(met.begin(), met.end(), card->second.game) == met.end())
            met.push_back(card->second.game);
    }
    std::vector<std::string> ordered;
    for (const QString& slug : GameSign::lineOrder()) {
        const std::string key = slug.toStdString();
        if (std::find(met.begin(), met.end(), key) != met.end()) ordered.push_back(key);
    }
    for (const std::string& slug : met)
        if (std::find(ordered.begin(), ordered.end(), slug) == ordered.end())
            ordered.push_back(slug);
    return ordered;
}

GameTotals gameTotals(const std::vector<CollectionItem>& items,
                      const std::unordered_map<std::int64_t, CardSummary>& cards,
                      const std::optional<Valuation>& valuation, const ItemValueIndex& values,
                      const std::string& displayCurrency) {
    GameTotals totals;
    totals.currency = valuation ? valuation->currency : displayCurrency;
    if (valuation) {
        for (const CollectionItem& item : items) {
            const auto card = cards.find(item.cardId);
            if (card == cards.end()) continue;
            const auto entry = values.find(item.id);
            if (entry == values.end()) continue;
            const std::optional<Money>& value = entry->second->value;
            if (!value || value->currency != totals.currency) continue;
            auto game =
                std::find_if(totals.games.begin(), totals.games.end(),
                             [&](const GameTotal& t) { return t.game == card->second.game; });
            if (game == totals.games.end())
                totals.games.push_back({card->second.game, value->minor});
            else
                game->minor += value->minor;
        }
    }
    std::int64_t sum = 0;
    for (const GameTotal& game : totals.games) sum += game.minor;
    totals.denominator = std::max<std::int64_t>(1, sum);
    std::stable_sort(totals.games.begin(), totals.games.end(),
                     [](const GameTotal& a, const GameTotal& b) { return a.minor > b.minor; });
    return totals;
}

int sharePercent(std::int64_t total, std::int64_t denominator) {
    const double share = double(total) / double(std::max<std::int64_t>(1, denominator)) * 100.0;
    return int(std::round(share));
}

std::vector<Mover> movers(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards) {
    // Candidates as (holding index, move, card); only the five kept are copied out.
    struct Candidate {
        std::size_t item;
        std::int64_t move;
        const CardSummary* card;
    };
    std::vector<Candidate> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto card = cards.find(items[i].cardId);
        if (card == cards.end() || !card->second.change7d || *card->second.change7d == 0) continue;
        found.push_back({i, *card->second.change7d * items[i].qty, &card->second});
    }
    const std::size_t kept = std::min<std::size_t>(5, found.size());
    // Ties keep holding order: the index breaks them, so a partial sort stays stable.
    std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(kept), found.end(),
                      [](const Candidate& a, const Candidate& b) {
                          const auto left = std::llabs(a.move), right = std::llabs(b.move);
                          return left != right ? left > right : a.item < b.item;
                      });
    std::vector<Mover> top;
    for (std::size_t i = 0; i < kept; ++i)
        top.push_back({items[found[i].item], *found[i].card, found[i].move});
    return top;
}

int holdingsTableHeight(int rowCount, int pageHeight) {
    const int cap = pageHeight < 720 ? 420 : 680;
    const long long natural = 46LL * rowCount + 34;
    return int(std::min<long long>(cap, std::max<long long>(180, natural)));
}

}  // namespace marrowby
