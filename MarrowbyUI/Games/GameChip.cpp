#include "MarrowbyUI/Games/GameChip.h"

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {
QString strokeKey(const QSize& size) {
    return QStringLiteral("chip|stroke|%1x%2").arg(size.width()).arg(size.height());
}
}  // namespace

GameChip::GameChip(std::optional<QString> slug, std::optional<QString> title, bool selected,
                   std::function<void()> action, QWidget* parent)
    : ChipButton(selected, std::move(action), parent) {
    installAccessibleFactory();
    if (slug) m_sign = GameSign::of(*slug);
    if (title) {
        setText(*title);
    } else {
        setText(m_sign ? m_sign->shortName : tr("All games"));
    }
    setAccessibleName(m_sign ? m_sign->name : text());
    m_tubeKey = QStringLiteral("tube|v|%1x%2").arg(tubeSize.width()).arg(tubeSize.height());
    m_label = labelSize();
}

QMargins GameChip::bleed() const {
    const int margin = NeonGlow::margin(selectedGlow);
    return QMargins(margin, margin, margin, margin);
}

QSizeF GameChip::labelSize() const {
    const QFontMetricsF metrics(m_font);
    qreal width = metrics.horizontalAdvance(text());
    qreal height = metrics.height();
    if (m_sign) {
        width += tubeSize.width() + spacing;
        height = std::max(height, tubeSize.height());
    }
    return QSizeF(width, height);
}

QSize GameChip::sizeHint() const {
    const QSizeF label = labelSize();
    return QSize(static_cast<int>(std::ceil(label.width() + 2 * padX)),
                 static_cast<int>(std::ceil(std::max(minimumHeight, label.height()))))
        .grownBy(bleed());
}

void GameChip::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    m_strokeKey = strokeKey(contentRect().size());
}

void GameChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QRectF content = contentRect();
    const qreal dpr = devicePixelRatioF();
    m_press->apply(painter, content);

    const QPainterPath plate = CutCornerShape{cut}.path(content);
    painter.fillPath(plate, fill());
    if (m_selected) {
        const QSizeF size = content.size();
        if (m_strokeKey.isEmpty()) m_strokeKey = strokeKey(contentRect().size());
        NeonGlow::draw(painter, content.topLeft(),
                       {m_strokeKey, size, Theme::accent(), NeonGlow::layers(selectedGlow), dpr},
                       [size](QPainter& p) {
                           p.strokePath(CutCornerShape{cut}.path(QRectF(QPointF(0, 0), size)),
                                        QPen(Theme::accent(), 1));
                       });
    }

    const QSizeF label = m_label;
    qreal x = content.left() + padX;
    const qreal midY = content.center().y();
    if (m_sign) {
        const QColor tube = m_sign->tube();
        NeonGlow::draw(painter, QPointF(x, midY - tubeSize.height() / 2),
                       {m_tubeKey, tubeSize, tube, NeonGlow::layers(tubeGlow), dpr},
                       [tube](QPainter& p) {
                           p.setPen(Qt::NoPen);
                           p.setBrush(tube);
                           p.drawRoundedRect(QRectF(QPointF(0, 0), tubeSize), tubeSize.width() / 2,
                                             tubeSize.width() / 2);
                       });
        x += tubeSize.width() + spacing;
    }
    const QFontMetricsF metrics(m_font);
    painter.setFont(m_font);
    painter.setPen(foreground());
    painter.drawText(QPointF(x, midY - label.height() / 2 +
                                    (label.height() - metrics.height()) / 2 + metrics.ascent()),
                     text());

    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // Keyboard focus: a fine ring just outside the plate.
        QColor ring = Theme::text();
        ring.setAlphaF(0.6f);
        painter.strokePath(CutCornerShape{cut}.path(content.adjusted(-3, -3, 3, 3)), QPen(ring, 1));
    }
}

}  // namespace marrowby
