#include "MarrowbyUI/Effects/PressStyle.h"

#include "MarrowbyUI/Theme/Appearance.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPropertyAnimation>

namespace marrowby {

PressStyle::PressStyle(QAbstractButton* button)
    : QObject(button), m_button(button), m_animation(new QPropertyAnimation(this, "scale", this)) {
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(button, &QAbstractButton::pressed, this, &PressStyle::retarget);
    connect(button, &QAbstractButton::released, this, &PressStyle::retarget);
    connect(&Appearance::shared(), &Appearance::changed, this, &PressStyle::retarget);
}

qreal PressStyle::targetScale() const {
    const bool down = m_button && m_button->isDown();
    return down && !Appearance::shared().reduceMotion() ? pressedScale : 1.0;
}

void PressStyle::retarget() {
    const qreal target = targetScale();
    m_animation->stop();
    if (qFuzzyCompare(m_scale, target)) return;
    if (Appearance::shared().reduceMotion()) {
        setScale(target);
        return;
    }
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(target);
    m_animation->start();
}

void PressStyle::setScale(qreal scale) {
    m_scale = scale;
    if (m_button) m_button->update();
}

void PressStyle::apply(QPainter& painter, const QRectF& rect) const {
    if (qFuzzyCompare(m_scale, 1.0)) return;
    const QPointF centre = rect.center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
}

}  // namespace marrowby
