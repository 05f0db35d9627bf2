// The neon glow: the content's alpha, blurred and tinted, under the content. Glows are made once
// per content, size, scale, colour and radius and kept in a cache, so repaints never blur.
#pragma once

#include "MarrowbyUI/Support/FunctionRef.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>

class QPainter;

namespace marrowby {

class NeonGlow final {
public:
    NeonGlow() = delete;

    // One tinted, blurred copy of the content's alpha; radius in logical pixels (σ ≈ radius/2).
    struct Layer {
        qreal opacity = 0;
        qreal radius = 0;
        bool operator==(const Layer&) const = default;
    };
    using Layers = std::array<Layer, 2>;

    // The neon glow: 0.85 at 0.35 × radius, then 0.45 at the radius.
    [[nodiscard]] static Layers layers(qreal radius);

    struct Request {
        // Names the content; equal keys must draw equal content. Build it when the content
        // changes, not while painting.
        QString key;
        QSizeF size;  // the content's size in logical pixels
        QColor colour;
        Layers layers{};
        qreal dpr = 1;
    };

    // False for a clear colour and under increased contrast: then nothing glows.
    [[nodiscard]] static bool shows(const QColor& colour);
    // The margin a glowing component keeps around its content: the glow's visible reach.
    [[nodiscard]] static int margin(qreal radius);

    using Content = FunctionRef<void(QPainter&)>;

    // Glow and content in one pixmap, the content's origin at (padding, padding) logical pixels.
    // Cached; `content` runs only on a miss and paints in logical content coordinates.
    [[nodiscard]] static QPixmap composite(const Request& request, Content content);
    // The logical padding around the content in composite() for those layers.
    [[nodiscard]] static int padding(const Layers& layers, qreal dpr);

    // Draws the content with its glow, the content's top-left at `topLeft`. Draws the content
    // alone when the colour does not show.
    static void draw(QPainter& painter, const QPointF& topLeft, const Request& request,
                     Content content);

    // The blurs made so far; a steady repaint adds none.
    [[nodiscard]] static quint64 misses();
    static void clearCache();

    // Blurs an 8-bit plane in place: three separable box passes with running sums.
    static void blur(quint8* plane, int width, int height, qreal sigma);
};

}  // namespace marrowby
