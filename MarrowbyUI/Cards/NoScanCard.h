// The placeholder drawn where a card's picture is missing or failed to load: a dead monitor.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"

#include <QStaticText>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace marrowby {

// A violet glow, static noise and scan lines, and the framed caption with the card's name and
// code where the caption fits (a thumbnail too small for it shows the plain face). One accessible
// element: "<name>, no image yet". The noise is a fixed pattern per size, so redrawing never
// makes it flicker; it is cached per size and scale.
class NoScanCard final : public QWidget {
    Q_OBJECT

public:
    NoScanCard(const QString& name, std::optional<QString> code, bool large,
               QWidget* parent = nullptr);

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const std::optional<QString>& code() const { return m_code; }
    [[nodiscard]] bool isLarge() const { return m_large; }

    // One noise dot: a 1 × 1 logical pixel at (x, y) in #BFD0FF at `alpha`.
    struct Dot {
        quint32 x = 0;
        quint32 y = 0;
        qreal alpha = 0;
        bool operator==(const Dot&) const = default;
    };
    // The dots of a canvas of that logical size, in drawing order.
    [[nodiscard]] static std::vector<Dot> dots(qreal width, qreal height);

    // The caption, laid out for one card width.
    class Caption {
    public:
        Caption(const QString& name, const std::optional<QString>& code, bool large, qreal width);
        void paint(QPainter& painter, const QRectF& card) const;
        // paint() in two steps: the shaded plate with the signs, then the name and code.
        void paintPlate(QPainter& painter, const QRectF& card) const;
        void paintText(QPainter& painter, const QRectF& card) const;
        // Where paintText() may draw, with room for the glyphs' overhang.
        [[nodiscard]] QRectF textBounds(const QRectF& card) const;
        // The plate's size: captions of equal plates differ only in their text.
        [[nodiscard]] QSizeF plate() const;
        [[nodiscard]] int rows() const { return m_code ? 5 : 4; }
        // Whether the plate fits inside the frame of a card that size. A card it does not fit
        // draws no caption: cut to the card, its letters would read as fragments.
        [[nodiscard]] bool fits(const QSizeF& card) const;
        [[nodiscard]] int nameLines() const { return static_cast<int>(m_nameLines.size()); }

    private:
        bool m_large;
        std::array<NeonText, 3> m_signs;
        struct Line {
            QStaticText text;
            qreal width = 0;
        };
        std::vector<Line> m_nameLines;
        std::optional<Line> m_code;
        QFont m_nameFont;
        QFont m_codeFont;
        qreal m_nameLineHeight = 0;
        qreal m_codeHeight = 0;
        QSizeF m_block;  // the rows and their spacing, without the block's padding
    };

    // The whole card in `rect`: background, noise unless `reduceTransparency`, frame and caption.
    static void paint(QPainter& painter, const QRectF& rect, const Caption& caption, bool large,
                      bool reduceTransparency);

    // paint() without the caption's text: what every card of that size and plate shares. Drawing
    // the caption's text over it gives paint()'s pixels when textClearOfFrame().
    static void paintShared(QPainter& painter, const QRectF& rect, const Caption& caption,
                            bool large, bool reduceTransparency);
    // The caption's text as paint() draws it.
    static void paintText(QPainter& painter, const QRectF& rect, const Caption& caption);
    [[nodiscard]] static bool textClearOfFrame(const QRectF& rect, const Caption& caption,
                                               bool large);

    // The gradient, noise and scan lines of a card of that size, as cached.
    [[nodiscard]] static QImage background(QSize size, qreal dpr, bool large,
                                           bool reduceTransparency);

    // Drops the cached backgrounds (benchmarks measure the first draw with it).
    static void clearCache();

    static constexpr quint64 seed = 0x9E3779B97F4A7C15ull;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_name;
    std::optional<QString> m_code;
    bool m_large;
    std::optional<Caption> m_caption;
};

}  // namespace marrowby
