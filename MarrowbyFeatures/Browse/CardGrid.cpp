/*
 * Shows cards as tiles in equal columns, measuring and painting rows as the page comes near them.
 * setCards() and appendCards() turn card summaries into items of the tile model; rowsFor() keeps
 * the row positions for a width, and measureTo() and measureRows() extend them downwards from the
 * top. Painting, hit tests and tile rectangles read those positions, while the rows below count at
 * an estimated height, so the total height can change as rows get measured. grew() then tells the
 * page's layout after the current event. Whatever moves all rows, such as new cards or another
 * rule, has to go through invalidateRows().
 */
#include "MarrowbyFeatures/Browse/CardGrid.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/CardTileDelegate.h"
#include "MarrowbyUI/Cards/CardTileModel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>

namespace marrowby {

CardGrid::Columns CardGrid::columns(qreal width, const GridColumns& rule) {
    Columns result;
    result.spacing = rule.spacing;
    const qreal inner = std::max<qreal>(0, width - 2 * rule.padding);
    // n columns need n minimums but n - 1 gaps, so one gap is added to the width before dividing.
    // For a width of 1000 under the default rule, inner is 952 and (952 + 22) / (158 + 22) is 5.4,
    // so 5 columns fit.
    const int fit =
        static_cast<int>(std::floor((inner + rule.spacing) / (rule.minimum + rule.spacing)));
    result.count = std::max(1, fit);
    const qreal share = (inner - rule.spacing * (result.count - 1)) / result.count;
    // Five columns share 952 - 88 as 172.8 each, inside the limits. At a width of 350 one column
    // fits and its share of 302 is cut to 220.
    result.width = std::clamp(share, rule.minimum, rule.maximum);
    const qreal used = result.width * result.count + rule.spacing * (result.count - 1);
    // The 82 left over at a width of 350 is split, so left is 24 + 41 = 65. When the minimum makes
    // the columns wider than inner, the leftover is negative and the first column stays at the
    // padding.
    result.left = rule.padding + std::max<qreal>(0, (inner - used) / 2);
    return result;
}

namespace {

CardTileItem itemOf(const AppModel& model, const CardSummary& card) {
    CardTileItem item;
    item.card = card;
    if (const auto url = model.imageURL(card.image)) {
        item.imageURL = QUrl(QString::fromStdString(*url));
    }
    item.owned = static_cast<int>(model.owned(card.id).value_or(0));
    return item;
}

// With the model's image addresses and owned counts when the page has a model.
std::vector<CardTileItem> itemsOf(const PageEnv& env, const std::vector<CardSummary>& cards) {
    std::vector<CardTileItem> items;
    items.reserve(cards.size());
    if (const AppModel* model = env.context ? env.context->model() : nullptr) {
        for (const CardSummary& card : cards) items.push_back(itemOf(*model, card));
    } else {
        for (const CardSummary& card : cards) items.push_back(CardTileItem{card, {}, 0});
    }
    return items;
}

}  // namespace

CardGridView::CardGridView(const PageEnv& env, bool showGame, QWidget* parent)
    : QAbstractItemView(parent), m_env(env), m_model(new CardTileModel(showGame, this)) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setModel(m_model);
    m_delegate = new CardTileDelegate(this, env.context ? env.context->images() : nullptr, this);
    setItemDelegate(m_delegate);
    connect(this, &QAbstractItemView::clicked, this, &CardGridView::open);
    connect(this, &QAbstractItemView::activated, this, &CardGridView::open);
    if (AppModel* model = env.context ? env.context->model() : nullptr) {
        connect(model, &AppModel::itemsChanged, this, &CardGridView::refreshOwned);
    }
}

CardGridView::~CardGridView() {
    // Has to happen here, while the grid's own part of the view still exists: child objects are
    // deleted later, in the base destructors.
    m_delegate->detachFromView();
}

void CardGridView::setRule(const GridColumns& rule) {
    m_rule = rule;
    invalidateRows();
}

void CardGridView::setCards(const std::vector<CardSummary>& cards) {
    m_model->setItems(itemsOf(m_env, cards));
    // sizeCaches() reads the model's row count, so it has to follow the change of items.
    sizeCaches();
}

void CardGridView::appendCards(const std::vector<CardSummary>& cards) {
    m_model->append(itemsOf(m_env, cards));
    sizeCaches();
}

int CardGridView::refreshOwned() {
    const AppModel* model = m_env.context ? m_env.context->model() : nullptr;
    if (!model) return 0;
    return m_model->updateOwned(
        [model](std::int64_t id) { return static_cast<int>(model->owned(id).value_or(0)); });
}

void CardGridView::sizeCaches() {
    // Every cell's layout at two widths (the shown one and a resize's), and a few screens of
    // artwork, so a scroll through the grid never rebuilds one it built before.
    const int rows = m_model->rowCount();
    // 500 cells ask for 2 * 500 + 64 = 1064 layouts, unless keptLayouts is larger.
    m_delegate->setCacheCapacity(std::max(CardTileDelegate::keptLayouts, 2 * rows + 64),
                                 CardTileDelegate::keptArtwork);
}

void CardGridView::invalidateRows() {
    // Both tables go, since a change of cards, rule or footer height makes the positions wrong at
    // every width. The next query measures afresh through rowsFor().
    m_rows = Rows{};
    m_measured = Rows{};
    updateGeometry();
    viewport()->update();
}

void CardGridView::relayout() {
    invalidateRows();
}

int CardGridView::cellHeight(int row, qreal columnWidth) const {
    const QModelIndex index = m_model->index(row);
    const CardTile::Layout& layout = m_delegate->tileLayout(index, columnWidth);
    // Rounds up so that the whole layout fits into integer rows. The footer is part of the cell
    // here; tileRect() takes it off again.
    return static_cast<int>(std::ceil(layout.height())) + cellFooterHeight();
}

int CardGridView::Rows::measured() const {
    return static_cast<int>(tops.size());
}

int CardGridView::Rows::total() const {
    const int spacing = static_cast<int>(CardGrid::rowSpacing);
    if (count == 0) return 0;
    // The product below counts a gap for every unmeasured row, but the first row has none above
    // it, so with nothing measured the sum starts one gap below zero. Example: of 5 rows, 3 are
    // measured at 300 each with gaps of 30 and end at 960; the total is 960 + 2 * (300 + 30) =
    // 1620.
    const int known = measured() > 0 ? bottoms.back() : -spacing;
    return known + (count - measured()) * (estimate + spacing);
}

// Finds the table for a width or builds it. The shown width and one other have a slot each, so a
// layout that probes another width doesn't throw away the rows measured for the shown one. The
// reference points into a slot whose contents are replaced on a rebuild, so don't hold it across
// invalidateRows() or a call for another width.
CardGridView::Rows& CardGridView::rowsFor(int width) const {
    if (m_rows.width == width) return m_rows;
    if (m_measured.width == width) return m_measured;
    Rows& target = width == viewport()->width() ? m_rows : m_measured;
    target = Rows{};
    target.width = width;
    target.columns = CardGrid::columns(width, m_rule);
    const int perRow = target.columns.count;
    // Rounds up, so a part-filled last row counts: 10 cards in 4 columns give 3 rows.
    target.count = (m_model->rowCount() + perRow - 1) / perRow;
    // A first screenful is measured at once; the rest when it comes near.
    measureTo(target, initialReach);
    return target;
}

int CardGridView::rowHeight(const Rows& rows, int r) const {
    const int perRow = rows.columns.count;
    const int count = m_model->rowCount();
    int height = 0;
    for (int c = 0; c < perRow; ++c) {
        const int row = r * perRow + c;
        if (row >= count) break;
        height = std::max(height, cellHeight(row, rows.columns.width));
    }
    return height;
}

bool CardGridView::measureTo(Rows& rows, int y) const {
    const int before = rows.total();
    const int spacing = static_cast<int>(CardGrid::rowSpacing);
    // The first row is measured whatever y is, so the estimate has a base. After that, rows are
    // added until one ends at or below y. With rows 300 high and y at 1400, the bottoms run 300,
    // 630, 960, 1290, 1620, so five rows are measured.
    while (rows.measured() < rows.count && (rows.measured() == 0 || rows.bottoms.back() < y)) {
        const int r = rows.measured();
        const int top = r > 0 ? rows.bottoms.back() + spacing : 0;
        const int height = rowHeight(rows, r);
        rows.tops.push_back(top);
        rows.bottoms.push_back(top + height);
        rows.measuredSum += height;
        rows.estimate = static_cast<int>(rows.measuredSum / rows.measured());
    }
    // New rows of exactly the estimated height leave the total as it was, and then the layout need
    // not hear of them.
    return rows.total() != before;
}

bool CardGridView::measureRows(Rows& rows, int r) const {
    if (r < rows.measured()) return false;
    const int before = rows.total();
    while (rows.measured() <= r && rows.measured() < rows.count) {
        // Asking for one pixel past the last bottom makes measureTo() add one row per pass, so the
        // loop stops as soon as row r is measured.
        measureTo(rows, rows.measured() > 0 ? rows.bottoms.back() + 1 : 0);
    }
    return rows.total() != before;
}

void CardGridView::grew(const Rows& rows) const {
    // Measured rows replaced estimated ones: the page's layout learns the new height later,
    // never inside a paint or a hit test.
    if (&rows != &m_rows) return;
    // The callers are const queries such as tileRect() and indexAt(), hence the const_cast.
    QMetaObject::invokeMethod(
        const_cast<CardGridView*>(this),
        [self = QPointer<CardGridView>(const_cast<CardGridView*>(this))] {
            if (self) self->updateGeometry();
        },
        Qt::QueuedConnection);
}

std::pair<int, int> CardGridView::rowsIn(const Rows& rows, int top, int bottom) const {
    // The first row whose bottom reaches `top`, through the last whose top is above `bottom`.
    const auto first = std::lower_bound(rows.bottoms.begin(), rows.bottoms.end(), top);
    const auto last = std::upper_bound(rows.tops.begin(), rows.tops.end(), bottom);
    return {static_cast<int>(first - rows.bottoms.begin()),
            static_cast<int>(last - rows.tops.begin())};
}

int CardGridView::gridRowCount() const {
    return rowsFor(viewport()->width()).count;
}

int CardGridView::measuredRowCount() const {
    return rowsFor(viewport()->width()).measured();
}

CardGrid::Columns CardGridView::columnsNow() const {
    return rowsFor(viewport()->width()).columns;
}

int CardGridView::heightForWidth(int width) const {
    return rowsFor(width).total();
}

QSize CardGridView::sizeHint() const {
    // A view with no width yet still asks for one column and its padding, 158 + 2 * 24 = 206 by
    // the default rule.
    const int width =
        std::max(viewport()->width(), static_cast<int>(m_rule.minimum + 2 * m_rule.padding));
    return QSize(width, heightForWidth(width));
}

QSize CardGridView::minimumSizeHint() const {
    return QSize(0, 0);
}

QRect CardGridView::tileRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != m_model) return {};
    Rows& rows = rowsFor(viewport()->width());
    const int perRow = rows.columns.count;
    const int r = index.row() / perRow;
    if (r >= rows.count) return {};
    // A row's top depends on all the heights before it, so asking for a cell far down measures
    // every row above it too. Without this step the read of rows.tops below could run past its
    // end.
    if (measureRows(rows, r)) grew(rows);
    const int c = index.row() % perRow;
    const qreal x = rows.columns.x(c);
    const int height = cellHeight(index.row(), rows.columns.width) - cellFooterHeight();
    return QRect(static_cast<int>(std::round(x)), rows.tops[static_cast<size_t>(r)],
                 static_cast<int>(std::round(rows.columns.width)), height);
}

QRect CardGridView::footerRect(const QModelIndex& index) const {
    const int footer = cellFooterHeight();
    if (footer <= 0) return {};
    const QRect tile = tileRect(index);
    if (tile.isNull()) return {};
    // QRect::bottom() is the last line of pixels inside the rectangle, so the footer starts one
    // below it.
    return QRect(tile.left(), tile.bottom() + 1, tile.width(), footer);
}

QRect CardGridView::visualRect(const QModelIndex& index) const {
    QRect cell = tileRect(index);
    if (cell.isNull()) return {};
    cell.setHeight(cell.height() + cellFooterHeight());
    return cell.marginsAdded(CardTile::tileBleed());
}

QModelIndex CardGridView::indexAt(const QPoint& point) const {
    Rows& rows = rowsFor(viewport()->width());
    // A tile's bleed reaches above its top, so a point can belong to a row that starts a little
    // further down.
    if (measureTo(rows, point.y() + CardTile::tileBleed().top())) grew(rows);
    const auto [first, last] = rowsIn(rows, point.y(), point.y());
    const QMargins bleed = CardTile::tileBleed();
    // A point in a bleed may belong to a neighbour: the nearest cells are tried, tile first.
    QModelIndex hit;
    // The range is empty for a point in a gap, so a row on either side is added: {1, 1} tries rows
    // 0 and 1.
    for (int r = std::max(0, first - 1); r < std::min(last + 1, rows.measured()); ++r) {
        for (int c = 0; c < rows.columns.count; ++c) {
            const int row = r * rows.columns.count + c;
            if (row >= m_model->rowCount()) break;
            const QModelIndex index = m_model->index(row);
            QRect cell = tileRect(index);
            cell.setHeight(cell.height() + cellFooterHeight());
            // A cell that contains the point itself wins at once. A bleed is just a fallback, and
            // the first one found is kept.
            if (cell.contains(point)) return index;
            if (!hit.isValid() && cell.marginsAdded(bleed).contains(point)) hit = index;
        }
    }
    return hit;
}

void CardGridView::scrollTo(const QModelIndex& index, ScrollHint) {
    // The view is as tall as its rows: the page's scroll area moves.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            const QRect rect = visualRect(index);
            const QPoint centre = mapTo(area->widget(), rect.center());
            // Margins of half the rectangle around its centre bring in the whole cell with its
            // bleed, if the area is large enough. The nearest scroll area is the one that moves;
            // an outer one stays put.
            area->ensureVisible(centre.x(), centre.y(), rect.width() / 2, rect.height() / 2);
            return;
        }
    }
}

QModelIndex CardGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = m_model->rowCount();
    if (count == 0) return {};
    const int perRow = columnsNow().count;
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    switch (action) {
        case MoveLeft:
        case MovePrevious:
            row -= 1;
            break;
        case MoveRight:
        case MoveNext:
            row += 1;
            break;
        case MoveUp:
            row -= perRow;
            break;
        case MoveDown:
            row += perRow;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = count - 1;
            break;
        default:
            break;
    }
    // Steps past either end stop there. With 10 cards in 4 columns, down from cell 7 gives 11 and
    // lands on 9, and up from cell 2 gives -2 and lands on 0. Page moves keep the current cell.
    return m_model->index(std::clamp(row, 0, count - 1));
}

// The selection mode is NoSelection, so there is nothing to select here or to outline below.
void CardGridView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion CardGridView::visualRegionForSelection(const QItemSelection&) const {
    return {};
}

void CardGridView::paintCellFooter(QPainter&, const QRect&, const QModelIndex&) const {}

void CardGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    Rows& rows = rowsFor(viewport()->width());
    const QRect exposed = event->rect();
    const QMargins bleed = CardTile::tileBleed();
    if (measureTo(rows, exposed.bottom() + bleed.top())) grew(rows);
    // Bleeds reach into the exposed strip from the rows just outside it.
    const auto [first, last] =
        rowsIn(rows, exposed.top() - bleed.bottom(), exposed.bottom() + bleed.top());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int painted = 0;
    const int footer = cellFooterHeight();
    for (int r = first; r < last; ++r) {
        for (int c = 0; c < rows.columns.count; ++c) {
            const int row = r * rows.columns.count + c;
            if (row >= m_model->rowCount()) break;
            const QModelIndex index = m_model->index(row);
            // The rows up to last are measured already, so tileRect() doesn't change the table
            // while this loop reads it.
            const QRect tile = tileRect(index);
            option.rect = tile.marginsAdded(bleed);
            m_delegate->paint(&painter, option, index);
            if (footer > 0) {
                paintCellFooter(painter,
                                QRect(tile.left(), tile.bottom() + 1, tile.width(), footer), index);
            }
            ++painted;
        }
    }
    m_lastPainted = painted;
}

void CardGridView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    // m_measured stays: if the layout asked heightForWidth() for the new width before resizing,
    // rowsFor() finds that table there.
    if (m_rows.width != viewport()->width()) {
        m_rows = Rows{};
        updateGeometry();
    }
}

void CardGridView::updateGeometries() {
    // No scroll bars of its own.
}

void CardGridView::open(const QModelIndex& index) {
    if (!index.isValid()) return;
    // The id is copied out first, as the index need not outlive what the push sets off.
    const std::int64_t id = m_model->at(index.row()).card.id;
    NavStack::pushFrom(this, CardRoute{id});
    emit cardOpened(id);
}

QMenu* CardGridView::contextMenuFor(const QModelIndex& index) {
    if (!index.isValid()) return nullptr;
    const std::int64_t id = m_model->at(index.row()).card.id;
    auto* menu = new QMenu(this);
    QAction* open = menu->addAction(QStringLiteral("Open in New Window"));
    // The action keeps the card's id and not the index, which a change of cards could make stale
    // while the menu is open.
    connect(open, &QAction::triggered, this, [this, id] {
        if (m_env.context && m_env.context->windows()) m_env.context->windows()->openCard(id);
        emit cardOpenedInWindow(id);
    });
    return menu;
}

void CardGridView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(contextMenuFor(indexAt(viewport()->mapFrom(this, event->pos()))));
    // exec() returns once the menu has closed, and the unique_ptr deletes the menu after that.
    if (menu) menu->exec(event->globalPos());
}

void CardGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
    // An owned count can move the price row into a column: the touched measured rows measure
    // again and the rows under them move; nothing else is measured.
    m_measured = Rows{};
    Rows& rows = m_rows;
    const int perRow = rows.columns.count;
    const int firstRow = rows.width >= 0 ? topLeft.row() / perRow : 0;
    if (rows.width >= 0 && firstRow < rows.measured()) {
        const int lastRow = std::min(bottomRight.row() / perRow, rows.measured() - 1);
        const int before = rows.total();
        bool moved = false;
        int shift = 0;
        // Each row first moves by the growth gathered above it, then a touched one is measured. If
        // the middle one of three rows 300 high grows to 320, its bottom goes from 630 to 650 and
        // the last row moves from 660 to 680. Both edges take the same shift, so old is still the
        // row's former height.
        for (int r = firstRow; r < rows.measured(); ++r) {
            const size_t i = static_cast<size_t>(r);
            rows.tops[i] += shift;
            rows.bottoms[i] += shift;
            if (r > lastRow) continue;
            const int height = rowHeight(rows, r);
            const int old = rows.bottoms[i] - rows.tops[i];
            if (height == old) continue;
            rows.measuredSum += height - old;
            rows.bottoms[i] = rows.tops[i] + height;
            shift += height - old;
            moved = true;
        }
        if (rows.measured() > 0)
            rows.estimate = static_cast<int>(rows.measuredSum / rows.measured());
        // One row can grow as another shrinks and leave the total alone: then the tiles are
        // repainted but the layout isn't asked again.
        if (rows.total() != before) updateGeometry();
        if (moved) viewport()->update();
    }
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        viewport()->update(visualRect(m_model->index(row)));
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void CardGridView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // Appended cells can fill up the last grid row and change its height, so the table isn't just
    // extended.
    invalidateRows();
}

void CardGridView::reset() {
    QAbstractItemView::reset();
    invalidateRows();
}

}  // namespace marrowby
