// A head-up-display panel: cut-corner fill, a fine violet outline and glowing corner brackets.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QColor>
#include <QWidget>

#include <array>

namespace marrowby {

// A container: its layout sits inside the content, padded by padding(). The brackets' glow and
// half their stroke lie in the bleed around the content.
class HUDPanel final : public QWidget, public Bleed {
    Q_OBJECT

public:
    HUDPanel(const QColor& bracket, const QColor& fill, QWidget* parent = nullptr);

    // A panel with violet brackets on the surface colour, its content padded by `padding`.
    [[nodiscard]] static HUDPanel* surfaceCard(int padding, QWidget* parent = nullptr);

    static constexpr qreal cut = 12;
    static constexpr qreal bracketLength = 16;
    static constexpr qreal bracketGlow = 4;

    void setPadding(int padding);
    [[nodiscard]] int padding() const { return m_padding; }
    void setColours(const QColor& bracket, const QColor& fill);

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QColor m_bracket;
    QColor m_fill;
    int m_padding = 0;
    std::array<QString, 2> m_bracketKey;
};

}  // namespace marrowby
