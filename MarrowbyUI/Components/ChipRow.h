// A horizontally scrolling row of chips (or any views), one per item.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QList>
#include <QScrollArea>

#include <vector>

namespace marrowby {

// No scroll bars: a sideways wheel or a drag moves it. A vertical wheel, and a sideways one it
// cannot follow (nothing left to scroll that way), goes on to the page around it. A press that
// becomes a drag clicks nothing. Once scrolled, items are cut at the side margins, so a part-shown
// one stays inside the strip. Items
// stand `itemSpacing` apart by their content (8 unless told), the first `sideMargin` from the
// leading edge (24 unless told). Above and below, the row keeps room for its items' glows, which
// it reports as its bleed.
class ChipRow final : public QScrollArea, public Bleed {
    Q_OBJECT

public:
    // The default spacing and side margin.
    static constexpr int spacing = 8;
    static constexpr int sideMargin = 24;

    explicit ChipRow(QWidget* parent = nullptr, int itemSpacing = spacing,
                     int sideMargins = sideMargin);

    // One view per item, made by `label`, in list order.
    template <class Item, class Label>
    static ChipRow* of(const std::vector<Item>& items, Label label, QWidget* parent = nullptr,
                       int itemSpacing = spacing, int sideMargins = sideMargin) {
        auto* row = new ChipRow(parent, itemSpacing, sideMargins);
        QList<QWidget*> views;
        for (const Item& item : items) views.append(label(item));
        row->setViews(views);
        return row;
    }

    // Takes the views as children, replacing the earlier ones.
    void setViews(const QList<QWidget*>& views);
    [[nodiscard]] const QList<QWidget*>& views() const { return m_views; }
    [[nodiscard]] QWidget* strip() const { return m_strip; }

    [[nodiscard]] int itemSpacing() const { return m_spacing; }
    [[nodiscard]] int sideMargins() const { return m_side; }

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    void clipToMargins();

    QWidget* m_strip;
    QList<QWidget*> m_views;
    int m_spacing;
    int m_side;
    int m_vertical = 0;
    // The drag: where the press was and the row's offset then.
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_cancelling = false;
    QPointF m_pressAt;
    int m_pressOffset = 0;
};

}  // namespace marrowby
