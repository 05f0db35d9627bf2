// A station of the transit maps: the glowing mark and its caption, one painted button.
#pragma once

#include "MarrowbyFeatures/Home/Home.h"
#include "MarrowbyUI/Games/GameSign.h"

#include <QAbstractButton>
#include <QTextLayout>

#include <functional>
#include <memory>

namespace marrowby {

class PressStyle;

// Only the mark and the caption's text lines take clicks. A click runs the action and leaves
// `selected` to the owner. Assistive technology sees a checkable button, checked when selected.
class StationButton final : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        Home::Stop stop;
        GameSign sign;
        bool selected = false;
        bool terminus = false;
        bool interchange = false;
        qreal labelWidth = 80;
        bool operator==(const Look&) const = default;
    };

    StationButton(Look look, std::function<void()> action, QWidget* parent = nullptr);
    ~StationButton() override;

    // Reconfigures in place: the maps reuse a station while its set stays, so hover survives.
    void setLook(Look look);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void setRowOpacity(qreal opacity);

    [[nodiscard]] const Look& look() const { return m_look; }
    [[nodiscard]] bool isSelected() const { return m_look.selected; }
    [[nodiscard]] bool isHovered() const { return m_hover; }
    [[nodiscard]] qreal rowOpacity() const { return m_opacity; }

    // The mark's colours and glow by the station's state.
    [[nodiscard]] QColor fill() const;
    [[nodiscard]] QColor ring() const;
    [[nodiscard]] qreal ringWidth() const;
    [[nodiscard]] QColor glow() const;
    [[nodiscard]] qreal glowRadius() const;
    [[nodiscard]] QColor captionColour() const;

    static constexpr qreal markSize = 18;
    // Room around the content for the mark's glow.
    static constexpr int margin = 14;
    // The mark's top-left inside the widget.
    [[nodiscard]] static QPoint markOrigin() { return {margin, margin}; }
    [[nodiscard]] QRectF markRect() const;
    [[nodiscard]] QRectF captionRect() const;
    // Rectangles of the caption's drawn lines, in widget coordinates.
    [[nodiscard]] QList<QRectF> textRects() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void relayoutCaption();
    void setHover(bool hover);

    Look m_look;
    std::function<void()> m_action;
    PressStyle* m_press;
    bool m_hover = false;
    qreal m_opacity = 1;
    std::unique_ptr<QTextLayout> m_name;
    QString m_count;
    QFont m_countFont;
    QRectF m_countRect;  // relative to the caption's origin
    qreal m_captionHeight = 0;
    QString m_markKey;
};

}  // namespace marrowby
