#include "MarrowbyUI/Support/Bleed.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace marrowby {

namespace {

QSize shrink(QSize size, const QMargins& bleed) {
    if (size.width() < QWIDGETSIZE_MAX) size.rwidth() -= bleed.left() + bleed.right();
    if (size.height() < QWIDGETSIZE_MAX) size.rheight() -= bleed.top() + bleed.bottom();
    return size.expandedTo(QSize(0, 0));
}

// QLayout::addWidget would reparent and show the widget; addItem does neither.
void adopt(QLayout* layout, QWidget* widget) {
    if (QWidget* host = layout->parentWidget()) {
        widget->setParent(host);
        if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) widget->show();
    }
}

}  // namespace

QMargins bleedOf(const QWidget* widget) {
    const auto* bleeding = dynamic_cast<const Bleed*>(widget);
    return bleeding ? bleeding->bleed() : QMargins();
}

QRect contentRectOf(const QWidget* widget) {
    return widget->rect().marginsRemoved(bleedOf(widget));
}

QSize BleedItem::sizeHint() const {
    return shrink(QWidgetItem::sizeHint(), bleedOf(widget()));
}
QSize BleedItem::minimumSize() const {
    return shrink(QWidgetItem::minimumSize(), bleedOf(widget()));
}
QSize BleedItem::maximumSize() const {
    return shrink(QWidgetItem::maximumSize(), bleedOf(widget()));
}

int BleedItem::heightForWidth(int width) const {
    const QMargins bleed = bleedOf(widget());
    const int height = QWidgetItem::heightForWidth(width + bleed.left() + bleed.right());
    return height < 0 ? height : height - bleed.top() - bleed.bottom();
}

void BleedItem::setGeometry(const QRect& rect) {
    if (isEmpty()) return;
    // As QWidgetItem places a widget, but by its content.
    // visualAlignment() would add AlignLeft to an item that has no horizontal alignment.
    Qt::Alignment align = alignment();
    if (align & Qt::AlignHorizontal_Mask) {
        align = QStyle::visualAlignment(widget()->layoutDirection(), align);
    }
    QSize size = rect.size().boundedTo(maximumSize());
    if (align & Qt::AlignHorizontal_Mask) size.setWidth(std::min(size.width(), sizeHint().width()));
    if (align & Qt::AlignVertical_Mask) {
        const int preferred =
            hasHeightForWidth() ? heightForWidth(size.width()) : sizeHint().height();
        size.setHeight(std::min(size.height(), preferred));
    }
    int x = rect.x();
    if (align & Qt::AlignRight) {
        x = rect.right() + 1 - size.width();
    } else if (align & Qt::AlignHCenter) {
        x += (rect.width() - size.width()) / 2;
    }
    int y = rect.y();
    if (align & Qt::AlignBottom) {
        y = rect.bottom() + 1 - size.height();
    } else if (align & Qt::AlignVCenter) {
        y += (rect.height() - size.height()) / 2;
    }
    widget()->setGeometry(QRect(QPoint(x, y), size).marginsAdded(bleedOf(widget())));
}

QRect BleedItem::geometry() const {
    return QWidgetItem::geometry().marginsRemoved(bleedOf(widget()));
}

void addByContent(QBoxLayout* layout, QWidget* widget, Qt::Alignment alignment) {
    adopt(layout, widget);
    auto* item = new BleedItem(widget);
    item->setAlignment(alignment);
    layout->addItem(item);
}

void addByContent(QGridLayout* layout, QWidget* widget, int row, int column,
                  Qt::Alignment alignment) {
    adopt(layout, widget);
    layout->addItem(new BleedItem(widget), row, column, 1, 1, alignment);
}

}  // namespace marrowby
