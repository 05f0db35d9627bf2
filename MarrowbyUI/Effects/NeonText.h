// A line of text with optional padding and outline, drawn with a cached glow.
#pragma once

#include "MarrowbyUI/Effects/NeonGlow.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

class QPainter;

namespace marrowby {

// Everything that a paint needs is computed when the format is set, so painting allocates nothing
// once the glow is cached.
class NeonText final {
public:
    struct Format {
        QString text;  // shown as given: callers upper-case it themselves
        QFont font;
        QColor colour;
        QColor glow;  // the clear colour glows nothing
        NeonGlow::Layers layers{};
        qreal padX = 0;
        qreal padY = 0;
        QColor outline;  // invalid for none; stroked 1 px on the padded frame
    };

    NeonText() = default;
    explicit NeonText(Format format) { setFormat(std::move(format)); }

    void setFormat(Format format);
    [[nodiscard]] const Format& format() const { return m_format; }

    // The padded text frame, without the glow.
    [[nodiscard]] QSizeF size() const { return m_size; }
    // The glow's reach beyond size() that a component reserves.
    [[nodiscard]] int margin() const { return m_margin; }
    [[nodiscard]] qreal baseline() const { return m_baseline; }

    // Glow, outline and text with the frame's top-left at `topLeft`.
    void paint(QPainter& painter, const QPointF& topLeft) const;
    // Outline and text only, in frame coordinates.
    void paintContent(QPainter& painter) const;

private:
    Format m_format;
    QString m_key;
    QSizeF m_size;
    qreal m_baseline = 0;
    int m_margin = 0;
};

}  // namespace marrowby
