// The holdings table: a model over the rows in the page's order, a view with rows of one fixed
// height, and the delegate that paints every cell.
#pragma once

#include "MarrowbyFeatures/Collection/HoldingRows.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marrowby {

class ImageLoader;

class HoldingsTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit HoldingsTableModel(QObject* parent = nullptr);

    // `rows` must outlive the model or the next call; `order` indexes into it.
    void setRows(const HoldingRows* rows, std::vector<int> order, bool gameTags,
                 std::string locale);
    [[nodiscard]] const HoldingRowData* row(int index) const;
    // Every row the order picks from, shown or not.
    [[nodiscard]] const HoldingRows* allRows() const { return m_rows; }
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

// Paints every cell. Thumbnails are asked of the image loader only for the rows it paints, kept
// by address and size for a few screens, and each arrival repaints the rows showing it.
class HoldingsDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    HoldingsDelegate(QAbstractItemView* view, ImageLoader* loader);
    ~HoldingsDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

    // The condition cell's words as laid out in a cell `width` wide: each shortened to the room
    // left, a word with no room left out, so a frame is never cut.
    struct Word {
        QString text;
        QRect rect;  // in the cell; the frame's rectangle for the flag
        enum class Kind { condition, trade, flag } kind = Kind::condition;
    };
    [[nodiscard]] static std::vector<Word> conditionWords(const HoldingRowData& row, int width);

    // The narrowest cell of `column` that shows the row's texts whole.
    [[nodiscard]] static int wholeWidth(const HoldingRowData& row, HoldingColumn column,
                                        const std::string& locale, bool tags);

    static constexpr int inset = 8;    // left and right of every cell's content
    static constexpr int padding = 3;  // above and below
    static constexpr int imageWidth = 30;
    static constexpr int imageSpacing = 10;
    static constexpr int keptThumbnails = 240;

private:
    struct Caches;
    struct Thumbnail;
    Thumbnail& thumbnailFor(const HoldingRowData& row, const QSizeF& card, qreal dpr) const;
    void paintCard(QPainter& painter, const QRect& box, const HoldingRowData& row, bool tags) const;
    void arrived(const QString& url) const;

    QPointer<QAbstractItemView> m_view;
    QPointer<ImageLoader> m_loader;
    std::unique_ptr<Caches> m_caches;
};

// The column titles, each beside its sort indicator when sorted. A title shortens with an
// ellipsis to leave the indicator its room, so the two never overlap at any section width.
class HoldingsHeader final : public QHeaderView {
    Q_OBJECT

public:
    explicit HoldingsHeader(QWidget* parent = nullptr);

    // The narrowest section that shows the title and the indicator whole.
    [[nodiscard]] int wholeWidth(int logicalIndex) const;

    // Whether the user holds a section down: a resize now is a column dragged.
    [[nodiscard]] bool pressed() const { return m_pressed; }

    static constexpr int indicatorSize = 10;
    static constexpr int indicatorGap = 4;
    static constexpr int trailing = 4;  // after the indicator, before the next section

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where a section `rect` shows its title (the shortened text) and its indicator (empty
    // while the section is not sorted).
    struct Layout {
        QString title;
        QRect text;
        QRect indicator;
    };
    [[nodiscard]] Layout layout(int logicalIndex, const QRect& rect) const;
    [[nodiscard]] QString title(int logicalIndex) const;

    bool m_pressed = false;
};

// Rows 46 px under a 34 px header. A right-button press leaves the selection alone.
// Each column is at least its ideal width, wider when its title and sort indicator need it; room
// left over goes to the columns whose texts would be cut, as the rows and the width change. A
// column the user drags keeps the width it was given.
class HoldingsTableView final : public QTableView {
    Q_OBJECT

public:
    // `loader` serves the thumbnails; without one every card shows its placeholder.
    HoldingsTableView(ImageLoader* loader, QWidget* parent);
    explicit HoldingsTableView(QWidget* parent = nullptr) : HoldingsTableView(nullptr, parent) {}
    [[nodiscard]] HoldingsHeader* header() const {
        return static_cast<HoldingsHeader*>(horizontalHeader());
    }
    void setModel(QAbstractItemModel* model) override;

    static constexpr int rowHeight = 46;
    static constexpr int headerHeight = 34;
    // The longest rows of a column, by its texts' lengths, are measured: enough to find the widest.
    static constexpr int measuredRows = 24;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void measure();
    // Sizes the columns for the rows and the width now; a column the user dragged keeps its width.
    void fitColumns();

    // What the widths were measured for: a new order of the same rows needs no new measure.
    struct Measured {
        const HoldingRows* rows = nullptr;
        std::uint64_t generation = 0;
        bool tags = false;
        std::string locale;
        bool operator==(const Measured&) const = default;
    };
    Measured m_measured;
    std::vector<int> m_whole;    // per column, the width that shows every row whole
    std::vector<int> m_dragged;  // per column, the width the user dragged it to; 0 for none
    bool m_fitting = false;
};

}  // namespace marrowby
