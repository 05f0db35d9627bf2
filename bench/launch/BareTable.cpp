// The memory baseline: the holdings table's seven columns read straight from a store file into
// a QStandardItemModel behind a QSortFilterProxyModel, shown in a QTableView.
// Usage: BareTable STORE VALUATION_KEY
#include "MarrowbyCore/Store/SqliteDatabase.h"
#include "MarrowbyCore/Store/SqliteStatement.h"
#include "MarrowbyFeatures/Support/LaunchProbe.h"

#include <QApplication>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <filesystem>
#include <string>

using marrowby::SqliteDatabase;
using marrowby::SqliteStatement;
using marrowby::SqliteValue;

// Loads everything before the window shows: two id lookups first, then one pass over the holdings
// that joins them in memory and appends a row each.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    marrowby::launchProbe::installIfAsked(app);
    // QApplication has already removed the options it recognises from argv, so the count covers
    // the program name and the two arguments; with fewer, the exit code is 2.
    if (argc < 3) return 2;
    SqliteDatabase db{std::filesystem::path(argv[1])};

    // Value in minor units by holding id, for the one valuation key; filled before the holdings
    // query because each row looks itself up here.
    QHash<QString, qint64> values;
    const SqliteValue key[] = {SqliteValue::text(argv[2])};
    db.run(
        "SELECT json_extract(body, '$.id'), json_extract(body, '$.value.minor') "
        "FROM valuation_item WHERE key = ?",
        key, [&](const SqliteStatement& row) {
            values.insert(QString::fromStdString(row.text(0)), row.integer(1));
        });
    QHash<QString, QString> binders;
    db.run("SELECT id, json_extract(body, '$.name') FROM record WHERE kind = 'portfolio'", {},
           [&](const SqliteStatement& row) {
               binders.insert(QString::fromStdString(row.text(0)),
                              QString::fromStdString(row.text(1)));
           });

    auto* model = new QStandardItemModel(0, 7, &app);
    model->setHorizontalHeaderLabels({"Name", "Value", "7d", "Paid", "Qty", "Condition", "Binder"});
    // The left join keeps a holding whose card is not in the cache. The 7d change is multiplied by
    // the quantity: a change of 250 on 3 copies gives 750.
    db.run(
        "SELECT r.id, json_extract(c.body, '$.name'), "
        "json_extract(c.body, '$.change_7d') * json_extract(r.body, '$.qty'), "
        "json_extract(r.body, '$.cost_minor'), json_extract(r.body, '$.qty'), "
        "json_extract(r.body, '$.condition'), json_extract(r.body, '$.portfolio_id') "
        "FROM record r LEFT JOIN card_cache c ON c.id = json_extract(r.body, '$.card_id') "
        "WHERE r.kind = 'item' AND r.deleted = 0",
        {}, [&](const SqliteStatement& row) {
            const QString id = QString::fromStdString(row.text(0));
            QList<QStandardItem*> cells;
            cells << new QStandardItem(QString::fromStdString(row.text(1)));
            auto* value = new QStandardItem;
            // A holding absent from the valuation shows -1, which keeps it apart from a value of
            // 0. Numbers are stored as numbers, not text, so the proxy sorts 9 before 10.
            value->setData(values.value(id, -1), Qt::DisplayRole);
            auto* change = new QStandardItem;
            change->setData(qlonglong(row.integer(2)), Qt::DisplayRole);
            auto* paid = new QStandardItem;
            paid->setData(qlonglong(row.integer(3)), Qt::DisplayRole);
            auto* qty = new QStandardItem;
            qty->setData(qlonglong(row.integer(4)), Qt::DisplayRole);
            // The append order must match the header labels, since a cell's position decides its
            // column.
            cells << value << change << paid << qty;
            cells << new QStandardItem(QString::fromStdString(row.text(5)));
            // An unknown binder id gives an empty cell.
            cells << new QStandardItem(binders.value(QString::fromStdString(row.text(6))));
            // The model takes ownership of the cells.
            model->appendRow(cells);
        });
    auto* proxy = new QSortFilterProxyModel(&app);
    proxy->setSourceModel(model);
    // Declared after the application, so it is destroyed before the application deletes the proxy
    // and model it owns.
    QTableView view;
    view.setModel(proxy);
    view.setSortingEnabled(true);
    view.resize(1280, 820);
    view.show();
    return QApplication::exec();
}
