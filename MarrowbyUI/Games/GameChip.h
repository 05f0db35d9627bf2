// The selectable chip with which pages filter by game.
#pragma once

#include "MarrowbyUI/Components/ChipButton.h"
#include "MarrowbyUI/Games/GameSign.h"

#include <functional>
#include <optional>

namespace marrowby {

// Without a slug it stands for all games. The page owns the selection: a click runs the action
// and leaves `selected` as it is. Assistive technology sees a checkable button, checked when
// selected, named after the game whenever a slug is given.
class GameChip final : public ChipButton {
    Q_OBJECT

public:
    GameChip(std::optional<QString> slug, std::optional<QString> title, bool selected,
             std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<GameSign>& sign() const { return m_sign; }
    [[nodiscard]] QString title() const { return text(); }

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;

    static constexpr qreal padX = 11;
    static constexpr qreal minimumHeight = 30;
    static constexpr qreal spacing = 7;
    static constexpr qreal cut = 6;
    static constexpr QSizeF tubeSize{3, 14};
    static constexpr qreal tubeGlow = 4;
    static constexpr qreal selectedGlow = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QSizeF labelSize() const;

    std::optional<GameSign> m_sign;
    QSizeF m_label;
    QString m_tubeKey;
    QString m_strokeKey;
};

}  // namespace marrowby
