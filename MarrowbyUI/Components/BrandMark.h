// The application's word mark, optionally followed by its katakana plate.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

namespace marrowby {

// One accessible element named "Tesmira".
class BrandMark final : public QWidget, public Bleed {
    Q_OBJECT

public:
    explicit BrandMark(qreal size, bool kana, QWidget* parent = nullptr);

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    // Two plain accent shadows, not the neon glow: 0.8 at 1.5 and 0.2 at 12.
    static constexpr NeonGlow::Layers shadows{NeonGlow::Layer{0.8, 1.5}, NeonGlow::Layer{0.2, 12}};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QSizeF contentSize() const;

    NeonText m_word;
    NeonText m_plate;
    bool m_kana;
};

}  // namespace marrowby
