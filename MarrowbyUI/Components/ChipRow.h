// A horizontally scrolling row of chips (or any views), one per item.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QList>
#include <QScrollArea>

#include <vector>

namespace marrowby {

// No scroll bars; a vertical wheel scrolls it sideways, since there is no bar to drag. Items
// stand 8 apart by their content, the first 24 from the leading edge. Above and below, the row
// keeps room for its items' glows, which it reports as its bleed.
class ChipRow final : public QScrollArea, public Bleed {
    Q_OBJECT

public:
    explicit ChipRow(QWidget* parent = nullptr);

    // One view per item, made by `label`, in list order.
    template <class Item, class Label>
    static ChipRow* of(const std::vector<Item>& items, Label label, QWidget* parent = nullptr) {
        auto* row = new ChipRow(parent);
        QList<QWidget*> views;
        for (const Item& item : items) views.append(label(item));
        row->setViews(views);
        return row;
    }

    // Takes the views as children, replacing the earlier ones.
    void setViews(const QList<QWidget*>& views);
    [[nodiscard]] const QList<QWidget*>& views() const { return m_views; }
    [[nodiscard]] QWidget* strip() const { return m_strip; }

    static constexpr int spacing = 8;
    static constexpr int sideMargin = 24;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* m_strip;
    QList<QWidget*> m_views;
    int m_vertical = 0;
};

}  // namespace marrowby
