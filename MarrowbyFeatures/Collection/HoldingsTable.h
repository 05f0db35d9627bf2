// The holdings table: a model over the rows in the page's order, a view with rows of one fixed
// height, and the delegate that paints every cell.
#pragma once

#include "MarrowbyFeatures/Collection/HoldingRows.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <string>
#include <vector>

namespace marrowby {

class HoldingsTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit HoldingsTableModel(QObject* parent = nullptr);

    // `rows` must outlive the model or the next call; `order` indexes into it.
    void setRows(const HoldingRows* rows, std::vector<int> order, bool gameTags,
                 std::string locale);
    [[nodiscard]] const HoldingRowData* row(int index) const;
    [[nodiscard]] int indexOf(const std::string& id) const;
    [[nodiscard]] bool showsGameTags() const { return m_gameTags; }
    [[nodiscard]] const std::string& locale() const { return m_locale; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // What a cell reads as text: "—" where a value is missing.
    [[nodiscard]] static QString cellText(const HoldingRowData& row, HoldingColumn column,
                                          const std::string& locale);
    [[nodiscard]] static QString title(HoldingColumn column);
    static constexpr int minimumWidth[] = {170, 80, 70, 64, 32, 70, 60};
    static constexpr int idealWidth[] = {220, 92, 86, 80, 40, 110, 90};

private:
    const HoldingRows* m_rows = nullptr;
    std::vector<int> m_order;
    bool m_gameTags = false;
    std::string m_locale;
};

class HoldingsDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
};

// Rows 46 px under a 34 px header. A right-button press leaves the selection alone.
class HoldingsTableView final : public QTableView {
    Q_OBJECT

public:
    explicit HoldingsTableView(QWidget* parent = nullptr);
    static constexpr int rowHeight = 46;
    static constexpr int headerHeight = 34;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace marrowby
