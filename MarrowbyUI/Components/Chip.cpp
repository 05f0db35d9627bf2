#include "MarrowbyUI/Components/Chip.h"

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace marrowby {

Chip::Chip(const QString& title, bool selected, std::function<void()> action, QWidget* parent)
    : ChipButton(selected, std::move(action), parent) {
    installComponentAccessibleFactory();
    setText(title);
    m_textWidth = QFontMetricsF(m_font).horizontalAdvance(title);
}

void Chip::setTitle(const QString& title) {
    if (title == text()) return;
    setText(title);
    m_textWidth = QFontMetricsF(m_font).horizontalAdvance(title);
    m_outlineKey.clear();
    updateGeometry();
    update();
}

void Chip::setKeptEnd(const QString& end) {
    m_keptEnd = end;
    // Such a chip may be given less than its width, never more.
    setSizePolicy(end.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_outlineKey.clear();
    updateGeometry();
    update();
}

QString Chip::shownText() const {
    const qreal room = contentRect().width() - 2 * padX;
    if (m_keptEnd.isEmpty() || m_textWidth <= room || !text().endsWith(m_keptEnd)) return text();
    const QFontMetricsF metrics(m_font);
    QString head = metrics.elidedText(text().chopped(m_keptEnd.size()), Qt::ElideRight,
                                      room - metrics.horizontalAdvance(m_keptEnd));
    if (head.isEmpty()) head = QStringLiteral("…");
    return head + m_keptEnd;
}

QMargins Chip::bleed() const {
    const int margin = NeonGlow::margin(outlineGlow);
    return QMargins(margin, margin, margin, margin);
}

QSize Chip::sizeFor(qreal textWidth) const {
    const QFontMetricsF metrics(m_font);
    return QSize(static_cast<int>(std::ceil(textWidth + 2 * padX)),
                 static_cast<int>(std::ceil(std::max(minimumHeight, metrics.height()))))
        .grownBy(bleed());
}

QSize Chip::sizeHint() const {
    return sizeFor(m_textWidth);
}

QSize Chip::minimumSizeHint() const {
    if (m_keptEnd.isEmpty()) return sizeHint();
    const qreal least = QFontMetricsF(m_font).horizontalAdvance(QStringLiteral("…") + m_keptEnd);
    return sizeFor(std::min(least, m_textWidth));
}

void Chip::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    m_outlineKey.clear();
}

void Chip::refreshKeys() {
    const QSize size = contentRect().size();
    m_outlineKey = QStringLiteral("chip|outline|%1x%2").arg(size.width()).arg(size.height());
    m_chipKey =
        QStringLiteral("chip|selected|%1x%2|").arg(size.width()).arg(size.height()) + text();
}

void Chip::paintPlate(QPainter& painter, const QSizeF& size) const {
    const QRectF box(QPointF(0, 0), size);
    painter.fillPath(CutCornerShape{cut}.path(box), fill());
    if (m_selected) painter.strokePath(CutCornerShape{cut}.path(box), QPen(Theme::accent(), 1));
    const QFontMetricsF metrics(m_font);
    painter.setFont(m_font);
    painter.setPen(foreground());
    painter.drawText(QPointF(padX, (size.height() - metrics.height()) / 2 + metrics.ascent()),
                     shownText());
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QRectF content = contentRect();
    const qreal dpr = devicePixelRatioF();
    m_press->apply(painter, content);
    const QSizeF size = content.size();
    if (m_outlineKey.isEmpty()) refreshKeys();
    if (!m_selected) {
        painter.translate(content.topLeft());
        paintPlate(painter, size);
        return;
    }
    // The outline's own glow, then the whole chip with the outer glow over it.
    NeonGlow::draw(painter, content.topLeft(),
                   {m_outlineKey, size, Theme::accent(), NeonGlow::layers(outlineGlow), dpr},
                   [size](QPainter& p) {
                       p.strokePath(CutCornerShape{cut}.path(QRectF(QPointF(0, 0), size)),
                                    QPen(Theme::accent(), 1));
                   });
    NeonGlow::draw(painter, content.topLeft(),
                   {m_chipKey, size, Theme::accent(), NeonGlow::layers(outerGlow), dpr},
                   [this, size](QPainter& p) { paintPlate(p, size); });
}

}  // namespace marrowby
