// The price as a yellow neon price tag in three sizes; dark with a replacement text without one.
#pragma once

#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Prices/TagShape.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <optional>

class QSequentialAnimationGroup;

namespace marrowby {

// A lit tag can flicker on like a neon sign when it comes on screen ("ignite"): whether it does
// is decided by the price it was built with, and it replays every time the tag is shown again,
// never when only the money changes. One accessible element: "label, amount" or the amount.
class PriceTag final : public QWidget, public Bleed {
    Q_OBJECT
    Q_PROPERTY(qreal flicker READ flicker WRITE setFlicker)

public:
    enum class Size { tile, page, hero };

    // In logical pixels; page and hero differ only in the amount's size.
    struct Metrics {
        qreal amountFont;
        qreal emptyFont;
        qreal spacing;  // between label and amount
        qreal tracking;
        qreal leading;
        qreal trailing;
        qreal vertical;
        TagShape shape;
        qreal glow;
    };
    [[nodiscard]] static const Metrics& metrics(Size size);

    // The tag as a part that other components paint; everything is measured when it is made.
    class Art {
    public:
        Art() = default;
        Art(const std::optional<Money>& money, Size size, const std::optional<QString>& label,
            const QString& empty, std::string_view locale);

        [[nodiscard]] QSizeF size() const { return m_size; }
        // The glow's reach beyond size().
        [[nodiscard]] int margin() const { return NeonGlow::margin(metrics(m_tagSize).glow); }
        [[nodiscard]] bool lit() const { return m_lit; }
        [[nodiscard]] const QString& amountText() const { return m_amount; }
        [[nodiscard]] QString accessibleName() const;
        // The tag with its glow, its top-left at `topLeft`.
        void paint(QPainter& painter, const QPointF& topLeft) const;
        // Fill and text only, in tag coordinates.
        void paintContent(QPainter& painter) const;

    private:
        Size m_tagSize = Size::tile;
        bool m_lit = false;
        std::optional<QString> m_label;
        QString m_amount;
        QFont m_labelFont;
        QFont m_amountFont;
        QStaticText m_labelText;
        QStaticText m_amountText;
        qreal m_labelAscent = 0;
        qreal m_labelHeight = 0;
        qreal m_amountAscent = 0;
        QSizeF m_size;
        QString m_key;
    };

    PriceTag(std::optional<Money> money, Size size, std::optional<QString> label, QString empty,
             bool ignite, QWidget* parent = nullptr);

    // Shows another amount; the flicker decision stays as it was made.
    void setMoney(std::optional<Money> money);
    [[nodiscard]] const std::optional<Money>& money() const { return m_money; }
    [[nodiscard]] const Art& art() const { return m_art; }

    // Whether showing the tag plays the flicker (ignite, and a price when it was built).
    [[nodiscard]] bool ignites() const { return m_ignites; }
    [[nodiscard]] qreal flicker() const { return m_flicker; }
    [[nodiscard]] QSequentialAnimationGroup* flickerAnimation() const { return m_animation; }

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setFlicker(qreal value);
    void rebuild();

    std::optional<Money> m_money;
    Size m_size;
    std::optional<QString> m_label;
    QString m_empty;
    bool m_ignites;
    qreal m_flicker = 1;
    QSequentialAnimationGroup* m_animation;
    Art m_art;
};

}  // namespace marrowby
