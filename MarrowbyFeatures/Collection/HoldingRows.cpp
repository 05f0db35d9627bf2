/*
 * Turns holdings, cached cards and a valuation into table rows, filters and sorts them, and sums
 * the same lists for breakdowns. build() makes the rows and a rank table, install() swaps them in,
 * and order() returns the indices of the rows to show. Rows carry indices of collation keys, which
 * rankKeys() turns into plain integers, so sorting compares numbers instead of text. Caches for
 * cards, labels, images and keys carry over from one build to the next, so a reload redoes little.
 * breakdowns() works without the rows and gathers games, totals and movers in a single pass over
 * the holdings.
 */
#include "MarrowbyFeatures/Collection/HoldingRows.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyUI/Games/GameSign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace marrowby {

namespace {

// An amount measured against `base` in a card's market currency, carried over to the currency
// the valuation values the same holding in (`value`), at the valuation's own rate.
std::optional<std::int64_t> atValueRate(std::int64_t amount, std::int64_t base,
                                        std::int64_t value) {
    // A base of 0 or less yields no rate. Otherwise a move of 50 on a base of 1000 that is valued
    // at 900 becomes 50 * 900 / 1000 = 45.
    if (base <= 0) return std::nullopt;
    return std::llround(double(amount) * double(value) / double(base));
}

// Composing first gives an accented letter stored as letter plus mark the same key as the single
// character.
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

// A click on the leading column flips its direction; one on another column puts it in front,
// ascending, with the earlier columns left as tie-breakers. From name, qty a click on qty gives
// qty, name; a second click turns qty to descending and leaves name alone.
HoldingSortChain clickedHeader(HoldingSortChain chain, HoldingColumn column) {
    if (!chain.empty() && chain.front().column == column) {
        chain.front().ascending = !chain.front().ascending;
        return chain;
    }
    // The older entry has to go, since a column further down the chain that already leads it could
    // not break a tie.
    std::erase_if(chain, [column](const HoldingSort& sort) { return sort.column == column; });
    chain.insert(chain.begin(), HoldingSort{column, true});
    return chain;
}

HoldingRows::HoldingRows(const QLocale& locale, ImageResolver resolveImage)
    : m_collator(locale), m_resolveImage(std::move(resolveImage)) {
    // Numeric mode puts "Card 2" before "Card 10". Both settings must be in place before the first
    // sortKey() call, because cached keys are compared with later ones.
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// Returns the position of the text's key in m_keys, the same one for a text met before, so rows
// and cards can keep it across builds. The position says nothing about order; rankKeys() supplies
// that.
int HoldingRows::sortKey(const QString& text) {
    const auto found = m_keyIndex.constFind(text);
    if (found != m_keyIndex.cend()) return *found;
    const int index = int(m_keys.size());
    m_keys.push_back(m_collator.sortKey(text));
    ++m_keysComputed;
    m_keyIndex.insert(text, index);
    return index;
}

// Resolved once per text: a reload resolves none again.
const std::optional<std::string>& HoldingRows::imageAddress(
    const std::optional<std::string>& text) {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::optional<std::string> none;
    if (!text || !m_resolveImage) return none;
    const auto found = m_images.find(*text);
    if (found != m_images.end()) return found->second;
    // A result without an address is stored as well, so such a text is not resolved again.
    return m_images.emplace(*text, m_resolveImage(text)).first->second;
}

// Returns the same shared card as long as nothing it shows has changed, so most rows of a reload
// cost a comparison. A changed card gets a new object, and rows built earlier keep the old one
// alive and unaltered.
const std::shared_ptr<const HoldingCard>& HoldingRows::cardOf(std::int64_t cardId,
                                                              const CardSummary* card) {
    CardEntry& entry = m_cards[cardId];
    const HoldingCard* shown = entry.shown.get();
    HoldingCard made;
    if (card) {
        const std::optional<std::string>& image = imageAddress(card->image);
        // Compares the raw texts kept in the entry, which spares the folding and the collation key
        // when nothing changed. The check on `cached` makes a placeholder give way once its
        // summary arrives.
        if (shown && shown->cached && entry.name == card->name &&
            entry.subtitle == card->subtitle && entry.setName == card->setName &&
            entry.number == card->number && shown->game == card->game && shown->image == image)
            return entry.shown;
        entry.name = card->name;
        entry.subtitle = card->subtitle;
        entry.setName = card->setName;
        entry.number = card->number;
        made.cached = true;
        made.game = card->game;
        made.image = image;
        const std::string name = card->displayName();
        made.name = qs(name);
        made.nameKey = foldKey(name);
        made.setLine = qs(card->setName + " · " + card->number);
        made.setNameKey = foldKey(card->setName);
        made.numberKey = foldKey(card->number);
    } else {
        // A placeholder depends on the id alone, so one made earlier still fits.
        if (shown && !shown->cached) return entry.shown;
        entry = CardEntry{};
        // Card 42 without a summary is listed as "Card 42", and a text filter can find it under
        // that name.
        const std::string name = "Card " + std::to_string(cardId);
        made.name = qs(name);
        made.nameKey = foldKey(name);
    }
    made.nameSort = sortKey(made.name);
    entry.shown = std::make_shared<const HoldingCard>(std::move(made));
    return entry.shown;
}

// Makes the collation key when a sorted column first asks for it; a negative `sort` means not yet.
// Printings are asked for unsorted, so they add nothing to the keys that rankKeys() has to order.
const HoldingRows::Label& HoldingRows::label(const std::string& text, bool sorted) {
    const auto [found, added] = m_labels.try_emplace(text);
    Label& entry = found->second;
    if (added) entry.text = qs(text);
    if (sorted && entry.sort < 0) entry.sort = sortKey(entry.text);
    return entry;
}

// Leaves the installed rows alone, so they stay usable until install(). The caches do grow here,
// which is why the rank table is made anew and returned with the rows it belongs to.
HoldingRows::Built HoldingRows::build(const std::vector<CollectionItem>& items,
                                      const std::unordered_map<std::int64_t, CardSummary>& cards,
                                      const ItemValueIndex& values, const BinderNames& binders) {
    static const std::string noBinder;
    auto rows = std::make_shared<std::vector<HoldingRowData>>(items.size());
    // One cursor for the whole pass: valueOf() hands it by reference to values.find() for holding
    // after holding.
    std::size_t valueCursor = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CollectionItem& item = items[i];
        HoldingRowData& row = (*rows)[i];
        row.id = item.id;
        row.cardId = item.cardId;
        const auto found = cards.find(item.cardId);
        const CardSummary* card = found != cards.end() ? &found->second : nullptr;
        row.card = cardOf(item.cardId, card);
        row.printing = label(item.printingLabel, false).text;
        const Label& condition = label(item.gradeLabel(), true);
        row.condition = condition.text;
        row.conditionSort = condition.sort;
        row.qty = item.qty;
        setValue(row, valueOf(item, card, values, valueCursor));
        // A cost without a currency, or the reverse, counts as no cost, and the row keeps its
        // defaults.
        if (item.costMinor && item.costCurrency) {
            row.paid = Money{*item.costMinor, *item.costCurrency};
            row.paidMinor = *item.costMinor;
        }
        // Points at the name instead of copying it. A holding in no binder and one whose binder id
        // is not in `binders` share the same label.
        const std::string* binderName = &noBinder;
        if (item.portfolioId) {
            if (const auto binder = binders.find(*item.portfolioId); binder != binders.end())
                binderName = &binder->second;
        }
        const Label& binder = label(*binderName, true);
        row.binder = binder.text;
        row.binderSort = binder.sort;
        row.forTrade = item.forTrade;
        row.updatedAt = item.updatedAt;
    }
    // Ranking comes last: sortValue() indexes the table with the rows' key positions, so it must
    // cover the keys added by the loop above.
    return Built{std::move(rows), std::make_shared<const std::vector<int>>(rankKeys())};
}

// The value part of build() alone. The results follow the order of the items, which is how
// setValues() matches them to rows.
std::vector<HoldingRowValue> HoldingRows::valuesOf(
    const std::vector<CollectionItem>& items,
    const std::unordered_map<std::int64_t, CardSummary>& cards, const ItemValueIndex& values) {
    std::vector<HoldingRowValue> out;
    out.reserve(items.size());
    std::size_t valueCursor = 0;
    for (const CollectionItem& item : items) {
        const auto found = cards.find(item.cardId);
        out.push_back(
            valueOf(item, found != cards.end() ? &found->second : nullptr, values, valueCursor));
    }
    return out;
}

// Writes into the installed rows by position, so rows must be installed and the values must come
// from the same items in the same order. When the lengths differ, the surplus on either side is
// left untouched.
void HoldingRows::setValues(std::vector<HoldingRowValue> values) {
    std::vector<HoldingRowData>& rows = *m_built.rows;
    for (std::size_t i = 0; i < rows.size() && i < values.size(); ++i)
        setValue(rows[i], std::move(values[i]));
    // The rows pointer stays the same here, so the generation is what marks the change.
    ++m_generation;
}

// Hands back the rows that were installed before, leaving it to the caller when they are released.
HoldingRows::Built HoldingRows::install(Built next) {
    std::swap(m_built, next);
    ++m_generation;
    return next;
}

void HoldingRows::rebuild(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards,
                          const ItemValueIndex& values, const BinderNames& binders) {
    // The previous rows come back from install() and are let go here.
    install(build(items, cards, values, binders));
}

// For a new valuation of unchanged holdings: names, labels and ranks stay as they are. After an
// edit that adds, removes or reorders holdings rebuild() is needed, as rows are matched by
// position.
void HoldingRows::revalue(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards,
                          const ItemValueIndex& values) {
    setValues(valuesOf(items, cards, values));
}

// Gathers the parts of a row that depend on prices and quantity; build() and valuesOf() both use
// it, so a full build and a revaluation agree.
HoldingRowValue HoldingRows::valueOf(const CollectionItem& item, const CardSummary* card,
                                     const ItemValueIndex& values, std::size_t& valueCursor) {
    HoldingRowValue out;
    // The price is required too, as it supplies the currency of the change.
    if (card && card->change7d && card->marketPrice) {
        out.change7d = Money{*card->change7d * item.qty, card->marketPrice->currency};
        out.change7dMinor = out.change7d->minor;
    }
    if (const ItemValue* value = values.find(item.id, valueCursor)) {
        out.value = value->value;
        // When both marks are set, the other market is the one shown.
        if (value->marketFallback)
            out.flag = QStringLiteral("other market");
        else if (value->estimated)
            out.flag = QStringLiteral("estimated");
    }
    if (out.value) out.valueMinor = out.value->minor;
    // The week's change speaks the value's currency, at the valuation's own rate.
    if (out.change7d && out.value && out.value->currency != out.change7d->currency) {
        // The card is not null here, since change7d is set from it alone. For 3 copies at 400 with
        // a change of 20 and a value of 1080 in another currency, the change of 60 on 1200 becomes
        // 60 * 1080 / 1200 = 54. A price of 0 gives no rate, and the change stays in the card's
        // currency.
        if (const auto moved = atValueRate(out.change7d->minor, card->marketPrice->minor * item.qty,
                                           out.value->minor)) {
            out.change7d = Money{*moved, out.value->currency};
            out.change7dMinor = *moved;
        }
    }
    return out;
}

void HoldingRows::setValue(HoldingRowData& row, HoldingRowValue value) {
    row.valueMinor = value.valueMinor;
    row.value = std::move(value.value);
    row.change7dMinor = value.change7dMinor;
    row.change7d = std::move(value.change7d);
    row.flag = std::move(value.flag);
}

// Maps any column to one integer: texts by rank, the rest by their own number. The rank table and
// the row belong to one Built, as an older table may be too short for the row's key positions.
std::int64_t HoldingRows::sortValue(const std::vector<int>& rank, const HoldingRowData& row,
                                    HoldingColumn column) {
    switch (column) {
        case HoldingColumn::name:
            return rank[std::size_t(row.card->nameSort)];
        case HoldingColumn::value:
            return row.valueMinor;
        case HoldingColumn::change7d:
            return row.change7dMinor;
        case HoldingColumn::paid:
            return row.paidMinor;
        case HoldingColumn::qty:
            return row.qty;
        case HoldingColumn::condition:
            return rank[std::size_t(row.conditionSort)];
        case HoldingColumn::binder:
            return rank[std::size_t(row.binderSort)];
        case HoldingColumn::updatedAt:
            return row.updatedAt.time_since_epoch().count();
    }
    return 0;
}

int HoldingRows::compare(const std::vector<int>& rank, const HoldingRowData& a,
                         const HoldingRowData& b, const HoldingSort& sort) {
    const int result = threeWay(sortValue(rank, a, sort.column), sortValue(rank, b, sort.column));
    // Negating turns the order round and leaves a tie at 0, so the next column still decides.
    return sort.ascending ? result : -result;
}

// Gives each key its place in collation order. m_byCollation keeps the sorted positions between
// calls, so just the new keys need placing. With the keys "b", "A", "a" it holds 1, 2, 0, and the
// ranks by key are 1, 0, 0, since "A" and "a" are equal to the collator.
std::vector<int> HoldingRows::rankKeys() {
    const std::size_t known = m_byCollation.size();
    const std::size_t count = m_keys.size();
    const auto before = [this](int a, int b) {
        return m_keys[std::size_t(a)].compare(m_keys[std::size_t(b)]) < 0;
    };
    // Three new keys among 5000 are placed by binary search, while more than 64 make one full sort
    // cheaper than that many shifting insertions. The two ways may order equal keys differently,
    // but the ranks come out the same.
    if (count - known > 64) {
        m_byCollation.resize(count);
        std::iota(m_byCollation.begin(), m_byCollation.end(), 0);
        std::sort(m_byCollation.begin(), m_byCollation.end(), before);
    } else {
        for (std::size_t key = known; key < count; ++key)
            m_byCollation.insert(
                std::upper_bound(m_byCollation.begin(), m_byCollation.end(), int(key), before),
                int(key));
    }
    // Equal keys share a rank, so the collation's ties stay ties.
    std::vector<int> ranks(count);
    int rank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto key = std::size_t(m_byCollation[i]);
        // The rank grows just where neighbours differ, so ranks have no gaps.
        if (i > 0 && m_keys[std::size_t(m_byCollation[i - 1])].compare(m_keys[key]) != 0) ++rank;
        ranks[key] = rank;
    }
    return ranks;
}

// Lowered to match the folded keys of the cards, and trimmed so that blanks typed around a word do
// not spoil the match.
std::string filterKey(const QString& query) {
    const std::string text = query.toStdString();
    return Unicode::lower(Unicode::trimBlanks(text));
}

// Returns positions into built.rows and moves no row. Without a chain they stay in the order of
// the holdings.
std::vector<int> HoldingRows::order(const Built& built, const QString& query,
                                    const std::optional<std::string>& game,
                                    const HoldingSortChain& chain) {
    const std::vector<HoldingRowData>& rows = *built.rows;
    const std::string q = filterKey(query);
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (int i = 0; i < int(rows.size()); ++i) {
        const HoldingCard& card = *rows[std::size_t(i)].card;
        // A card without a summary has no known game, so a game filter drops it.
        if (game && (!card.cached || card.game != *game)) continue;
        // Names and set names match on a part, a number only as a whole: "12" finds number "12"
        // but not "112", unless the name or the set name contains it.
        if (!q.empty() && card.nameKey.find(q) == std::string::npos &&
            !(card.cached && (card.setNameKey.find(q) != std::string::npos || card.numberKey == q)))
            continue;
        kept.push_back(i);
    }
    if (chain.empty()) return kept;
    // sortKept<N> reads the first N entries of the chain, so N must not exceed its length. The
    // empty chain has returned above, and the default case starts at three.
    switch (chain.size()) {
        case 1:
            sortKept<1>(built, kept, chain);
            break;
        case 2:
            sortKept<2>(built, kept, chain);
            break;
        default:
            sortKept<3>(built, kept, chain);
            break;
    }
    return kept;
}

// Sorts copies of the sort values and writes the resulting positions back to `kept`. Columns past
// the first N are read from the rows, and just when the first N all tie.
template <std::size_t N>
void HoldingRows::sortKept(const Built& built, std::vector<int>& kept,
                           const HoldingSortChain& chain) {
    const std::vector<HoldingRowData>& rows = *built.rows;
    const std::vector<int>& rank = *built.rank;
    // The first N comparators' values sit beside each index, so most comparisons touch no row.
    struct Entry {
        std::array<std::int64_t, N> values;
        int row;
    };
    std::vector<Entry> entries(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const HoldingRowData& row = rows[std::size_t(kept[i])];
        entries[i].row = kept[i];
        for (std::size_t k = 0; k < N; ++k)
            entries[i].values[k] = sortValue(rank, row, chain[k].column);
    }
    std::array<bool, N> ascending{};
    for (std::size_t k = 0; k < N; ++k) ascending[k] = chain[k].ascending;
    // Stable, so rows that tie on the whole chain keep the order of the holdings.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        for (std::size_t k = 0; k < N; ++k) {
            // Swapping the comparison for descending columns, rather than reversing the result,
            // keeps ties falling through to the next column.
            if (a.values[k] != b.values[k])
                return ascending[k] ? a.values[k] < b.values[k] : a.values[k] > b.values[k];
        }
        // Without further columns the entries are equal; returning false both ways is what a
        // strict ordering requires.
        if (chain.size() <= N) return false;
        const HoldingRowData& left = rows[std::size_t(a.row)];
        const HoldingRowData& right = rows[std::size_t(b.row)];
        for (std::size_t k = N; k < chain.size(); ++k) {
            const int result = compare(rank, left, right, chain[k]);
            if (result != 0) return result < 0;
        }
        return false;
    });
    for (std::size_t i = 0; i < entries.size(); ++i) kept[i] = entries[i].row;
}

// Counts holdings, not copies, and leaves out those in no binder. A binder without holdings has no
// entry.
std::unordered_map<std::string, std::size_t> binderCounts(
    const std::vector<CollectionItem>& items) {
    std::unordered_map<std::string, std::size_t> counts;
    // Holdings of one binder tend to come together: try the last binder before hashing.
    std::pair<const std::string, std::size_t>* last = nullptr;
    for (const CollectionItem& item : items) {
        if (!item.portfolioId) continue;
        // Elements of an unordered_map stay where they are when it rehashes, so `last` remains
        // valid across insertions.
        if (!last || last->first != *item.portfolioId)
            last = &*counts.try_emplace(*item.portfolioId).first;
        ++last->second;
    }
    return counts;
}

// Without a valuation the totals list no games and have a denominator of 1, and moves stay in
// their cards' own currencies. The working structs point into `cards` and `items`, which must not
// change during the call.
HoldingBreakdowns breakdowns(const std::vector<CollectionItem>& items,
                             const std::unordered_map<std::int64_t, CardSummary>& cards,
                             const Valuation* valuation, const ItemValueIndex& values,
                             const std::string& displayCurrency) {
    HoldingBreakdowns result;
    GameTotals& totals = result.totals;
    totals.currency = valuation ? valuation->currency : displayCurrency;
    // One look-up of each holding's card serves all three; games as first met.
    struct Game {
        const std::string* slug;
        std::int64_t minor = 0;
        int valued = -1;  // when the game's first value in the currency came, among the games
    };
    std::vector<Game> met;
    int valuedGames = 0;
    std::size_t last = 0;
    struct Candidate {
        std::size_t item;
        std::int64_t move;
        const CardSummary* card;
        std::optional<std::int64_t> base;
        const std::string* currency;
    };
    std::vector<Candidate> candidates;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CollectionItem& item = items[i];
        const auto found = cards.find(item.cardId);
        if (found == cards.end()) continue;
        const CardSummary& card = found->second;
        // Holdings of one game often follow each other, so the previous game is tried before the
        // scan. Afterwards `last` is the index of this card's game, which the totals below rely
        // on.
        if (last >= met.size() || *met[last].slug != card.game) {
            last = 0;
            while (last < met.size() && *met[last].slug != card.game) ++last;
            if (last == met.size()) met.push_back({&card.game});
        }
        // Stays null unless the holding has a value in the currency of the totals.
        const Money* valued = nullptr;
        if (valuation) {
            const ItemValue* entry = values.find(item.id, cursor);
            // Values in another currency are left out, as their minor units cannot be added to the
            // rest.
            if (entry && entry->value && entry->value->currency == totals.currency) {
                valued = &*entry->value;
                Game& game = met[last];
                // Numbers the games by first value, not by first sight: if game A is met first but
                // B is valued first, B gets 0 and A gets 1. These numbers are the positions in
                // totals.games further down.
                if (game.valued < 0) game.valued = valuedGames++;
                game.minor += entry->value->minor;
            }
        }
        // A card without a change, or with a change of 0, is no mover. One without a price still
        // is, but with no base and no currency.
        if (card.change7d && *card.change7d != 0) {
            Candidate candidate{i, *card.change7d * item.qty, &card, std::nullopt, nullptr};
            if (card.marketPrice) {
                candidate.base = card.marketPrice->minor * item.qty;
                candidate.currency = &card.marketPrice->currency;
                // Valued in the display currency: the move goes over at the valuation's rate,
                // so the panel speaks one currency with the rest of the page.
                if (valued && valued->currency != card.marketPrice->currency) {
                    if (const auto moved =
                            atValueRate(candidate.move, *candidate.base, valued->minor)) {
                        // Move and base go over together, so the percentage holds: 60 on 1200
                        // valued at 1080 becomes 54 on 1080, still 5 percent.
                        candidate.move = *moved;
                        candidate.base = valued->minor;
                        candidate.currency = &valued->currency;
                    }
                }
            }
            // Checked again because a conversion can round a small move away: 1 on a base of 100
            // valued at 40 gives 0.4 and so 0.
            if (candidate.move != 0) candidates.push_back(candidate);
        }
    }

    // Games follow the fixed line order, reduced to those present; the loop after it appends games
    // that order does not list, as first met.
    for (const QString& slug : GameSign::lineOrder()) {
        const std::string key = slug.toStdString();
        if (std::any_of(met.begin(), met.end(), [&](const Game& g) { return *g.slug == key; }))
            result.games.push_back(key);
    }
    for (const Game& game : met)
        if (std::find(result.games.begin(), result.games.end(), *game.slug) == result.games.end())
            result.games.push_back(*game.slug);

    // Each valued game holds a number of its own below valuedGames, so the slots are all filled.
    totals.games.resize(std::size_t(valuedGames));
    for (const Game& game : met)
        if (game.valued >= 0) totals.games[std::size_t(game.valued)] = {*game.slug, game.minor};
    std::int64_t sum = 0;
    for (const GameTotal& game : totals.games) sum += game.minor;
    // At least 1, so shares can be divided by it even when nothing has a value.
    totals.denominator = std::max<std::int64_t>(1, sum);
    // Games with equal totals stay in the order in which they were first valued.
    std::stable_sort(totals.games.begin(), totals.games.end(),
                     [](const GameTotal& a, const GameTotal& b) { return a.minor > b.minor; });

    // Keeps the upper bound of the partial sort inside the list when there are fewer than five
    // candidates.
    const std::size_t kept = std::min<std::size_t>(5, candidates.size());
    // Ties keep holding order: the index breaks them, so a partial sort stays stable.
    std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(kept),
                      candidates.end(), [](const Candidate& a, const Candidate& b) {
                          // Size counts, not direction: a fall of 300 comes before a rise of 200.
                          const auto left = std::llabs(a.move), right = std::llabs(b.move);
                          return left != right ? left > right : a.item < b.item;
                      });
    for (std::size_t i = 0; i < kept; ++i)
        result.movers.push_back({items[candidates[i].item], *candidates[i].card, candidates[i].move,
                                 candidates[i].base,
                                 candidates[i].currency ? *candidates[i].currency : std::string()});
    return result;
}

// Runs the whole pass and keeps one part of it; a caller that needs more than one does better to
// call breakdowns() once.
std::vector<std::string> gamesInView(const std::vector<CollectionItem>& items,
                                     const std::unordered_map<std::int64_t, CardSummary>& cards) {
    return breakdowns(items, cards, nullptr, {}, {}).games;
}

GameTotals gameTotals(const std::vector<CollectionItem>& items,
                      const std::unordered_map<std::int64_t, CardSummary>& cards,
                      const Valuation* valuation, const ItemValueIndex& values,
                      const std::string& displayCurrency) {
    return breakdowns(items, cards, valuation, values, displayCurrency).totals;
}

// Passes no valuation, so moves are not converted and each keeps the currency of its card's price.
std::vector<Mover> movers(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards) {
    return breakdowns(items, cards, nullptr, {}, {}).movers;
}

// Halves round away from zero, so 1 of 8 gives 13. Shares are rounded one by one and need not add
// up to 100: three equal parts give 33 each.
int sharePercent(std::int64_t total, std::int64_t denominator) {
    const double share = double(total) / double(std::max<std::int64_t>(1, denominator)) * 100.0;
    return int(std::round(share));
}

// 5 rows need 46 * 5 + 34 = 264; 3 rows need 172 and get the minimum of 180; 20 rows need 954 and
// stop at 680, or at 420 on a page lower than 720. The product is taken as long long, so a huge
// row count meets the cap instead of overflowing.
int holdingsTableHeight(int rowCount, int pageHeight) {
    const int cap = pageHeight < 720 ? 420 : 680;
    const long long natural = 46LL * rowCount + 34;
    return int(std::min<long long>(cap, std::max<long long>(180, natural)));
}

}  // namespace marrowby
