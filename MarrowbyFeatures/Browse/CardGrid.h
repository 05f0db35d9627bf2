// The card grid: one column rule shared by every grid of cards, and a virtualised view that
// paints a CardTileModel with CardTileDelegate by that rule.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <QAbstractItemView>

class QMenu;

#include <cstdint>
#include <vector>

namespace marrowby {

class CardTileDelegate;
class CardTileModel;

// Adaptive columns: as many of at least `minimum` as fit `spacing` apart inside the width less
// twice `padding` (always one), sharing that width up to `maximum` each, the leftover split on
// both sides. A column is never narrower than `minimum`: a narrow view overflows instead.
struct GridColumns {
    qreal minimum = 158;
    qreal maximum = 220;
    qreal spacing = 22;
    qreal padding = 24;
};

namespace CardGrid {

struct Columns {
    int count = 1;
    qreal width = 0;  // each column's
    qreal left = 0;   // the first column's left edge
    qreal spacing = 0;
    [[nodiscard]] qreal x(int column) const { return left + column * (width + spacing); }
    bool operator==(const Columns&) const = default;
};

inline constexpr GridColumns cards{};
// The sets overview's tiles, without side padding.
inline constexpr GridColumns setTiles{150, 220, 14, 0};
inline constexpr qreal rowSpacing = 30;

[[nodiscard]] Columns columns(qreal width, const GridColumns& rule = cards);

}  // namespace CardGrid

// Places the cells of a CardTileModel by CardGrid::columns, rows rowSpacing apart, each as tall as
// its tallest cell, cells aligned at the top. Each item rectangle is the cell plus the tile's
// bleed, so neighbours' bleeds overlap the gaps. The view has no scroll bars of its own: it is as
// tall as its rows (height-for-width) and lives in the page's scroll area; paints and hit tests
// touch only the rows that meet the exposed rectangle.
//
// A click pushes the card's page on the enclosing NavStack; the context menu's "Open in New
// Window" opens a card window. Pages that draw something under each tile (the set page's
// check-off bar) subclass it and give cellFooterHeight() and paintCellFooter().
class CardGridView : public QAbstractItemView {
    Q_OBJECT
public:
    CardGridView(const PageEnv& env, bool showGame, QWidget* parent = nullptr);
    ~CardGridView() override;

    // Replaces the cards (a model reset); images and owned counts come from the model.
    void setCards(const std::vector<CardSummary>& cards);
    // Adds cells at the end; repeated cards get cells of their own.
    void appendCards(const std::vector<CardSummary>& cards);
    // Re-reads every cell's owned count; repaints the changed cells only.
    int refreshOwned();

    [[nodiscard]] CardTileModel* tileModel() const { return m_model; }
    [[nodiscard]] CardTileDelegate* tileDelegate() const { return m_delegate; }
    [[nodiscard]] const GridColumns& rule() const { return m_rule; }
    void setRule(const GridColumns& rule);
    [[nodiscard]] CardGrid::Columns columnsNow() const;

    // The tile's content rectangle of a cell (without bleed or footer), in view coordinates.
    [[nodiscard]] QRect tileRect(const QModelIndex& index) const;
    // The footer's rectangle under the tile; empty without a footer.
    [[nodiscard]] QRect footerRect(const QModelIndex& index) const;
    // The cell's context menu ("Open in New Window"); the caller owns it.
    [[nodiscard]] QMenu* contextMenuFor(const QModelIndex& index);
    [[nodiscard]] int gridRowCount() const;
    // The grid rows measured so far, from the top.
    [[nodiscard]] int measuredRowCount() const;
    // How far down a new grid measures at once.
    static constexpr int initialReach = 1400;
    // The cells met by the last paint.
    [[nodiscard]] int lastPaintedCells() const { return m_lastPainted; }

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // The cell of a card was activated (click or Enter); the route was pushed when a stack holds
    // the view.
    void cardOpened(std::int64_t cardId);
    void cardOpenedInWindow(std::int64_t cardId);

protected:
    // Height under each tile for a page's own strip (gap included); 0 without one.
    [[nodiscard]] virtual int cellFooterHeight() const { return 0; }
    virtual void paintCellFooter(QPainter& painter, const QRect& rect,
                                 const QModelIndex& index) const;

    [[nodiscard]] const PageEnv& env() const { return m_env; }
    // Lays the rows out again (for subclasses whose footer height changed).
    void relayout();

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] int horizontalOffset() const override { return 0; }
    [[nodiscard]] int verticalOffset() const override { return 0; }
    [[nodiscard]] bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;
    void updateGeometries() override;

private:
    // Grid rows are measured from the top as they come near; the rest count at the mean height
    // of the measured ones until then.
    struct Rows {
        int width = -1;
        CardGrid::Columns columns;
        int count = 0;             // grid rows
        std::vector<int> tops;     // per measured row
        std::vector<int> bottoms;  // per measured row, footer included
        qint64 measuredSum = 0;
        int estimate = 0;
        [[nodiscard]] int measured() const;
        [[nodiscard]] int total() const;
    };

    void open(const QModelIndex& index);
    [[nodiscard]] Rows& rowsFor(int width) const;
    [[nodiscard]] int cellHeight(int row, qreal columnWidth) const;
    [[nodiscard]] int rowHeight(const Rows& rows, int r) const;
    // Measure rows until one reaches `y` (or row `r`); true when the total height changed.
    bool measureTo(Rows& rows, int y) const;
    bool measureRows(Rows& rows, int r) const;
    void grew(const Rows& rows) const;
    [[nodiscard]] std::pair<int, int> rowsIn(const Rows& rows, int top, int bottom) const;
    void sizeCaches();
    void invalidateRows();

    PageEnv m_env;
    CardTileModel* m_model;
    CardTileDelegate* m_delegate;
    GridColumns m_rule = CardGrid::cards;
    mutable Rows m_rows;
    mutable Rows m_measured;  // the last height-for-width asked for another width
    int m_lastPainted = 0;
};

}  // namespace marrowby
