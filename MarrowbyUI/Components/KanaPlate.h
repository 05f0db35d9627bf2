// A small outlined label in the kana pixel face.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

namespace marrowby {

// Fixed size: the plate grows with its text and never wraps or truncates. Decorative, so it is
// hidden from assistive technology.
class KanaPlate final : public QWidget, public Bleed {
    Q_OBJECT

public:
    KanaPlate(const QString& text, const QColor& colour, QWidget* parent = nullptr);

    void setText(const QString& text, const QColor& colour);
    [[nodiscard]] QString text() const { return m_plate.format().text; }
    [[nodiscard]] QColor colour() const { return m_plate.format().colour; }
    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;

    // The plate as a part that other components paint themselves: kana 12 with tracking 1.5,
    // padding 6 × 2, an outline at 0.75 and a glow of radius 6, all in `colour`.
    [[nodiscard]] static NeonText art(const QString& text, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NeonText m_plate;
};

}  // namespace marrowby
