// A small selectable button drawn as a cut-corner plate, for filters and choices.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QAbstractButton>

#include <functional>

namespace marrowby {

class PressStyle;

// Its owner keeps the selection: a click runs the action once and leaves `selected` as it is.
// Hover follows the pointer whatever the selection does. Assistive technology sees a checkable
// button, checked when selected.
class Chip final : public QAbstractButton, public Bleed {
    Q_OBJECT

public:
    Chip(const QString& title, bool selected, std::function<void()> action,
         QWidget* parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    // A new title: the chip measures itself again.
    void setTitle(const QString& title);
    [[nodiscard]] bool isHovered() const { return m_hover; }
    [[nodiscard]] PressStyle* pressStyle() const { return m_press; }

    // The text colour and the fill of the current state.
    [[nodiscard]] QColor foreground() const;
    [[nodiscard]] QColor fill() const;

    static constexpr qreal padX = 11;
    static constexpr qreal minimumHeight = 28;
    static constexpr qreal cut = 6;
    static constexpr qreal outlineGlow = 6;
    static constexpr qreal outerGlow = 4;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHover(bool hover);
    void refreshKeys();
    void paintPlate(QPainter& painter, const QSizeF& size) const;

    bool m_selected;
    bool m_hover = false;
    std::function<void()> m_action;
    PressStyle* m_press;
    QFont m_font;
    qreal m_textWidth = 0;
    QString m_outlineKey;
    QString m_chipKey;
};

}  // namespace marrowby
