// Card tiles painted by an item delegate, for grids of hundreds of cards in one view.
#pragma once

#include "MarrowbyUI/Cards/CardTile.h"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemView;
class QVariantAnimation;

namespace marrowby {

class CardTileModel;
class ImageLoader;

// Paints each item of a CardTileModel with CardTile::paint, exactly as the widget does, so a grid
// is one QListView rather than a widget per card. Items are the tile's content plus its bleed;
// lay them out without spacing and they stand a gutter apart. The delegate follows the pointer
// over the view's viewport for the hover, lift and sweep, and asks for the artwork of the items it
// paints; the last few hundred stay wanted, older ones are let go.
class CardTileDelegate final : public QAbstractItemDelegate {
    Q_OBJECT

public:
    CardTileDelegate(QAbstractItemView* view, ImageLoader* loader, QObject* parent = nullptr);
    ~CardTileDelegate() override;

    // The tiles' content width; items add the bleed.
    void setTileWidth(qreal width);
    [[nodiscard]] qreal tileWidth() const { return m_tileWidth; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

    [[nodiscard]] QModelIndex hovered() const { return m_hovered; }
    [[nodiscard]] CardTile::Motion motionFor(const QModelIndex& index) const;
    // The artwork's phase of an item as last painted (placeholder before a first paint).
    [[nodiscard]] ArtPhase phaseFor(const QModelIndex& index) const;

    static constexpr int keptArtwork = 300;
    static constexpr int keptLayouts = 2000;
    // Grids larger than the default bounds keep every cell's layout and enough artwork for a
    // few screens, so scrolling through them never rebuilds what it built before.
    void setCacheCapacity(int layouts, int artwork);
    [[nodiscard]] int layoutCapacity() const { return static_cast<int>(m_layouts.maxCost()); }
    [[nodiscard]] int artworkCapacity() const { return static_cast<int>(m_art.maxCost()); }
    // The item's tile layout at a content width (cached): grids read cell heights from it.
    [[nodiscard]] const CardTile::Layout& tileLayout(const QModelIndex& index, qreal width) const {
        return layoutFor(index, width);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Art;
    struct LayoutKey {
        qint64 id;
        qint64 printing;
        int owned;
        qreal width;
        bool operator==(const LayoutKey&) const = default;
    };
    friend size_t qHash(const LayoutKey& key, size_t seed);

    [[nodiscard]] const CardTileModel* model(const QModelIndex& index) const;
    [[nodiscard]] const CardTile::Layout& layoutFor(const QModelIndex& index, qreal width) const;
    [[nodiscard]] Art& artFor(const QModelIndex& index, const QRectF& card, qreal dpr) const;
    void hoverAt(const QPoint& position);
    void repaint(const QModelIndex& index);

    QPointer<QAbstractItemView> m_view;
    QPointer<ImageLoader> m_loader;
    qreal m_tileWidth = 180;
    mutable QCache<LayoutKey, CardTile::Layout> m_layouts;
    mutable QCache<LayoutKey, Art> m_art;
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_leaving;
    qreal m_hoverProgress = 0;
    qreal m_leaveProgress = 0;
    qreal m_sweep = -1;
    QVariantAnimation* m_hoverAnimation;
    QVariantAnimation* m_leaveAnimation;
    QVariantAnimation* m_sweepAnimation;
};

}  // namespace marrowby
