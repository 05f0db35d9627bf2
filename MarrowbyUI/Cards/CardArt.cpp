#include "MarrowbyUI/Cards/CardArt.h"

#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace marrowby {

namespace {

// Placeholder layers without the card's name: one per card size and caption plate.
struct SharedKey {
    QSizeF size;
    qreal dpr;
    bool large;
    bool reduceTransparency;
    bool contrast;
    QSizeF plate;
    bool operator==(const SharedKey&) const = default;
};

size_t qHash(const SharedKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.size.width(), key.size.height(), key.dpr, key.large,
                      key.reduceTransparency, key.contrast, key.plate.width(), key.plate.height());
}

// Cost in KiB.
QCache<SharedKey, QImage>& sharedLayers() {
    static QCache<SharedKey, QImage> c = [] {
        qAddPostRoutine([] { sharedLayers().clear(); });
        return QCache<SharedKey, QImage>(8 * 1024);
    }();
    return c;
}

QImage emptyLayer(const QSizeF& size, qreal dpr) {
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(size.width() * dpr))),
                       std::max(1, static_cast<int>(std::ceil(size.height() * dpr))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    return layer;
}

// The hints every layer is painted with.
void beginLayer(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
}

}  // namespace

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
    const bool big = large(in.size.width());
    if (in.phase == ArtPhase::placeholder && !in.size.isEmpty() &&
        (!m_caption || m_captionWidth != in.size.width() || m_captionName != in.name)) {
        m_caption.emplace(in.name, std::nullopt, big, in.size.width());
        m_captionWidth = in.size.width();
        m_captionName = in.name;
    }
    const QRectF frame(QPointF(0, 0), in.size);
    // Scrolling through placeholders paints many of them at once: all but the name come from a
    // layer shared by every card of that size, when the name cannot touch what follows it.
    const QImage* shared = in.phase == ArtPhase::placeholder && in.fade >= 1 &&
                                   !in.size.isEmpty() &&
                                   NoScanCard::textClearOfFrame(frame, *m_caption, big)
                               ? sharedLayer(in, *m_caption, big)
                               : nullptr;
    if (shared) {
        if (m_layer.size() != shared->size() || m_layer.format() != shared->format()) {
            m_layer = QImage(shared->size(), shared->format());
        }
        m_layer.setDevicePixelRatio(in.dpr);
        std::memcpy(m_layer.bits(), shared->constBits(),
                    static_cast<size_t>(shared->sizeInBytes()));
        QPainter painter(&m_layer);
        beginLayer(painter);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        NoScanCard::paintText(painter, frame, *m_caption);
        return;
    }

    const QSize pixels(std::max(1, static_cast<int>(std::ceil(in.size.width() * in.dpr))),
                       std::max(1, static_cast<int>(std::ceil(in.size.height() * in.dpr))));
    if (m_layer.size() != pixels) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    m_layer.setDevicePixelRatio(in.dpr);
    m_layer.fill(Qt::transparent);
    if (in.size.isEmpty()) return;

    QPainter painter(&m_layer);
    beginLayer(painter);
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
        case ArtPhase::placeholder:
            // Source-atop is source-over inside the fill, which is opaque.
            NoScanCard::paint(painter, frame, *m_caption, big, in.reduceTransparency);
            break;
    }
}

const QImage* CardArt::sharedLayer(const Inputs& in, const NoScanCard::Caption& caption, bool big) {
    const SharedKey key{in.size,
                        in.dpr,
                        big,
                        in.reduceTransparency,
                        Appearance::shared().increasedContrast(),
                        caption.plate()};
    if (const QImage* hit = sharedLayers().object(key)) return hit;
    QImage made = emptyLayer(in.size, in.dpr);
    const int cost = std::max(1, static_cast<int>(made.sizeInBytes() / 1024));
    if (cost > sharedLayers().maxCost()) return nullptr;
    auto* layer = new QImage(std::move(made));
    {
        QPainter painter(layer);
        beginLayer(painter);
        painter.fillPath(shape(in.size), Theme::raised());
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        NoScanCard::paintShared(painter, QRectF(QPointF(0, 0), in.size), caption, big,
                                in.reduceTransparency);
    }
    sharedLayers().insert(key, layer, cost);
    return layer;
}

}  // namespace marrowby
