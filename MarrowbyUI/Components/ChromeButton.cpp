#include "MarrowbyUI/Components/ChromeButton.h"

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {

// The text as shown: mnemonic markers dropped ("&&" stays one "&"), upper case.
QString shownText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size()) ++i;
        shown.append(text.at(i));
    }
    return shown.toUpper();
}

}  // namespace

ChromeButton::ChromeButton(const QString& text, qreal padX, qreal glowRadius, LookTable table,
                           QWidget* parent)
    : QPushButton(text, parent),
      m_padX(padX),
      m_glowRadius(glowRadius),
      m_table(table),
      m_press(new PressStyle(this)) {
    m_font = Theme::display(fontSize, FontWeight::bold);
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void ChromeButton::setSymbol(const QString& name) {
    m_symbol = name;
    m_source.clear();
    m_keys = {};
    updateGeometry();
    update();
}

QMargins ChromeButton::bleed() const {
    const int margin = NeonGlow::margin(m_glowRadius);
    return QMargins(margin, margin, margin, margin);
}

QSizeF ChromeButton::labelSize() const {
    const QFontMetricsF metrics(m_font);
    qreal width = metrics.horizontalAdvance(shownText(text()));
    if (!m_symbol.isEmpty()) width += fontSize + (text().isEmpty() ? 0 : symbolSpacing);
    return QSizeF(width, metrics.height());
}

QSize ChromeButton::sizeHint() const {
    const QSizeF label = labelSize();
    const QSize content(static_cast<int>(std::ceil(label.width() + 2 * m_padX)),
                        static_cast<int>(std::ceil(std::max(minimumHeight, label.height()))));
    return content.grownBy(bleed());
}

bool ChromeButton::hitButton(const QPoint& pos) const {
    return contentRect().contains(pos);
}

void ChromeButton::setHover(bool hover) {
    if (m_hover == hover) return;
    m_hover = hover;
    update();
}

void ChromeButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    setHover(hitButton(event->position().toPoint()));
}

void ChromeButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    setHover(false);
}

void ChromeButton::mouseMoveEvent(QMouseEvent* event) {
    setHover(hitButton(event->position().toPoint()));
    QPushButton::mouseMoveEvent(event);
}

void ChromeButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // No move arrives while disabled: ask where the pointer is now.
        const QPoint global = QCursor::pos();
        const QWidget* under = QApplication::widgetAt(global);
        setHover(isVisible() && under && (under == this || isAncestorOf(under)) &&
                 hitButton(mapFromGlobal(global)));
        update();
    }
}

void ChromeButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    m_source.clear();  // the size is part of the glow's key
}

void ChromeButton::refreshKeys() {
    m_source = text();
    m_shown = shownText(m_source);
    m_label = labelSize();
    const QSize size = contentRect().size();
    for (int state = 0; state < 4; ++state) {
        m_keys[state] = QStringLiteral("chrome|%1|%2x%3|%4|%5|%6")
                            .arg(QLatin1String(metaObject()->className()))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(m_shown, m_symbol)
                            .arg(state);
    }
}

void ChromeButton::paintEvent(QPaintEvent*) {
    if (m_source != text() || m_keys[0].isEmpty()) refreshKeys();
    const Look colours = look();
    const QRectF content = contentRect();
    const qreal dpr = devicePixelRatioF();

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_press->apply(painter, content);

    const int state = (isEnabled() ? 2 : 0) + (m_hover ? 1 : 0);
    const NeonGlow::Request request{m_keys[state], content.size(), colours.glow,
                                    NeonGlow::layers(m_glowRadius), dpr};
    const QSizeF label = m_label;
    NeonGlow::draw(painter, content.topLeft(), request, [&](QPainter& p) {
        const QRectF box(QPointF(0, 0), content.size());
        const QPainterPath plate = CutCornerShape{cut}.path(box);
        if (colours.fill.alpha() > 0) p.fillPath(plate, colours.fill);
        if (colours.outline.isValid()) p.strokePath(plate, QPen(colours.outline, 1));
        const QFontMetricsF metrics(m_font);
        qreal x = (box.width() - label.width()) / 2;
        if (!m_symbol.isEmpty()) {
            Symbols::paint(p, QRectF(x, (box.height() - fontSize) / 2, fontSize, fontSize),
                           m_symbol, colours.text);
            x += fontSize + (m_shown.isEmpty() ? 0 : symbolSpacing);
        }
        p.setFont(m_font);
        p.setPen(colours.text);
        const qreal baseline = (box.height() - metrics.height()) / 2 + metrics.ascent();
        p.drawText(QPointF(x, baseline), m_shown);
    });

    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // Keyboard focus: a fine ring just outside the plate.
        QColor ring = Theme::text();
        ring.setAlphaF(0.6f);
        painter.strokePath(CutCornerShape{cut}.path(content.adjusted(-3, -3, 3, 3)), QPen(ring, 1));
    }
}

}  // namespace marrowby
