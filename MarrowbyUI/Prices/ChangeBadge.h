// A price change: an arrow, the signed amount and the percentage; green up, red down, grey flat.
#pragma once

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string_view>

namespace marrowby {

// Nothing without a change: no pixels and no space. The percentage is change ÷ (base − change),
// absent without a base or when the earlier amount was 0. Every sign comes from MoneyFormat; the
// accessible label speaks magnitudes after the direction word ("up $3.00 30%").
class ChangeBadge final : public QWidget, public Bleed {
    Q_OBJECT

public:
    enum class Direction { up, down, unchanged };

    // The badge as a part that other components paint.
    class Art {
    public:
        Art() = default;
        Art(std::optional<std::int64_t> change, std::optional<std::int64_t> base,
            const QString& currency, bool showAmount, std::string_view locale);

        [[nodiscard]] bool isEmpty() const { return !m_change; }
        [[nodiscard]] QSizeF size() const { return m_size; }
        [[nodiscard]] int margin() const { return isEmpty() ? 0 : NeonGlow::margin(glowRadius); }
        [[nodiscard]] Direction direction() const { return m_direction; }
        [[nodiscard]] QColor colour() const;
        // The visible texts: the signed amount (empty without showAmount) and the percentage
        // (empty without one; in parentheses beside an amount).
        [[nodiscard]] const QString& amountText() const { return m_amount; }
        [[nodiscard]] const QString& percentText() const { return m_percent; }
        [[nodiscard]] const QString& accessibleName() const { return m_spoken; }
        void paint(QPainter& painter, const QPointF& topLeft) const;
        void paintContent(QPainter& painter) const;

    private:
        std::optional<std::int64_t> m_change;
        Direction m_direction = Direction::unchanged;
        QString m_amount;
        QString m_percent;
        QString m_spoken;
        QFont m_font;
        QStaticText m_amountText;
        QStaticText m_percentText;
        qreal m_amountWidth = 0;
        qreal m_textHeight = 0;
        QSizeF m_size;
        QString m_key;
    };

    ChangeBadge(std::optional<std::int64_t> change, std::optional<std::int64_t> base,
                const QString& currency, bool showAmount, QWidget* parent = nullptr);

    [[nodiscard]] const Art& art() const { return m_art; }

    // change ÷ (base − change), the subtraction in 64 bits; absent without a base or when the
    // earlier amount is 0.
    [[nodiscard]] static std::optional<double> fraction(std::int64_t change,
                                                        std::optional<std::int64_t> base);
    [[nodiscard]] static Direction directionOf(std::int64_t change);
    [[nodiscard]] static const char* symbolName(Direction direction);
    [[nodiscard]] static QString word(Direction direction);

    static constexpr qreal symbolSize = 8;
    static constexpr qreal spacing = 4;
    static constexpr qreal glowRadius = 6;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Art m_art;
};

}  // namespace marrowby
