// Press feedback for clickables that draw their own look: a scale of 0.97 while pressed.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QPainter;
class QPropertyAnimation;
class QRectF;

namespace marrowby {

// Follows a button's pressed state and eases its scale over 0.12 s. Under Reduce Motion the
// scale stays 1. The button applies it in its paintEvent with apply().
class PressStyle final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)

public:
    static constexpr qreal pressedScale = 0.97;
    static constexpr int durationMs = 120;

    // Owned by the button.
    explicit PressStyle(QAbstractButton* button);

    [[nodiscard]] qreal scale() const { return m_scale; }
    // Where the scale is heading: pressedScale while pressed with Reduce Motion off, else 1.
    [[nodiscard]] qreal targetScale() const;

    // Scales the painter about the centre of `rect`.
    void apply(QPainter& painter, const QRectF& rect) const;

private:
    void setScale(qreal scale);
    void retarget();

    QPointer<QAbstractButton> m_button;
    QPropertyAnimation* m_animation;
    qreal m_scale = 1;
};

}  // namespace marrowby
