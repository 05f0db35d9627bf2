// A framed slot around one view: cut corners, a rainbow border, a cyan and violet shadow and,
// while hovered, a small lift and one sweep of a glint across its face.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class QVBoxLayout;

namespace marrowby {

// A container for a card page's or station panel's card image; tiles paint the same frame
// themselves with the static functions. The caller says whether it is hovered. The shadows lie in
// the bleed: below the slot it reaches past the deeper shadow's offset and radius.
class ShowcaseSlot final : public QWidget, public Bleed {
    Q_OBJECT

public:
    // Takes `content` as its child.
    ShowcaseSlot(bool hover, qreal padding, qreal cut, QWidget* content, QWidget* parent = nullptr);

    // A change to true starts a sweep (not with Reduce Motion or Reduce Transparency).
    void setHover(bool hover);
    [[nodiscard]] bool hover() const { return m_hover; }
    [[nodiscard]] qreal sweep() const { return m_sweep; }
    [[nodiscard]] qreal lift() const { return m_lift; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] QVariantAnimation* sweepAnimation() const { return m_sweepAnimation; }

    // ---- Painting shared with the tile ----

    // Fill colour, first shadow and lift of a state; both shadows are clear under increased
    // contrast.
    struct Shadow {
        QColor colour;
        qreal radius = 0;
        qreal offsetY = 0;
    };
    [[nodiscard]] static QColor fillColour(bool hover);
    [[nodiscard]] static Shadow firstShadow(bool hover, bool contrast);
    [[nodiscard]] static Shadow secondShadow(bool contrast);
    [[nodiscard]] static qreal liftFor(bool hover, bool reduceMotion) {
        return hover && !reduceMotion ? -3 : 0;
    }
    // Whether a hover starts a sweep.
    [[nodiscard]] static bool sweeps(bool reduceMotion, bool reduceTransparency) {
        return !reduceMotion && !reduceTransparency;
    }
    // The glint shows strictly between -1 and 1.
    [[nodiscard]] static bool glintVisible(qreal sweep) { return sweep > -1 && sweep < 1; }

    // Shadows, fill and border of the resting (hover 0) or hovered (1) look, cross-faded
    // between; cached per size, cut, state and scale.
    static void paintFrame(QPainter& painter, const QRectF& slot, qreal cut, qreal hover);
    // The glint band at `sweep`, clipped to the slot.
    static void paintGlint(QPainter& painter, const QRectF& slot, qreal cut, qreal sweep);
    // How far the frame's shadows reach past the slot.
    [[nodiscard]] static QMargins shadowReach();

    static constexpr int sweepMs = 750;
    static constexpr int hoverMs = 150;

    [[nodiscard]] QMargins bleed() const override { return shadowReach(); }
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Overlay;
    void placeContent();

    bool m_hover;
    qreal m_padding;
    qreal m_cut;
    qreal m_hoverProgress;
    qreal m_lift = 0;
    qreal m_sweep = -1;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_layout;
    Overlay* m_overlay;
    QVariantAnimation* m_hoverAnimation;
    QVariantAnimation* m_sweepAnimation;
};

}  // namespace marrowby
