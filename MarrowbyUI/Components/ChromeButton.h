// The painted push button behind TagButtonStyle and GlassButtonStyle.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QColor>
#include <QPushButton>

#include <array>

namespace marrowby {

class PressStyle;

// Plain QPushButton behaviour (default button, button boxes, shortcuts) with a cut-corner plate,
// upper-case display text and a neon glow. The glow lies in a bleed around the content; only the
// content takes clicks and hover. The accessible name keeps the caller's case.
class ChromeButton : public QPushButton, public Bleed {
    Q_OBJECT

public:
    // The colours of one state; an invalid outline draws none, a clear glow none.
    struct Look {
        QColor text;
        QColor fill;
        QColor outline;
        QColor glow;
        bool operator==(const Look&) const = default;
    };
    using LookTable = Look (*)(bool enabled, bool hover);

    static constexpr qreal cut = 8;
    static constexpr qreal minimumHeight = 32;
    static constexpr qreal fontSize = 13;
    static constexpr qreal tracking = 0.8;
    static constexpr qreal symbolSpacing = 6;

    // The colours of the current state.
    [[nodiscard]] Look look() const { return m_table(isEnabled(), m_hover); }
    // Follows the pointer over the content, also while disabled; the colours ignore it then.
    [[nodiscard]] bool isHovered() const { return m_hover; }
    [[nodiscard]] PressStyle* pressStyle() const { return m_press; }

    // A symbol of the symbol table before the text, tinted like the text.
    void setSymbol(const QString& name);

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    ChromeButton(const QString& text, qreal padX, qreal glowRadius, LookTable table,
                 QWidget* parent);

    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHover(bool hover);
    void refreshKeys();
    [[nodiscard]] QSizeF labelSize() const;

    qreal m_padX;
    qreal m_glowRadius;
    LookTable m_table;
    bool m_hover = false;
    PressStyle* m_press;
    QFont m_font;
    QString m_symbol;
    QString m_source;  // the text the keys were made for
    QString m_shown;   // upper-cased at paint time, kept until the text changes
    QSizeF m_label;
    std::array<QString, 4> m_keys;
};

}  // namespace marrowby
