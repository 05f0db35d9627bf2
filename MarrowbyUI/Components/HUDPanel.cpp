#include "MarrowbyUI/Components/HUDPanel.h"

#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

#include <cmath>

namespace marrowby {

namespace {

constexpr int kBleed = static_cast<int>(HUDPanel::bracketGlow) + 1;  // glow plus half the stroke

QPen miterPen(const QColor& colour, qreal width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// The bracket glow is a plain shadow at 0.8 of the bracket colour.
NeonGlow::Layers bracketShadow() {
    return {NeonGlow::Layer{0.8, HUDPanel::bracketGlow}, NeonGlow::Layer{}};
}

}  // namespace

HUDPanel::HUDPanel(const QColor& bracket, const QColor& fill, QWidget* parent)
    : QWidget(parent), m_bracket(bracket), m_fill(fill) {
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

HUDPanel* HUDPanel::surfaceCard(int padding, QWidget* parent) {
    auto* panel = new HUDPanel(Theme::violet(), Theme::surface(), parent);
    panel->setPadding(padding);
    return panel;
}

void HUDPanel::setPadding(int padding) {
    m_padding = padding;
    rebuild();
}

void HUDPanel::setColours(const QColor& bracket, const QColor& fill) {
    m_bracket = bracket;
    m_fill = fill;
    rebuild();
}

void HUDPanel::rebuild() {
    setContentsMargins(bleed() + QMargins(m_padding, m_padding, m_padding, m_padding));
    const QString colour = m_bracket.name(QColor::HexArgb);
    m_bracketKey[0] = QStringLiteral("bracket|tr|%1|%2").arg(bracketLength).arg(colour);
    m_bracketKey[1] = QStringLiteral("bracket|bl|%1|%2").arg(bracketLength).arg(colour);
    update();
}

QMargins HUDPanel::bleed() const {
    return QMargins(kBleed, kBleed, kBleed, kBleed);
}

void HUDPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = contentRect();
    const QPainterPath shape = CutCornerShape{cut}.path(content);
    painter.fillPath(shape, m_fill);
    QColor outline = Theme::violet();
    outline.setAlphaF(0.35f);
    painter.strokePath(shape, miterPen(outline, 1));

    // Each bracket is cached on its own, so a resize never blurs.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const qreal l = bracketLength;
    const QSizeF box(l, l);
    const QColor bracket = m_bracket;
    NeonGlow::draw(painter, QPointF(content.right() - l, content.top()),
                   {m_bracketKey[0], box, bracket, bracketShadow(), dpr},
                   [l, bracket](QPainter& p) {
                       QPainterPath arm;
                       arm.moveTo(0, 0);
                       arm.lineTo(l, 0);
                       arm.lineTo(l, l);
                       p.strokePath(arm, miterPen(bracket, 2));
                   });
    NeonGlow::draw(painter, QPointF(content.left(), content.bottom() - l),
                   {m_bracketKey[1], box, bracket, bracketShadow(), dpr},
                   [l, bracket](QPainter& p) {
                       QPainterPath arm;
                       arm.moveTo(0, 0);
                       arm.lineTo(0, l);
                       arm.lineTo(l, l);
                       p.strokePath(arm, miterPen(bracket, 2));
                   });
}

}  // namespace marrowby
