#include "MarrowbyUI/Components/NeonLabel.h"

#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

NeonLabel::NeonLabel(QWidget* parent)
    : NeonLabel(QString(), Theme::display(Theme::textFloor, FontWeight::medium), Theme::text(),
                Theme::accent(), 0, parent) {}

// Built once, with the caller's font: measuring the default font first would load a font engine
// for nothing.
NeonLabel::NeonLabel(const QString& text, const QFont& font, const QColor& colour,
                     const QColor& glow, qreal radius, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_font(font),
      m_colour(colour),
      m_glow(glow),
      m_radius(radius) {
    installAccessibleFactory();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

void NeonLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    rebuild();
}

void NeonLabel::setTextFont(const QFont& font) {
    m_font = font;
    rebuild();
}

void NeonLabel::setColour(const QColor& colour) {
    m_colour = colour;
    rebuild();
}

void NeonLabel::setGlow(const QColor& colour, qreal radius) {
    m_glow = colour;
    m_radius = radius;
    rebuild();
}

void NeonLabel::setUppercase(bool on) {
    m_uppercase = on;
    rebuild();
}

void NeonLabel::setElided(bool on) {
    m_elided = on;
    rebuild();
}

void NeonLabel::rebuild() {
    NeonText::Format format;
    format.text = m_uppercase ? m_text.toUpper() : m_text;
    format.font = m_font;
    format.colour = m_colour;
    format.glow = m_glow;
    format.layers = NeonGlow::layers(m_radius);
    m_neon.setFormat(std::move(format));
    m_whole = m_neon.size();
    fitText();
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void NeonLabel::fitText() {
    if (!m_elided) return;
    const QString whole = m_uppercase ? m_text.toUpper() : m_text;
    const QFontMetricsF metrics(m_font);
    const qreal room = std::max(0, contentRect().width());
    // The cut leaves the letter spacing after its ellipsis out; measured with it, it may not fit.
    qreal limit = room;
    QString shown = metrics.elidedText(whole, Qt::ElideRight, limit);
    while (!shown.isEmpty() && metrics.horizontalAdvance(shown) > room) {
        limit -= 1;
        shown = metrics.elidedText(whole, Qt::ElideRight, limit);
    }
    if (shown == m_neon.format().text) return;
    NeonText::Format format = m_neon.format();
    format.text = shown;
    m_neon.setFormat(std::move(format));
}

void NeonLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitText();
}

QMargins NeonLabel::bleed() const {
    const int margin = m_neon.margin();
    return QMargins(margin, margin, margin, margin);
}

QRect NeonLabel::textRect() const {
    const QRect content = contentRect();
    const QSize size(static_cast<int>(std::ceil(m_neon.size().width())),
                     static_cast<int>(std::ceil(m_neon.size().height())));
    return QRect(QPoint(content.left(), content.top() + (content.height() - size.height()) / 2),
                 size);
}

QSize NeonLabel::sizeHint() const {
    const QSize text(static_cast<int>(std::ceil(m_whole.width())),
                     static_cast<int>(std::ceil(m_whole.height())));
    return text.grownBy(bleed());
}

QSize NeonLabel::minimumSizeHint() const {
    if (!m_elided) return sizeHint();
    const qreal ellipsis = QFontMetricsF(m_font).horizontalAdvance(QStringLiteral("\u2026"));
    return QSize(static_cast<int>(std::ceil(ellipsis)),
                 static_cast<int>(std::ceil(m_whole.height())))
        .grownBy(bleed());
}

void NeonLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_neon.paint(painter, textRect().topLeft());
}

NeonLabel* NeonLabel::sectionTitle(const QString& text, QWidget* parent) {
    QFont font = Theme::display(17, FontWeight::bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    auto* label = new NeonLabel(text, font, Theme::text(), Theme::accent(), 10, parent);
    label->setUppercase(true);
    label->setHeading(true);
    return label;
}

}  // namespace marrowby
