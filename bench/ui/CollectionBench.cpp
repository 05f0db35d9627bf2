// The holdings table's engine at 100,000 holdings over 50,000 cached cards, against a bare
// QSortFilterProxyModel over a plain table model of the same rows.
#include "MarrowbyFeatures/Collection/HoldingRows.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace marrowby {
namespace {

constexpr int holdingCount = 100'000;
constexpr int cardCount = 50'000;

struct Collection {
    std::vector<CollectionItem> items;
    std::unordered_map<std::int64_t, CardSummary> cards;
    std::optional<Valuation> valuation;
};

const Collection& collection() {
    static const Collection built = [] {
        Collection c;
        const char* games[] = {"pokemon", "mtg", "onepiece", "lorcana"};
        for (int i = 1; i <= cardCount; ++i) {
            CardSummary card;
            card.id = i;
            card.game = games[i % 4];
            card.setName = "Set " + std::to_string(i % 300);
            card.number = std::to_string(i % 250);
            card.name = "Card " + std::to_string((i * 7919) % cardCount);
            card.marketPrice = Money{i % 5000, "USD"};
            if (i % 3) card.change7d = (i % 2 ? 1 : -1) * (i % 400);
            c.cards.emplace(i, card);
        }
        Valuation valuation;
        valuation.currency = "USD";
        for (int i = 0; i < holdingCount; ++i) {
            CollectionItem item;
            item.id = "h" + std::to_string(i);
            item.cardId = 1 + (i % (cardCount + 500));  // a few uncached cards
            item.qty = 1 + i % 3;
            item.condition = Condition::nm;
            item.updatedAt = Date{std::chrono::milliseconds(i)};
            c.items.push_back(item);
            if (i % 10)
                valuation.items.push_back(
                    {item.id, Money{(i * 37) % 90000, "USD"}, {}, {}, false, false, {}});
        }
        c.valuation = std::move(valuation);
        return c;
    }();
    return built;
}

HoldingRows& warmRows() {
    static HoldingRows rows = [] {
        HoldingRows r{QLocale(QLocale::English, QLocale::UnitedStates)};
        const Collection& c = collection();
        r.rebuild(c.items, c.cards, indexValues(c.valuation), {});
        return r;
    }();
    return rows;
}

// The baseline: seven plain columns behind a default proxy.
class PlainModel final : public QAbstractTableModel {
public:
    explicit PlainModel(const HoldingRows& rows) {
        for (const HoldingRowData& row : rows.rows())
            m_rows.push_back({row.name, int(row.valueMinor), int(row.change7dMinor),
                              int(row.paidMinor), int(row.qty), row.condition, row.binder});
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 7;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const Row& row = m_rows[std::size_t(index.row())];
        switch (index.column()) {
            case 0:
                return row.name;
            case 1:
                return row.value;
            case 2:
                return row.change;
            case 3:
                return row.paid;
            case 4:
                return row.qty;
            case 5:
                return row.condition;
            default:
                return row.binder;
        }
    }

private:
    struct Row {
        QString name;
        int value, change, paid, qty;
        QString condition, binder;
    };
    std::vector<Row> m_rows;
};

void CollectionRowsFirstBuild(benchmark::State& state) {
    const Collection& c = collection();
    for (auto _ : state) {
        HoldingRows rows{QLocale(QLocale::English, QLocale::UnitedStates)};
        rows.rebuild(c.items, c.cards, indexValues(c.valuation), {});
        benchmark::DoNotOptimize(rows.rows().data());
    }
}
BENCHMARK(CollectionRowsFirstBuild)->Unit(benchmark::kMillisecond);

void CollectionRowsRebuildAfterOneChange(benchmark::State& state) {
    Collection c = collection();
    HoldingRows& rows = warmRows();
    const std::size_t before = rows.keysComputed();
    for (auto _ : state) {
        c.items[5].qty += 1;
        rows.rebuild(c.items, c.cards, indexValues(c.valuation), {});
    }
    state.counters["keysComputed"] = double(rows.keysComputed() - before);
}
BENCHMARK(CollectionRowsRebuildAfterOneChange)->Unit(benchmark::kMillisecond);

void CollectionSort(benchmark::State& state) {
    const HoldingRows& rows = warmRows();
    const HoldingColumn column = HoldingColumn(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(rows.order({}, std::nullopt, {{column, true}}).data());
}
BENCHMARK(CollectionSort)
    ->Arg(int(HoldingColumn::name))
    ->Arg(int(HoldingColumn::value))
    ->Unit(benchmark::kMillisecond);

void CollectionHeaderClickOnThreeEntryChain(benchmark::State& state) {
    const HoldingRows& rows = warmRows();
    const HoldingSortChain chain{
        {HoldingColumn::value, false}, {HoldingColumn::qty, true}, {HoldingColumn::name, true}};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rows.order({}, std::nullopt, clickedHeader(chain, HoldingColumn::qty)).data());
}
BENCHMARK(CollectionHeaderClickOnThreeEntryChain)->Unit(benchmark::kMillisecond);

void CollectionFilterKeystroke(benchmark::State& state) {
    const HoldingRows& rows = warmRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rows.order(QStringLiteral("card 12"), std::nullopt, {{HoldingColumn::value, false}})
                .data());
}
BENCHMARK(CollectionFilterKeystroke)->Unit(benchmark::kMillisecond);

void CollectionBreakdownsGamesAndCounts(benchmark::State& state) {
    const Collection& c = collection();
    for (auto _ : state) {
        const ItemValueIndex values = indexValues(c.valuation);
        benchmark::DoNotOptimize(gameTotals(c.items, c.cards, c.valuation, values, "USD"));
        benchmark::DoNotOptimize(movers(c.items, c.cards));
        benchmark::DoNotOptimize(gamesInView(c.items, c.cards));
    }
}
BENCHMARK(CollectionBreakdownsGamesAndCounts)->Unit(benchmark::kMillisecond);

void CollectionBaselineProxySort(benchmark::State& state) {
    PlainModel model(warmRows());
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    const int column = int(state.range(0));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        proxy.sort(column, order);
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
}
BENCHMARK(CollectionBaselineProxySort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void CollectionBaselineProxyFilter(benchmark::State& state) {
    PlainModel model(warmRows());
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterKeyColumn(0);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    bool flip = false;
    for (auto _ : state) {
        proxy.setFilterFixedString(flip ? QStringLiteral("card 12") : QStringLiteral("card 1"));
        flip = !flip;
    }
}
BENCHMARK(CollectionBaselineProxyFilter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marrowby
