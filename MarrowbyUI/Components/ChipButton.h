// What the filter chips share: the selection their owner keeps, the hover over the plate, the
// press style and the state colours.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QAbstractButton>
#include <QFont>

#include <functional>

namespace marrowby {

class PressStyle;

// A click runs the action once and leaves `selected` as it is. Hover follows the pointer over
// the plate (the widget less its bleed) whatever the selection does.
class ChipButton : public QAbstractButton, public Bleed {
    Q_OBJECT

public:
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isHovered() const { return m_hover; }
    [[nodiscard]] PressStyle* pressStyle() const { return m_press; }

    // The text colour and the fill of the current state.
    [[nodiscard]] QColor foreground() const;
    [[nodiscard]] QColor fill() const;

    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    ChipButton(bool selected, std::function<void()> action, QWidget* parent);

    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    bool m_selected;
    PressStyle* m_press;
    QFont m_font;

private:
    void setHover(bool hover);

    bool m_hover = false;
    std::function<void()> m_action;
};

}  // namespace marrowby
