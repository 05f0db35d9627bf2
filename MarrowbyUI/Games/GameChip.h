// The selectable chip with which pages filter by game.
#pragma once

#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace marrowby {

class PressStyle;

// Without a slug it stands for all games. The page owns the selection: a click runs the action
// and leaves `selected` as it is. Assistive technology sees a checkable button, checked when
// selected, named after the game whenever a slug is given.
class GameChip final : public QAbstractButton, public Bleed {
    Q_OBJECT

public:
    GameChip(std::optional<QString> slug, std::optional<QString> title, bool selected,
             std::function<void()> action, QWidget* parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isHovered() const { return m_hover; }
    [[nodiscard]] const std::optional<GameSign>& sign() const { return m_sign; }
    [[nodiscard]] QString title() const { return text(); }
    [[nodiscard]] PressStyle* pressStyle() const { return m_press; }

    // The text colour and the fill of the current state.
    [[nodiscard]] QColor foreground() const;
    [[nodiscard]] QColor fill() const;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal padX = 11;
    static constexpr qreal minimumHeight = 30;
    static constexpr qreal spacing = 7;
    static constexpr qreal cut = 6;
    static constexpr QSizeF tubeSize{3, 14};
    static constexpr qreal tubeGlow = 4;
    static constexpr qreal selectedGlow = 6;

protected:
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHover(bool hover);
    [[nodiscard]] QSizeF labelSize() const;

    std::optional<GameSign> m_sign;
    bool m_selected;
    bool m_hover = false;
    std::function<void()> m_action;
    PressStyle* m_press;
    QFont m_font;
    QSizeF m_label;
    QString m_tubeKey;
    QString m_strokeKey;
};

}  // namespace marrowby
