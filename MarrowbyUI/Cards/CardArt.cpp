#include "MarrowbyUI/Cards/CardArt.h"

#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

#include <cmath>

namespace marrowby {

QPainterPath CardArt::shape(const QSizeF& size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return path;
}

QRectF CardArt::cardRect(const QRectF& within) {
    if (within.width() <= 0 || within.height() <= 0) return QRectF(within.center(), QSizeF(0, 0));
    qreal w = within.width();
    qreal h = w / Theme::cardAspect;
    if (h > within.height()) {
        h = within.height();
        w = h * Theme::cardAspect;
    }
    return QRectF(within.center().x() - w / 2, within.center().y() - h / 2, w, h);
}

QRectF CardArt::fitted(const QSizeF& art, const QRectF& frame) {
    if (art.isEmpty() || frame.isEmpty()) return QRectF(frame.center(), QSizeF(0, 0));
    const qreal scale = std::min(frame.width() / art.width(), frame.height() / art.height());
    const QSizeF size(art.width() * scale, art.height() * scale);
    return QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                  size.width(), size.height());
}

const QImage& CardArt::layer(const Inputs& in) {
    const qint64 artKey = in.phase == ArtPhase::ready ? in.art.cacheKey() : 0;
    if (m_layer.isNull() || in.size != m_size || in.dpr != m_dpr || in.phase != m_phase ||
        artKey != m_artKey || in.name != m_name || in.fade != m_fade ||
        in.reduceTransparency != m_reduceTransparency) {
        m_size = in.size;
        m_dpr = in.dpr;
        m_phase = in.phase;
        m_artKey = artKey;
        m_name = in.name;
        m_fade = in.fade;
        m_reduceTransparency = in.reduceTransparency;
        paint(in);
    }
    return m_layer;
}

void CardArt::paint(const Inputs& in) {
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(in.size.width() * in.dpr))),
                       std::max(1, static_cast<int>(std::ceil(in.size.height() * in.dpr))));
    if (m_layer.size() != pixels) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    m_layer.setDevicePixelRatio(in.dpr);
    m_layer.fill(Qt::transparent);
    if (in.size.isEmpty()) return;

    QPainter painter(&m_layer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    const QRectF frame(QPointF(0, 0), in.size);
    painter.fillPath(shape(in.size), Theme::raised());
    // Everything after this lands only where the fill is, with its smooth corners.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setOpacity(std::clamp(in.fade, 0.0, 1.0));
    switch (in.phase) {
        case ArtPhase::loading:
            break;
        case ArtPhase::ready: {
            const QSizeF art = in.art.deviceIndependentSize();
            painter.drawImage(fitted(art, frame), in.art);
            break;
        }
        case ArtPhase::placeholder: {
            const bool big = large(in.size.width());
            if (!m_caption || m_captionWidth != in.size.width() || m_name != in.name) {
                m_caption.emplace(in.name, std::nullopt, big, in.size.width());
                m_captionWidth = in.size.width();
            }
            // Source-atop is source-over inside the fill, which is opaque.
            NoScanCard::paint(painter, frame, *m_caption, big, in.reduceTransparency);
            break;
        }
    }
}

}  // namespace marrowby
