#include "MarrowbyUI/Effects/NeonText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace marrowby {

void NeonText::setFormat(Format format) {
    m_format = std::move(format);
    const QFontMetricsF metrics(m_format.font);
    m_size = QSizeF(metrics.horizontalAdvance(m_format.text) + 2 * m_format.padX,
                    metrics.height() + 2 * m_format.padY);
    m_baseline = m_format.padY + metrics.ascent();
    qreal reach = 0;
    for (const auto& layer : m_format.layers) {
        if (layer.opacity > 0) reach = std::max(reach, layer.radius);
    }
    m_margin = NeonGlow::margin(reach);
    m_key =
        QStringLiteral("text|%1|%2|%3|%4|%5,%6")
            .arg(m_format.text, m_format.font.key(), m_format.colour.name(QColor::HexArgb),
                 m_format.outline.isValid() ? m_format.outline.name(QColor::HexArgb) : QString())
            .arg(m_format.padX)
            .arg(m_format.padY);
}

void NeonText::paintContent(QPainter& painter) const {
    if (m_format.outline.isValid()) {
        painter.setPen(QPen(m_format.outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(0, 0), m_size));
    }
    painter.setFont(m_format.font);
    painter.setPen(m_format.colour);
    painter.drawText(QPointF(m_format.padX, m_baseline), m_format.text);
}

void NeonText::paint(QPainter& painter, const QPointF& topLeft) const {
    const NeonGlow::Request request{m_key, m_size, m_format.glow, m_format.layers,
                                    painter.device()->devicePixelRatioF()};
    NeonGlow::draw(painter, topLeft, request, [this](QPainter& p) { paintContent(p); });
}

}  // namespace marrowby
