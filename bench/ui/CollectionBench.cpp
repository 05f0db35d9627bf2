// The holdings table at 100,000 holdings over 50,000 cached cards, against a bare
// QSortFilterProxyModel over a plain table model of the same rows; and the import's file read
// against the parse alone.
#include "../Interleaved.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyFeatures/Collection/HoldingRows.h"
#include "MarrowbyFeatures/Collection/HoldingsFile.h"
#include "MarrowbyFeatures/Collection/HoldingsTable.h"
#include "TempDir.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace marrowby {
namespace {

constexpr int holdingCount = 100'000;
constexpr int cardCount = 50'000;
constexpr int binderCount = 12;

struct Collection {
    std::vector<CollectionItem> items;
    std::unordered_map<std::int64_t, CardSummary> cards;
    std::optional<Valuation> valuation;
    HoldingRows::BinderNames binders;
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
        for (int b = 0; b < binderCount; ++b)
            c.binders.emplace("b" + std::to_string(b), "Binder " + std::to_string(b));
        Valuation valuation;
        valuation.currency = "USD";
        for (int i = 0; i < holdingCount; ++i) {
            CollectionItem item;
            item.id = "h" + std::to_string(i);
            item.cardId = 1 + (i % (cardCount + 500));  // a few uncached cards
            item.qty = 1 + i % 3;
            item.condition = Condition::nm;
            item.updatedAt = Date{std::chrono::milliseconds(i)};
            // Two thirds in binders, in runs of a hundred.
            if (i % 3) item.portfolioId = "b" + std::to_string(i / 100 % binderCount);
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
        r.rebuild(c.items, c.cards, indexValues(c.valuation), c.binders);
        return r;
    }();
    return rows;
}

// The baseline: seven plain columns behind a default proxy.
class PlainModel final : public QAbstractTableModel {
public:
    explicit PlainModel(const HoldingRows& rows) {
        for (const HoldingRowData& row : rows.rows())
            m_rows.push_back({row.card->name, int(row.valueMinor), int(row.change7dMinor),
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
        rows.rebuild(c.items, c.cards, indexValues(c.valuation), c.binders);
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
        rows.rebuild(c.items, c.cards, indexValues(c.valuation), c.binders);
    }
    state.counters["keysComputed"] = double(rows.keysComputed() - before);
}
BENCHMARK(CollectionRowsRebuildAfterOneChange)->Unit(benchmark::kMillisecond);

void CollectionRowsRevalue(benchmark::State& state) {
    const Collection& c = collection();
    HoldingRows& rows = warmRows();
    const ItemValueIndex values = indexValues(c.valuation);  // made on the runner in the app
    for (auto _ : state) {
        rows.revalue(c.items, c.cards, values);
        benchmark::DoNotOptimize(rows.rows().data());
    }
}
BENCHMARK(CollectionRowsRevalue)->Unit(benchmark::kMillisecond);

// The GUI thread's share of a new valuation: the figures, made on the runner, into the rows.
void CollectionRowsSetValues(benchmark::State& state) {
    const Collection& c = collection();
    HoldingRows& rows = warmRows();
    const ItemValueIndex values = indexValues(c.valuation);
    const std::vector<HoldingRowValue> figures = HoldingRows::valuesOf(c.items, c.cards, values);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<HoldingRowValue> next = figures;
        state.ResumeTiming();
        rows.setValues(std::move(next));
        benchmark::DoNotOptimize(rows.rows().data());
    }
}
BENCHMARK(CollectionRowsSetValues)->Unit(benchmark::kMillisecond);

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
    const ItemValueIndex values = indexValues(c.valuation);  // the page's, made once per valuation
    for (auto _ : state) {
        benchmark::DoNotOptimize(breakdowns(c.items, c.cards, &*c.valuation, values, "USD"));
        benchmark::DoNotOptimize(binderCounts(c.items));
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

constexpr QSize viewSize(1280, 800);

// The real table as the page sets it up: ideal widths, the page's first order, game tags.
std::unique_ptr<HoldingsTableView> realTable(const HoldingRows& rows) {
    auto view = std::make_unique<HoldingsTableView>();
    auto* model = new HoldingsTableModel(view.get());
    view->setModel(model);
    for (int i = 0; i < model->columnCount(); ++i)
        view->horizontalHeader()->resizeSection(i, HoldingsTableModel::idealWidth[i]);
    model->setRows(&rows, rows.order({}, std::nullopt, {{HoldingColumn::value, false}}), true,
                   "en_US");
    view->resize(viewSize);
    return view;
}

std::unique_ptr<QTableView> baselineTable(QAbstractItemModel* source) {
    auto view = std::make_unique<QTableView>();
    auto* proxy = new QSortFilterProxyModel(view.get());
    proxy->setSourceModel(source);
    view->setModel(proxy);
    view->resize(viewSize);
    return view;
}

// Set the data, lay out and grab a 1280 × 800 view, against the baseline doing the same; pairs
// interleaved, the ratio in the counters. Views are torn down outside the timing.
void CollectionTableFirstPaint(benchmark::State& state) {
    const HoldingRows& rows = warmRows();
    PlainModel plain(rows);
    (void)realTable(rows)->grab();  // fonts and styles loaded once, for both
    (void)baselineTable(&plain)->grab();
    bench::Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run(
            [&] {
                std::unique_ptr<HoldingsTableView> view;
                QPixmap frame;
                const double seconds = bench::secondsOf([&] {
                    view = realTable(rows);
                    frame = view->grab();
                });
                benchmark::DoNotOptimize(frame);
                return seconds;
            },
            [&] {
                std::unique_ptr<QTableView> view;
                QPixmap frame;
                const double seconds = bench::secondsOf([&] {
                    view = baselineTable(&plain);
                    frame = view->grab();
                });
                benchmark::DoNotOptimize(frame);
                return seconds;
            });
    }
}
BENCHMARK(CollectionTableFirstPaint)->Apply(bench::pairs);

// One frame after scrolling by a page, painted into the frame kept from the last one.
void CollectionTableScrolledFrame(benchmark::State& state) {
    const std::unique_ptr<HoldingsTableView> view = realTable(warmRows());
    QImage frame(viewSize, QImage::Format_ARGB32_Premultiplied);
    view->render(&frame);
    QScrollBar* bar = view->verticalScrollBar();
    if (bar->maximum() <= bar->pageStep()) {
        state.SkipWithError("the table does not scroll");
        return;
    }
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view->render(&frame);
    }
}
BENCHMARK(CollectionTableScrolledFrame)->Unit(benchmark::kMillisecond);

// A new order given to the shown table, as a sort or a filter keystroke gives it: the model's
// reset, then the columns fitted again (the same rows need no new measure).
void CollectionTableNewOrder(benchmark::State& state) {
    const HoldingRows& rows = warmRows();
    const std::unique_ptr<HoldingsTableView> view = realTable(rows);
    auto* model = static_cast<HoldingsTableModel*>(view->model());
    const std::vector<int> orders[] = {
        rows.order({}, std::nullopt, {{HoldingColumn::value, false}}),
        rows.order({}, std::nullopt, {{HoldingColumn::name, true}})};
    std::size_t next = 0;
    for (auto _ : state) {
        model->setRows(&rows, orders[next], true, "en_US");
        next ^= 1;
    }
}
BENCHMARK(CollectionTableNewOrder)->Unit(benchmark::kMillisecond);

// A CSV file of 19,999,999 bytes, one below the import's limit, made once.
const QString& largeCSV() {
    static const testsupport::TempDir folder;
    static const QString path = [] {
        const Collection& c = collection();
        std::string text = CollectionCSV::exportCsv(c.items, c.cards, {}, {});
        const std::string body = text.substr(text.find('\n') + 1);
        constexpr std::size_t size = CollectionPage::importLimit - 1;
        while (text.size() < size) text += body;
        text.resize(text.rfind('\n', size - 1) + 1);
        text.append(size - text.size(), '\n');  // blank records: read, then left out
        const auto file = folder / "collection.csv";
        std::ofstream(file, std::ios::binary) << text;
        return QString::fromStdString(file.string());
    }();
    return path;
}

// The page's read of the file and its parse, against the parse of the same bytes in memory.
void CollectionCSVFileRead(benchmark::State& state) {
    const QString& path = largeCSV();
    const std::optional<std::string> bytes = readSmallFile(path, CollectionPage::importLimit);
    if (!bytes || bytes->size() != std::size_t(CollectionPage::importLimit - 1)) {
        state.SkipWithError("the file was not read whole");
        return;
    }
    bench::Interleaved pairs(state);
    for (auto _ : state) {
        pairs.run(
            [&] {
                std::optional<CollectionCSV::ImportResult> result;
                const double seconds = bench::secondsOf(
                    [&] { result = importHoldingsFile(path, CollectionPage::importLimit); });
                benchmark::DoNotOptimize(result);
                return seconds;
            },
            [&] {
                std::optional<CollectionCSV::ImportResult> result;
                const double seconds =
                    bench::secondsOf([&] { result = CollectionCSV::importHoldings(*bytes); });
                benchmark::DoNotOptimize(result);
                return seconds;
            });
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->size()));
}
BENCHMARK(CollectionCSVFileRead)->Apply(bench::pairs);

}  // namespace
}  // namespace marrowby
