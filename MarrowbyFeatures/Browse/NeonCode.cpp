/*
 * Shows a short code as neon text inside a glowing outline. Setting the text builds a complete
 * format and gives it to the neon text, whose size and margin then determine the size hint, the
 * bleed and the painting.
 */
#include "MarrowbyFeatures/Browse/NeonCode.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

namespace marrowby {

NeonText::Format NeonCode::format(const QString& text) {
    NeonText::Format format;
    format.text = QString::fromStdString(Unicode::upper(text.toStdString()));
    format.font = Theme::display(18, FontWeight::bold);
    format.font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    format.colour = Theme::magenta();
    format.glow = Theme::magenta();
    format.layers = NeonGlow::layers(8);
    format.padX = 8;
    format.padY = 3;
    QColor outline = Theme::magenta();
    outline.setAlphaF(0.8f);
    format.outline = outline;
    return format;
}

NeonCode::NeonCode(const QString& text, QWidget* parent) : QWidget(parent) {
    setAccessibleName(QString());
    setText(text);
}

void NeonCode::setText(const QString& text) {
    m_text = text;
    m_neon.setFormat(format(text));
    // The box is as wide as its text, so the parent must measure again; a repaint alone would keep
    // the old geometry.
    updateGeometry();
    update();
}

QMargins NeonCode::bleed() const {
    const int m = m_neon.margin();
    return QMargins(m, m, m, m);
}

QSize NeonCode::sizeHint() const {
    const QSizeF size = m_neon.size();
    return QSize(qCeil(size.width()), qCeil(size.height())).grownBy(bleed());
}

void NeonCode::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect content = rect().marginsRemoved(bleed());
    const QSizeF size = m_neon.size();
    // Centres the box in whatever space is left inside the bleed: 60 of content and a 50 wide box
    // give an offset of 5.
    m_neon.paint(painter, QPointF(content.x() + (content.width() - size.width()) / 2,
                                  content.y() + (content.height() - size.height()) / 2));
}

}  // namespace marrowby
