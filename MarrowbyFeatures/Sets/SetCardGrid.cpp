/*
 * Paints a check-off bar under each tile and turns clicks and keys on it into presses of the
 * CheckOffBar it was given. The bars are no widgets: barAt maps a pointer position to a cell, and
 * the hovered and pressed cells are kept as persistent indexes. A left press on a bar is held back
 * from the base grid, and the release decides whether it counts. The CheckOffBar holds the busy
 * state, and its busyChanged signal brings the repaint through updateBars.
 */
#include "MarrowbyFeatures/Sets/SetCardGrid.h"

#include "MarrowbyFeatures/Sets/CheckOffBar.h"
#include "MarrowbyUI/Cards/CardTileModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace marrowby {

SetCardGrid::SetCardGrid(const PageEnv& env, CheckOffBar* bar, QWidget* parent)
    : CardGridView(env, false, parent), m_bar(bar) {
    // Without tracking, moves arrive only while a button is down, and no bar would light up under
    // a hovering pointer.
    setMouseTracking(true);
    connect(m_bar, &CheckOffBar::busyChanged, this, &SetCardGrid::updateBars);
    // The current cell's bar is named for assistive technology, with its key.
}

void SetCardGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    CardGridView::currentChanged(current, previous);
    describeBar();
}

void SetCardGrid::describeBar() {
    const QModelIndex current = currentIndex();
    setAccessibleDescription(m_checkOff && current.isValid()
                                 ? barLabel(current) + QStringLiteral(" (Space)")
                                 : QString());
}

void SetCardGrid::setCheckOff(bool on) {
    if (on == m_checkOff) return;
    m_checkOff = on;
    // The relayout moves the cells under a resting pointer, so the hovered bar is dropped until
    // the next move finds it again.
    m_hoverBar = QPersistentModelIndex();
    describeBar();
    relayout();
    viewport()->update();
}

int SetCardGrid::cellFooterHeight() const {
    return m_checkOff ? barGap + static_cast<int>(CheckOffBar::minimumHeight) : 0;
}

// The gap belongs to the footer but not to the bar: a footer from y 200 gives a bar from y 208.
// paintCellFooter makes the same cut, and the two must agree or clicks miss what is drawn.
QRect SetCardGrid::barRect(const QModelIndex& index) const {
    const QRect footer = footerRect(index);
    if (footer.isEmpty()) return {};
    return footer.adjusted(0, barGap, 0, 0);
}

QString SetCardGrid::barLabel(const QModelIndex& index) const {
    const CardTileItem& item = tileModel()->at(index.row());
    return CheckOffBar::accessibleLabel(item.card, item.owned);
}

void SetCardGrid::paintCellFooter(QPainter& painter, const QRect& rect,
                                  const QModelIndex& index) const {
    const CardTileItem& item = tileModel()->at(index.row());
    CheckOffBar::paint(painter, QRectF(rect.adjusted(0, barGap, 0, 0)), item.owned,
                       index == m_hoverBar, m_bar->isBusy(item.card.id));
}

QModelIndex SetCardGrid::barAt(const QPoint& point) const {
    if (!m_checkOff) return {};
    // A footer lies under its tile, outside the item's hit area only in part: look at the cells
    // of the row above the point too.
    const QModelIndex index = indexAt(point);
    if (index.isValid() && barRect(index).contains(point)) return index;
    // Shifting up by the whole footer height lands in the tile above: with a footer of 40, a point
    // 30 below the tile is looked up 10 above its lower edge.
    const QModelIndex above = indexAt(point - QPoint(0, cellFooterHeight()));
    if (above.isValid() && barRect(above).contains(point)) return above;
    return {};
}

bool SetCardGrid::pressBar(const QModelIndex& index) {
    if (!m_checkOff || !index.isValid()) return false;
    return m_bar->press(tileModel()->at(index.row()).card);
}

void SetCardGrid::updateBars(std::int64_t cardId) {
    describeBar();
    const int rows = tileModel()->rowCount();
    for (int row = 0; row < rows; ++row) {
        // The loop runs on after a match, since a card may fill more than one row.
        if (tileModel()->at(row).card.id != cardId) continue;
        viewport()->update(footerRect(tileModel()->index(row)));
    }
}

void SetCardGrid::setHoverBar(const QModelIndex& index) {
    if (index == m_hoverBar) return;
    if (m_hoverBar.isValid()) viewport()->update(footerRect(m_hoverBar));
    m_hoverBar = index;
    if (index.isValid()) viewport()->update(footerRect(index));
}

void SetCardGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex bar = barAt(event->position().toPoint());
    if (bar.isValid() && event->button() == Qt::LeftButton) {
        m_pressedBar = bar;
        event->accept();
        return;
    }
    CardGridView::mousePressEvent(event);
}

void SetCardGrid::mouseReleaseEvent(QMouseEvent* event) {
    // A persistent index turns invalid when its row goes away, so a release after that falls
    // through to the base grid.
    if (m_pressedBar.isValid()) {
        const QModelIndex pressed = m_pressedBar;
        m_pressedBar = QPersistentModelIndex();
        // Sliding off the bar before the release cancels the press.
        if (barAt(event->position().toPoint()) == pressed) pressBar(pressed);
        event->accept();
        return;
    }
    CardGridView::mouseReleaseEvent(event);
}

void SetCardGrid::mouseMoveEvent(QMouseEvent* event) {
    setHoverBar(barAt(event->position().toPoint()));
    CardGridView::mouseMoveEvent(event);
}

void SetCardGrid::leaveEvent(QEvent* event) {
    setHoverBar({});
    CardGridView::leaveEvent(event);
}

void SetCardGrid::keyPressEvent(QKeyEvent* event) {
    if (m_checkOff && currentIndex().isValid() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Plus)) {
        pressBar(currentIndex());
        event->accept();
        return;
    }
    CardGridView::keyPressEvent(event);
}

}  // namespace marrowby
