#include "MarrowbyUI/Components/ChipRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace marrowby {

ChipRow::ChipRow(QWidget* parent, int itemSpacing, int sideMargins)
    : QScrollArea(parent), m_strip(new QWidget), m_spacing(itemSpacing), m_side(sideMargins) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(m_strip);
    layout->setSpacing(m_spacing);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(m_strip);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setViews({});
}

void ChipRow::setViews(const QList<QWidget*>& views) {
    auto* layout = static_cast<QHBoxLayout*>(m_strip->layout());
    for (QWidget* old : std::as_const(m_views)) delete old;
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
    m_views = views;
    m_vertical = 0;
    for (QWidget* view : views) {
        const QMargins b = bleedOf(view);
        m_vertical = std::max({m_vertical, b.top(), b.bottom()});
        addByContent(layout, view, Qt::AlignVCenter);
    }
    layout->setContentsMargins(m_side, m_vertical, m_side, m_vertical);
    m_strip->adjustSize();
    updateGeometry();
}

QMargins ChipRow::bleed() const {
    return QMargins(0, m_vertical, 0, m_vertical);
}

QSize ChipRow::sizeHint() const {
    return QSize(m_strip->sizeHint().width(), m_strip->sizeHint().height());
}

QSize ChipRow::minimumSizeHint() const {
    return QSize(0, m_strip->sizeHint().height());
}

void ChipRow::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    // The stronger axis decides, so a trackpad's sideways jitter on a vertical swipe is not taken
    // for a sideways scroll.
    const auto along = [](QPoint d) { return std::abs(d.x()) >= std::abs(d.y()) ? d.x() : d.y(); };
    const QPoint pixels = event->pixelDelta();
    const int delta = !pixels.isNull()
                          ? along(pixels)
                          : along(event->angleDelta()) * QApplication::wheelScrollLines() *
                                bar->singleStep() / 120;
    const int target = std::clamp(bar->value() - delta, bar->minimum(), bar->maximum());
    // A row that cannot move that way leaves the wheel to the page around it.
    if (target == bar->value()) {
        event->ignore();
        return;
    }
    bar->setValue(target);
    event->accept();
}

}  // namespace marrowby
