// The set page's card grid: the shared grid with a check-off bar under each tile while check-off
// mode is on.
#pragma once

#include "MarrowbyFeatures/Browse/CardGrid.h"

#include <QPersistentModelIndex>

namespace marrowby {

class CheckOffBar;

// The bars are painted in the cells; a press on a bar adds a copy instead of opening the card.
// With check-off on, Space or + on the current cell presses its bar, and the cell's accessible
// description names the bar's action.
class SetCardGrid final : public CardGridView {
    Q_OBJECT

public:
    SetCardGrid(const PageEnv& env, CheckOffBar* bar, QWidget* parent = nullptr);

    void setCheckOff(bool on);
    [[nodiscard]] bool checkOff() const { return m_checkOff; }
    // The bar's rectangle of a cell; empty while check-off is off.
    [[nodiscard]] QRect barRect(const QModelIndex& index) const;
    [[nodiscard]] QModelIndex hoveredBar() const { return m_hoverBar; }
    // Presses the bar of a cell as a click would; false when ignored.
    bool pressBar(const QModelIndex& index);
    // The bar's accessible label for a cell.
    [[nodiscard]] QString barLabel(const QModelIndex& index) const;
    // Repaints the bars of a card's cells.
    void updateBars(std::int64_t cardId);

    static constexpr int barGap = 8;

protected:
    [[nodiscard]] int cellFooterHeight() const override;
    void paintCellFooter(QPainter& painter, const QRect& rect,
                         const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    [[nodiscard]] QModelIndex barAt(const QPoint& point) const;
    void setHoverBar(const QModelIndex& index);
    void describeBar();

    CheckOffBar* m_bar;
    bool m_checkOff = false;
    QPersistentModelIndex m_hoverBar;
    QPersistentModelIndex m_pressedBar;
};

}  // namespace marrowby
