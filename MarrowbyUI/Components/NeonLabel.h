// A single line of glowing text.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

namespace marrowby {

// Keeps a margin of the glow's reach around its content; the text sits at the left of the
// content, centred vertically.
class NeonLabel : public QWidget, public Bleed {
    Q_OBJECT

public:
    explicit NeonLabel(QWidget* parent = nullptr);
    NeonLabel(const QString& text, const QFont& font, const QColor& colour, const QColor& glow,
              qreal radius, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    void setTextFont(const QFont& font);
    void setColour(const QColor& colour);
    void setGlow(const QColor& colour, qreal radius);
    // Shows the text upper-cased; the accessible name keeps the caller's case.
    void setUppercase(bool on);
    // Cuts the shown text with an ellipsis to the width given; the size hint keeps the whole
    // text's width and the least width is the ellipsis. The accessible name stays whole.
    void setElided(bool on);
    // Read by assistive technology as a heading.
    void setHeading(bool on) { m_heading = on; }
    [[nodiscard]] bool isHeading() const { return m_heading; }

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    // The text's own frame inside the content.
    [[nodiscard]] QRect textRect() const;
    [[nodiscard]] const NeonText& neonText() const { return m_neon; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The section heading: display 17 bold, upper case, tracking 1.2, text colour, accent glow 10.
    [[nodiscard]] static NeonLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The upper-cased or verbatim text that is drawn.
    [[nodiscard]] const QString& shownText() const { return m_neon.format().text; }
    [[nodiscard]] const QFont& textFont() const { return m_font; }

private:
    void rebuild();
    void fitText();

    QString m_text;
    QFont m_font;
    QColor m_colour;
    QColor m_glow;
    qreal m_radius = 0;
    bool m_uppercase = false;
    bool m_heading = false;
    bool m_elided = false;
    NeonText m_neon;
    QSizeF m_whole;  // the whole text's frame
};

}  // namespace marrowby
