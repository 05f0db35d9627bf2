#include "MarrowbyUI/Cards/OwnedPlate.h"

#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace marrowby {

OwnedPlate::Art::Art(qint64 count) {
    m_text = QStringLiteral("× %1").arg(count);
    m_font = Theme::mono(12, FontWeight::bold);
    const QFontMetricsF metrics(m_font);
    m_staticText = QStaticText(m_text);
    m_staticText.setTextFormat(Qt::PlainText);
    m_staticText.setPerformanceHint(QStaticText::AggressiveCaching);
    m_staticText.prepare(QTransform(), m_font);
    m_textWidth = metrics.horizontalAdvance(m_text);
    m_textHeight = metrics.height();
    m_size = QSizeF(2 * padX + symbolSize + spacing + m_textWidth,
                    2 * padY + std::max(symbolSize, m_textHeight));
    m_key = QStringLiteral("owned|") + m_text;
}

void OwnedPlate::Art::paintContent(QPainter& painter) const {
    const QRectF box(QPointF(0, 0), m_size);
    QColor frame = Theme::accent();
    frame.setAlphaF(0.85f);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal midY = box.center().y();
    Symbols::paint(painter, QRectF(padX, midY - symbolSize / 2, symbolSize, symbolSize),
                   u"checkmark", Theme::accent());
    painter.setFont(m_font);
    painter.setPen(Theme::accent());
    painter.drawStaticText(QPointF(padX + symbolSize + spacing, midY - m_textHeight / 2),
                           m_staticText);
}

void OwnedPlate::Art::paint(QPainter& painter, const QPointF& topLeft) const {
    const NeonGlow::Request request{m_key, m_size, Theme::accent(), NeonGlow::layers(glowRadius),
                                    painter.device()->devicePixelRatioF()};
    NeonGlow::draw(painter, topLeft, request, [this](QPainter& p) { paintContent(p); });
}

OwnedPlate::OwnedPlate(qint64 count, QWidget* parent)
    : QWidget(parent), m_count(count), m_art(count) {
    installComponentAccessibleFactory();
    setAccessibleName(accessibleText(count));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QString OwnedPlate::accessibleText(qint64 count) {
    return tr("You own %1").arg(count);
}

QMargins OwnedPlate::bleed() const {
    const int margin = m_art.margin();
    return QMargins(margin, margin, margin, margin);
}

QSize OwnedPlate::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(m_art.size().width())),
                 static_cast<int>(std::ceil(m_art.size().height())))
        .grownBy(bleed());
}

void OwnedPlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_art.paint(painter, contentRect().topLeft());
}

}  // namespace marrowby
