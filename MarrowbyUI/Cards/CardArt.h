// The card layer that card images and tiles draw: the raised fill, the artwork fitted or the
// placeholder, clipped to the card's rounded shape, painted once into a raster image.
#pragma once

#include "MarrowbyUI/Cards/NoScanCard.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

namespace marrowby {

// What the artwork slot shows: the placeholder (no URL, or the download failed), nothing but the
// fill (loading), or the image.
enum class ArtPhase { placeholder, loading, ready };

class CardArt final {
public:
    struct Inputs {
        QSizeF size;  // the card's logical size
        qreal dpr = 1;
        ArtPhase phase = ArtPhase::loading;
        QImage art;  // for ready
        QString name;
        qreal fade = 1;  // opacity of the artwork or placeholder over the fill
        bool reduceTransparency = false;
    };

    // The layer for these inputs; repainted only when one of them differs from the last call.
    [[nodiscard]] const QImage& layer(const Inputs& inputs);

    static constexpr qreal radius = 10;
    // The placeholder takes its large layout only above this width.
    static constexpr qreal largeAbove = 220;

    [[nodiscard]] static QPainterPath shape(const QSizeF& size);
    // The largest 63:88 rectangle inside `within`, centred.
    [[nodiscard]] static QRectF cardRect(const QRectF& within);
    // `art` scaled to fit inside `frame` with its proportions kept, centred: never cropped.
    [[nodiscard]] static QRectF fitted(const QSizeF& art, const QRectF& frame);
    [[nodiscard]] static bool large(qreal width) { return width > largeAbove; }

private:
    void paint(const Inputs& inputs);
    // The placeholder without the name, shared by cards of one size and caption plate; null when
    // too large to keep.
    [[nodiscard]] static const QImage* sharedLayer(const Inputs& inputs,
                                                   const NoScanCard::Caption& caption, bool big);

    QImage m_layer;
    QSizeF m_size;
    qreal m_dpr = 0;
    ArtPhase m_phase = ArtPhase::loading;
    qint64 m_artKey = 0;
    QString m_name;
    qreal m_fade = -1;
    bool m_reduceTransparency = false;
    std::optional<NoScanCard::Caption> m_caption;
    qreal m_captionWidth = -1;
    QString m_captionName;
};

}  // namespace marrowby
