#include "MarrowbyUI/Components/ChipRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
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
    m_strip->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ChipRow::clipToMargins);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ChipRow::clipToMargins);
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
        watch(view);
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

void ChipRow::watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

void ChipRow::clipToMargins() {
    const QScrollBar* bar = horizontalScrollBar();
    const QRect all = viewport()->rect();
    QRegion shown(all);
    // At either end the margin there is the end items' room for their glows.
    if (bar->value() > bar->minimum()) shown -= QRect(0, 0, m_side, all.height());
    if (bar->value() < bar->maximum())
        shown -= QRect(all.width() - m_side, 0, m_side, all.height());
    if (shown == QRegion(all)) {
        viewport()->clearMask();
    } else {
        viewport()->setMask(shown);
    }
}

void ChipRow::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    clipToMargins();
}

void ChipRow::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    // The stronger axis decides, so a trackpad's sideways jitter on a vertical swipe is not taken
    // for a sideways scroll; a vertical one is the page's, so the page never stops under it.
    const QPoint pixels = event->pixelDelta();
    const QPoint moved = !pixels.isNull() ? pixels : event->angleDelta();
    if (std::abs(moved.x()) < std::abs(moved.y())) {
        event->ignore();
        return;
    }
    const int delta = !pixels.isNull()
                          ? pixels.x()
                          : moved.x() * QApplication::wheelScrollLines() * bar->singleStep() / 120;
    const int target = std::clamp(bar->value() - delta, bar->minimum(), bar->maximum());
    // A row that cannot move that way leaves the wheel to the page around it.
    if (target == bar->value()) {
        event->ignore();
        return;
    }
    bar->setValue(target);
    event->accept();
}

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (m_cancelling || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                         type != QEvent::MouseButtonRelease))
        return QScrollArea::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    QScrollBar* bar = horizontalScrollBar();
    const QPointF at = mouse->globalPosition();
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragging = false;
        m_pressAt = at;
        m_pressOffset = bar->value();
    } else if (type == QEvent::MouseMove && m_pressed && (mouse->buttons() & Qt::LeftButton)) {
        if (!m_dragging && bar->maximum() > 0 &&
            (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            // What was pressed hears its release away from it, so it clicks nothing.
            auto* pressed = static_cast<QWidget*>(watched);
            const QPointF away(-1e4, -1e4);
            QMouseEvent release(QEvent::MouseButtonRelease, away, pressed->mapToGlobal(away),
                                Qt::LeftButton, Qt::NoButton, mouse->modifiers());
            m_cancelling = true;
            QCoreApplication::sendEvent(pressed, &release);
            m_cancelling = false;
        }
        if (m_dragging) {
            bar->setValue(m_pressOffset - qRound(at.x() - m_pressAt.x()));
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace marrowby
