/*
 * Wraps a line edit in a widget that paints the box itself, which is why the edit's own frame and
 * background are switched off. The widget is larger than its visible box by bleed() on each side,
 * and the layout margins, the size hints and the painting have to agree on that margin. Focus
 * changes arrive through an event filter on the edit, which flips m_focused and repaints;
 * outline() and glow() derive their colours from that flag.
 */
#include "MarrowbyFeatures/Editing/NightField.h"

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace marrowby {

NightField::NightField(bool mono, int width, QWidget* parent)
    : QFrame(parent), m_mono(mono), m_width(width), m_edit(new QLineEdit(this)) {
    m_edit->setFrame(false);
    m_edit->setFont(mono ? Theme::mono(fontSize, FontWeight::regular)
                         : Theme::display(fontSize, FontWeight::regular));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::PlaceholderText, Theme::tertiary());
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Theme::canvas());
    m_edit->setPalette(palette);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);
    // Focus given to the frame goes to the edit, so callers can treat the field as one focusable
    // widget.
    setFocusProxy(m_edit);

    auto* layout = new QHBoxLayout(this);
    const QMargins b = bleed();
    layout->setContentsMargins(b.left() + padX, b.top() + padY, b.right() + padX,
                               b.bottom() + padY);
    layout->addWidget(m_edit);
    if (m_width > 0) {
        setFixedWidth(m_width + b.left() + b.right());
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Taken after the font is set, since the hint depends on the edit's own height.
    setFixedHeight(sizeHint().height());
}

QColor NightField::outline() const {
    return m_focused ? Theme::accent() : Theme::edge();
}

QColor NightField::glow() const {
    return m_focused ? Theme::accent() : QColor(Qt::transparent);
}

QMargins NightField::bleed() const {
    const int m = NeonGlow::margin(glowRadius);
    return QMargins(m, m, m, m);
}

QSize NightField::sizeHint() const {
    const int text = m_edit->sizeHint().height();
    // An edit 18 high needs 18 + 2 * 6 = 30 and is raised to 32; one 24 high gives 36. The bleed
    // is added on top of that.
    const int height = std::max(minimumHeight, text + 2 * padY);
    const int width = m_width > 0 ? m_width : 160;
    return QSize(width, height).grownBy(bleed());
}

QSize NightField::minimumSizeHint() const {
    QSize size = sizeHint();
    // Without a content width the box may shrink to 60; with one, the hint's width stays the
    // minimum.
    if (m_width <= 0) size.setWidth(60 + bleed().left() + bleed().right());
    return size;
}

bool NightField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (focused != m_focused) {
            m_focused = focused;
            update();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void NightField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = rect().marginsRemoved(bleed());
    const QSizeF size = box.size();
    const QColor line = outline();
    const QColor shine = glow();
    // Draws from the origin, so the same code serves the direct path, which translates first, and
    // NeonGlow::draw, which is given the position.
    auto content = [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), size), Theme::canvas());
        QPen pen(line, 1);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path, so the half-pixel inset makes it cover whole
        // pixels: a box 200 wide has its sides at 0.5 and 199.5.
        p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    };
    if (!NeonGlow::shows(shine)) {
        painter.translate(box.topLeft());
        content(painter);
        return;
    }
    // The glow is cached per size and colour; focus only picks which one is drawn.
    const NeonGlow::Request request{
        QStringLiteral("night-field|%1x%2").arg(size.width()).arg(size.height()), size, shine,
        NeonGlow::layers(glowRadius), devicePixelRatioF()};
    NeonGlow::draw(painter, box.topLeft(), request, content);
}

}  // namespace marrowby
