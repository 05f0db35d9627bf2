#include "MarrowbyUI/Components/ChipButton.h"

#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QEnterEvent>

namespace marrowby {

ChipButton::ChipButton(bool selected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      m_selected(selected),
      m_press(new PressStyle(this)),
      m_action(std::move(action)) {
    m_font = Theme::display(12, FontWeight::semibold);
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) m_action();
    });
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void ChipButton::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QColor ChipButton::foreground() const {
    if (m_selected) return Theme::accent();
    return m_hover ? Theme::text() : Theme::secondary();
}

QColor ChipButton::fill() const {
    if (m_selected) {
        QColor tint = Theme::accent();
        tint.setAlphaF(0.14f);
        return tint;
    }
    return m_hover ? Theme::raised2() : Theme::raised();
}

bool ChipButton::hitButton(const QPoint& pos) const {
    // The whole plate takes the click.
    return contentRect().contains(pos);
}

void ChipButton::setHover(bool hover) {
    if (m_hover == hover) return;
    m_hover = hover;
    update();
}

void ChipButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHover(hitButton(event->position().toPoint()));
}

void ChipButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHover(false);
}

void ChipButton::mouseMoveEvent(QMouseEvent* event) {
    setHover(hitButton(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

}  // namespace marrowby
