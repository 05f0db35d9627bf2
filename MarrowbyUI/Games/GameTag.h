// The small badge that names a game beside a card or a set.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QSizeF>
#include <QWidget>

namespace marrowby {

// A glowing tube mark, the short name and, when asked and the sign has one, the kana plate.
// One accessible element named after the game.
class GameTag final : public QWidget, public Bleed {
    Q_OBJECT

public:
    // The tag as a part that item delegates paint; the widget paints the same.
    class Art {
    public:
        Art() = default;
        Art(GameSign sign, bool kana);

        [[nodiscard]] const GameSign& sign() const { return m_sign; }
        [[nodiscard]] bool showsPlate() const { return m_plateShown; }
        // The content, without the glow's reach.
        [[nodiscard]] QSizeF size() const { return m_size; }
        [[nodiscard]] int margin() const;
        // Tube, name and plate with the content's top-left at `topLeft`.
        void paint(QPainter& painter, const QPointF& topLeft) const;

    private:
        GameSign m_sign;
        bool m_plateShown = false;
        NeonText m_name;
        NeonText m_plate;
        QSizeF m_size;
    };

    GameTag(const QString& slug, bool kana, QWidget* parent = nullptr);
    GameTag(GameSign sign, bool kana, QWidget* parent = nullptr);

    [[nodiscard]] const GameSign& sign() const { return m_art.sign(); }
    [[nodiscard]] bool showsPlate() const { return m_art.showsPlate(); }
    [[nodiscard]] const Art& art() const { return m_art; }

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal spacing = 6;
    static constexpr QSizeF tubeSize{14, 3};
    static constexpr qreal tubeGlow = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Art m_art;
};

}  // namespace marrowby
