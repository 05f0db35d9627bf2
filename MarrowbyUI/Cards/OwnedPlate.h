// The small cyan plate with a check mark and "× count": the copies the user owns.
#pragma once

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QFont>
#include <QStaticText>
#include <QWidget>

namespace marrowby {

// Always at its ideal size. One accessible element: "You own <count>".
class OwnedPlate final : public QWidget, public Bleed {
    Q_OBJECT

public:
    // The plate as a part that other components paint.
    class Art {
    public:
        Art() = default;
        explicit Art(qint64 count);

        [[nodiscard]] QSizeF size() const { return m_size; }
        [[nodiscard]] int margin() const { return NeonGlow::margin(glowRadius); }
        [[nodiscard]] const QString& text() const { return m_text; }
        void paint(QPainter& painter, const QPointF& topLeft) const;
        void paintContent(QPainter& painter) const;

    private:
        QString m_text;
        QFont m_font;
        QStaticText m_staticText;
        qreal m_textWidth = 0;
        qreal m_textHeight = 0;
        QSizeF m_size;
        QString m_key;
    };

    explicit OwnedPlate(qint64 count, QWidget* parent = nullptr);

    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] const Art& art() const { return m_art; }
    [[nodiscard]] static QString accessibleText(qint64 count);

    static constexpr qreal symbolSize = 10;
    static constexpr qreal spacing = 3;
    static constexpr qreal padX = 6;
    static constexpr qreal padY = 2;
    static constexpr qreal glowRadius = 5;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
    Art m_art;
};

}  // namespace marrowby
