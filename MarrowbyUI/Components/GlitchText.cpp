#include "MarrowbyUI/Components/GlitchText.h"

#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace marrowby {

GlitchText::GlitchText(const QString& text, const QFont& font, const QColor& colour, bool uppercase,
                       QWidget* parent)
    : NeonLabel(text, font, colour, colour == Theme::text() ? Theme::accent() : colour, 12,
                parent) {
    setUppercase(uppercase);
    setHeading(true);
}

void GlitchText::schedule(int delayMs, void (GlitchText::*step)()) {
    QPointer<GlitchText> self(this);
    const quint64 appearance = m_appearance;
    auto fire = [self, appearance, step] {
        if (self && self->m_appearance == appearance) (self.data()->*step)();
    };
    if (m_timer) {
        m_timer(delayMs, std::move(fire));
    } else {
        QTimer::singleShot(delayMs, this, std::move(fire));
    }
}

void GlitchText::showEvent(QShowEvent* event) {
    NeonLabel::showEvent(event);
    if (Appearance::shared().reduceMotion()) return;
    schedule(startDelayMs, &GlitchText::startGlitch);
}

void GlitchText::hideEvent(QHideEvent* event) {
    NeonLabel::hideEvent(event);
    ++m_appearance;
    setPhase(0);
}

void GlitchText::startGlitch() {
    setPhase(1);
    schedule(glitchMs, &GlitchText::endGlitch);
}

void GlitchText::endGlitch() {
    setPhase(0);
}

void GlitchText::setPhase(int phase) {
    if (m_phase == phase) return;
    m_phase = phase;
    update();
}

void GlitchText::paintEvent(QPaintEvent* event) {
    NeonLabel::paintEvent(event);
    if (m_phase != 1) return;
    // Two bands of the text, shifted sideways, without glow: 6–16 px below the top in accent,
    // 4–12 px above the bottom in magenta.
    const QRect content = textRect();
    const qreal ascent = neonText().baseline();
    const qreal h = content.height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(textFont());
    const auto slice = [&](qreal top, qreal bottom, qreal dx, const QColor& colour) {
        top = std::clamp(top, 0.0, h);
        bottom = std::clamp(bottom, 0.0, h);
        if (bottom <= top) return;
        painter.save();
        // The mask stays on the unshifted frame.
        painter.setClipRect(
            QRectF(content.left(), content.top() + top, content.width(), bottom - top));
        painter.setPen(colour);
        painter.drawText(QPointF(content.left() + dx, content.top() + ascent), shownText());
        painter.restore();
    };
    slice(6, 16, -4, Theme::accent());
    slice(h - 12, h - 4, 3, Theme::magenta());
}

}  // namespace marrowby
