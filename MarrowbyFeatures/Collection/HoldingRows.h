// The rows of the holdings table and the numbers beside it, as plain data: built once per model
// change, then filtered and sorted into an order of row indices without a display.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Models/Valuation.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyFeatures/AppModel/ItemValueIndex.h"

#include <QCollator>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marrowby {

// What the rows of one card show of it and are filtered and sorted by. One per card, shared by
// its rows and never changed: a build that finds the card's texts changed makes a new one, and
// the rows shown keep theirs.
struct HoldingCard {
    bool cached = false;  // the card was in the cache
    std::string game;
    QString name;
    QString setLine;
    std::optional<std::string> image;
    // Filter keys: NFC, lower-cased in the root locale; set name and number empty without a card.
    std::string nameKey;
    std::string setNameKey;
    std::string numberKey;
    // Index into HoldingRows' collation key table.
    int nameSort = 0;
};

struct HoldingRowData {
    std::string id;
    std::int64_t cardId = 0;
    // Set by every build.
    std::shared_ptr<const HoldingCard> card;
    QString printing;
    QString condition;
    std::int64_t qty = 0;
    std::int64_t valueMinor = -1;
    std::optional<Money> value;
    std::int64_t change7dMinor = 0;
    std::optional<Money> change7d;
    std::int64_t paidMinor = -1;
    std::optional<Money> paid;
    QString binder;
    bool forTrade = false;
    Date updatedAt{};
    std::optional<QString> flag;

    // Indices into HoldingRows' collation key table.
    int conditionSort = 0;
    int binderSort = 0;
};

// A row's figures under one valuation.
struct HoldingRowValue {
    std::int64_t valueMinor = -1;
    std::optional<Money> value;
    std::int64_t change7dMinor = 0;
    std::optional<Money> change7d;
    std::optional<QString> flag;
};

enum class HoldingColumn { name, value, change7d, paid, qty, condition, binder, updatedAt };

struct HoldingSort {
    HoldingColumn column = HoldingColumn::value;
    bool ascending = false;
    bool operator==(const HoldingSort&) const = default;
};
using HoldingSortChain = std::vector<HoldingSort>;

// The table's columns in display order, and which field each sorts by.
inline constexpr HoldingColumn holdingTableColumns[] = {
    HoldingColumn::name, HoldingColumn::value,     HoldingColumn::change7d, HoldingColumn::paid,
    HoldingColumn::qty,  HoldingColumn::condition, HoldingColumn::binder};

// A header click: the column already first turns around; any other moves to the front,
// ascending, and its older entry goes.
HoldingSortChain clickedHeader(HoldingSortChain chain, HoldingColumn column);

class HoldingRows {
public:
    using BinderNames = std::unordered_map<std::string, std::string>;

    // A card's image text as the address to load; none for no address.
    using ImageResolver =
        std::function<std::optional<std::string>(const std::optional<std::string>&)>;

    // Collation in `locale`: case ignored, digit runs by value. Rows carry the image addresses
    // `resolveImage` makes of the cards' image texts; without it they carry none.
    explicit HoldingRows(const QLocale& locale, ImageResolver resolveImage = {});

    // Rows as built, and the collation ranks their text keys index: shown once installed. A
    // build on another thread makes new ones and leaves the shown ones alone.
    struct Built {
        std::shared_ptr<std::vector<HoldingRowData>> rows =
            std::make_shared<std::vector<HoldingRowData>>();
        std::shared_ptr<const std::vector<int>> rank = std::make_shared<const std::vector<int>>();
    };

    // Rows for `items` in their order. The collation keys of texts met before are reused. Only
    // the caches behind the rows change: one build at a time, on any thread, while the
    // installed rows are read on another.
    [[nodiscard]] Built build(const std::vector<CollectionItem>& items,
                              const std::unordered_map<std::int64_t, CardSummary>& cards,
                              const ItemValueIndex& values, const BinderNames& binders);
    // Shows `next`; gives back what it replaces.
    Built install(Built next);
    [[nodiscard]] const Built& installed() const { return m_built; }
    // Counts the changes to the installed rows: each install and each setValues.
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }

    // The figures of rows built from `items`, under a new valuation; on any thread.
    [[nodiscard]] static std::vector<HoldingRowValue> valuesOf(
        const std::vector<CollectionItem>& items,
        const std::unordered_map<std::int64_t, CardSummary>& cards, const ItemValueIndex& values);
    // Puts them in the installed rows, which were built from the same holdings: the same rows
    // as a build, at a fraction of its work.
    void setValues(std::vector<HoldingRowValue> values);

    // Builds and installs at once.
    void rebuild(const std::vector<CollectionItem>& items,
                 const std::unordered_map<std::int64_t, CardSummary>& cards,
                 const ItemValueIndex& values, const BinderNames& binders);
    void revalue(const std::vector<CollectionItem>& items,
                 const std::unordered_map<std::int64_t, CardSummary>& cards,
                 const ItemValueIndex& values);

    [[nodiscard]] const std::vector<HoldingRowData>& rows() const { return *m_built.rows; }
    // Indices of the rows that pass the filters, sorted by the chain; ties keep item order.
    [[nodiscard]] std::vector<int> order(const QString& query,
                                         const std::optional<std::string>& game,
                                         const HoldingSortChain& chain) const {
        return order(m_built, query, game, chain);
    }
    // The same of rows not installed yet.
    [[nodiscard]] static std::vector<int> order(const Built& built, const QString& query,
                                                const std::optional<std::string>& game,
                                                const HoldingSortChain& chain);
    // Negative, zero or positive as `a` sorts before, with or after `b` under one comparator.
    [[nodiscard]] int compare(const HoldingRowData& a, const HoldingRowData& b,
                              const HoldingSort& sort) const {
        return compare(*m_built.rank, a, b, sort);
    }

    // How many collation keys were computed since construction; read it while no build runs.
    [[nodiscard]] std::size_t keysComputed() const { return m_keysComputed; }

private:
    // What rows show of a card, and the card's texts it was made from.
    struct CardEntry {
        std::string name;
        std::optional<std::string> subtitle;
        std::string setName;
        std::string number;
        std::shared_ptr<const HoldingCard> shown;
    };
    struct Label {
        QString text;
        int sort = -1;  // none until a column sorts by it
    };

    static HoldingRowValue valueOf(const CollectionItem& item, const CardSummary* card,
                                   const ItemValueIndex& values, std::size_t& valueCursor);
    static void setValue(HoldingRowData& row, HoldingRowValue value);
    int sortKey(const QString& text);
    const std::optional<std::string>& imageAddress(const std::optional<std::string>& text);
    // Ranks every key, those added since the last call placed among the others: comparing ranks
    // compares the keys.
    [[nodiscard]] std::vector<int> rankKeys();
    [[nodiscard]] static int compare(const std::vector<int>& rank, const HoldingRowData& a,
                                     const HoldingRowData& b, const HoldingSort& sort);
    // What `column` sorts `row` by: a number, or a text's rank.
    [[nodiscard]] static std::int64_t sortValue(const std::vector<int>& rank,
                                                const HoldingRowData& row, HoldingColumn column);
    // Sorts row indices stably by the chain, its first N comparators' values copied beside them.
    template <std::size_t N>
    static void sortKept(const Built& built, std::vector<int>& kept, const HoldingSortChain& chain);
    const std::shared_ptr<const HoldingCard>& cardOf(std::int64_t cardId, const CardSummary* card);
    const Label& label(const std::string& text, bool sorted);

    QCollator m_collator;
    std::vector<QCollatorSortKey> m_keys;
    std::size_t m_keysComputed = 0;
    std::vector<int> m_byCollation;  // key indices in collation order
    QHash<QString, int> m_keyIndex;
    ImageResolver m_resolveImage;
    std::unordered_map<std::string, std::optional<std::string>> m_images;  // by image text
    // Cards by id and conditions, printings and binder names by text: a rebuild converts and
    // folds only what it has not met.
    std::unordered_map<std::int64_t, CardEntry> m_cards;
    std::unordered_map<std::string, Label> m_labels;
    Built m_built;
    std::uint64_t m_generation = 0;
};

// The trimmed, lower-cased filter text, as the row filter uses it.
std::string filterKey(const QString& query);

// Game slugs of the cached cards of `items`, those of the shelf line first in its order, then
// the others as first met.
std::vector<std::string> gamesInView(const std::vector<CollectionItem>& items,
                                     const std::unordered_map<std::int64_t, CardSummary>& cards);

// Holdings per binder id; holdings in no binder are not counted.
std::unordered_map<std::string, std::size_t> binderCounts(const std::vector<CollectionItem>& items);

struct GameTotal {
    std::string game;
    std::int64_t minor = 0;
};
struct GameTotals {
    std::string currency;
    std::vector<GameTotal> games;  // largest first
    std::int64_t denominator = 1;
};
GameTotals gameTotals(const std::vector<CollectionItem>& items,
                      const std::unordered_map<std::int64_t, CardSummary>& cards,
                      const Valuation* valuation, const ItemValueIndex& values,
                      const std::string& displayCurrency);
// Halves away from zero.
int sharePercent(std::int64_t total, std::int64_t denominator);

struct Mover {
    CollectionItem item;
    CardSummary card;
    std::int64_t move = 0;
    // What the move is measured against, and in which currency: the card's market price times
    // the quantity, or, when the valuation values the holding in another (display) currency,
    // the holding's value there with the move converted at the same rate.
    std::optional<std::int64_t> base;
    std::string currency;  // empty: the card has no price
};
// At most five, by absolute move, ties in holding order.
std::vector<Mover> movers(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards);

struct HoldingBreakdowns {
    std::vector<std::string> games;  // as gamesInView
    GameTotals totals;               // as gameTotals
    std::vector<Mover> movers;       // as movers
};
// All three in one pass over the holdings.
HoldingBreakdowns breakdowns(const std::vector<CollectionItem>& items,
                             const std::unordered_map<std::int64_t, CardSummary>& cards,
                             const Valuation* valuation, const ItemValueIndex& values,
                             const std::string& displayCurrency);

// min(cap, max(180, 46 × rows + 34)), cap 420 below a 720 px page, else 680.
int holdingsTableHeight(int rowCount, int pageHeight);

}  // namespace marrowby
