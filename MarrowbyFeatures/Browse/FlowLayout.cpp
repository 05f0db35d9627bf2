/*
 * Lays items out in wrapping rows, with one calculation behind both measuring and placing.
 * heightForWidth and setGeometry each take the item sizes narrowed to the inner width and pass
 * them through arrange, so the height reported to the parent matches the rows that are later
 * placed. sizeHint runs the same path with an open width and so describes a single row. The layout
 * owns its items until takeAt hands one out, and items that report themselves empty take neither
 * space nor gaps.
 */
#include "MarrowbyFeatures/Browse/FlowLayout.h"

#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

#include <algorithm>

namespace marrowby {

FlowLayout::Arrangement FlowLayout::arrange(const std::vector<QSize>& sizes,
                                            std::optional<int> width, int spacing,
                                            int lineSpacing) {
    Arrangement result;
    result.positions.reserve(sizes.size());
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int widest = 0;
    for (const QSize& size : sizes) {
        // With width 100 and spacing 8, items 40, 40 and 30 wide start at 0 and 48; the third
        // would end at 96 + 30 = 126, so it wraps to x 0. The x > 0 test keeps an oversized first
        // item from leaving an empty row above it.
        if (width && x > 0 && x + size.width() > *width) {
            y += rowHeight + lineSpacing;
            x = 0;
            rowHeight = 0;
        }
        result.positions.emplace_back(x, y);
        rowHeight = std::max(rowHeight, size.height());
        widest = std::max(widest, x + size.width());
        x += size.width() + spacing;
    }
    result.size = QSize(width ? *width : widest, y + rowHeight);
    return result;
}

FlowLayout::FlowLayout(QWidget* parent, int spacing, int lineSpacing)
    : QLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // QLayout leaves deleting the items to the subclass; one already taken out belongs to its
    // taker.
    qDeleteAll(m_items);
}

void FlowLayout::addWidget(QWidget* widget) {
    addChildWidget(widget);
    addItem(new BleedItem(widget));
}

void FlowLayout::setSpacing(int spacing) {
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::setLineSpacing(int lineSpacing) {
    m_lineSpacing = lineSpacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // An index out of range gives null, which Qt relies on to end its walk over a layout.
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return Qt::Horizontal;
}

std::vector<QSize> FlowLayout::itemSizes(std::optional<int> width) const {
    std::vector<QSize> sizes;
    sizes.reserve(static_cast<size_t>(m_items.size()));
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint();
        // An item 300 wide with minimum 120 becomes 200 in a row of 200, but stays 120 in a row of
        // 80.
        if (width && size.width() > *width)
            size.setWidth(std::max(item->minimumSize().width(), *width));
        sizes.push_back(size);
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    return arrange(itemSizes(inner), inner, m_spacing, m_lineSpacing).size.height() + m.top() +
           m.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const QSize one = arrange(itemSizes(std::nullopt), std::nullopt, m_spacing, m_lineSpacing).size;
    return one.grownBy(m);
}

QSize FlowLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // The bounds alone decide the wraps.
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const std::vector<QSize> sizes = itemSizes(inner.width());
    const Arrangement arrangement = arrange(sizes, inner.width(), m_spacing, m_lineSpacing);
    size_t next = 0;
    for (QLayoutItem* item : m_items) {
        // This skip must match the one in itemSizes, because next counts shown items only.
        if (item->isEmpty()) continue;
        item->setGeometry(QRect(inner.topLeft() + arrangement.positions[next], sizes[next]));
        ++next;
    }
}

}  // namespace marrowby
