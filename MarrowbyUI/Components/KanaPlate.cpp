#include "MarrowbyUI/Components/KanaPlate.h"

#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

#include <cmath>

namespace marrowby {

NeonText KanaPlate::art(const QString& text, const QColor& colour) {
    NeonText::Format format;
    format.text = text;
    format.font = Theme::kana(12);
    format.font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    format.colour = colour;
    format.glow = colour;
    format.layers = NeonGlow::layers(6);
    format.padX = 6;
    format.padY = 2;
    QColor outline = colour;
    outline.setAlphaF(colour.alphaF() * 0.75f);
    format.outline = outline;
    return NeonText(std::move(format));
}

KanaPlate::KanaPlate(const QString& text, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_plate(art(text, colour)) {
    installAccessibleFactory();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void KanaPlate::setText(const QString& text, const QColor& colour) {
    m_plate = art(text, colour);
    updateGeometry();
    update();
}

QMargins KanaPlate::bleed() const {
    const int margin = m_plate.margin();
    return QMargins(margin, margin, margin, margin);
}

QSize KanaPlate::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(m_plate.size().width())),
                 static_cast<int>(std::ceil(m_plate.size().height())))
        .grownBy(bleed());
}

void KanaPlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_plate.paint(painter, contentRect().topLeft());
}

}  // namespace marrowby
