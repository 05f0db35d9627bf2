#include "MarrowbyUI/Cards/CardTileDelegate.h"

#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Cards/ShowcaseSlot.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/Appearance.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

#include <cmath>

namespace marrowby {

struct CardTileDelegate::Art {
    std::optional<QUrl> url;
    QSize size;
    std::unique_ptr<ImageTicket> ticket;
    ArtPhase phase = ArtPhase::placeholder;
    QImage image;
    CardArt layer;
};

size_t qHash(const CardTileDelegate::LayoutKey& key, size_t seed) {
    return qHashMulti(seed, key.id, key.printing, key.owned, key.width);
}

CardTileDelegate::CardTileDelegate(QAbstractItemView* view, ImageLoader* loader, QObject* parent)
    : QAbstractItemDelegate(parent ? parent : view),
      m_view(view),
      m_loader(loader),
      m_layouts(keptLayouts),
      m_art(keptArtwork),
      m_hoverAnimation(new QVariantAnimation(this)),
      m_leaveAnimation(new QVariantAnimation(this)),
      m_sweepAnimation(new QVariantAnimation(this)) {
    if (view) {
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
    }
    for (QVariantAnimation* a : {m_hoverAnimation, m_leaveAnimation}) {
        a->setDuration(ShowcaseSlot::hoverMs);
        a->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_hoverAnimation->setStartValue(0.0);
    m_hoverAnimation->setEndValue(1.0);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverProgress = v.toReal();
        repaint(m_hovered);
    });
    m_leaveAnimation->setEndValue(0.0);
    connect(m_leaveAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_leaveProgress = v.toReal();
        repaint(m_leaving);
    });
    m_sweepAnimation->setDuration(ShowcaseSlot::sweepMs);
    m_sweepAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_sweepAnimation->setStartValue(-1.0);
    m_sweepAnimation->setEndValue(1.0);
    connect(m_sweepAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_sweep = v.toReal();
        repaint(m_hovered);
    });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        if (m_view) m_view->viewport()->update();
    });
}

CardTileDelegate::~CardTileDelegate() = default;

void CardTileDelegate::setTileWidth(qreal width) {
    if (width == m_tileWidth) return;
    m_tileWidth = width;
    emit sizeHintChanged(QModelIndex());
}

void CardTileDelegate::setCacheCapacity(int layouts, int artwork) {
    m_layouts.setMaxCost(std::max(layouts, 1));
    m_art.setMaxCost(std::max(artwork, 1));
}

const CardTileModel* CardTileDelegate::model(const QModelIndex& index) const {
    return qobject_cast<const CardTileModel*>(index.model());
}

const CardTile::Layout& CardTileDelegate::layoutFor(const QModelIndex& index, qreal width) const {
    const CardTileItem& item = model(index)->at(index.row());
    const LayoutKey key{item.card.id, item.card.printingId.value_or(-1), item.owned, width};
    if (CardTile::Layout* hit = m_layouts.object(key); hit && hit->card() == item.card) {
        return *hit;
    }
    auto* layout = new CardTile::Layout(item.card, item.owned, model(index)->showGame(), width);
    m_layouts.insert(key, layout);
    return *layout;
}

CardTileDelegate::Art& CardTileDelegate::artFor(const QModelIndex& index, const QRectF& card,
                                                qreal dpr) const {
    const CardTileItem& item = model(index)->at(index.row());
    const LayoutKey key{item.card.id, item.card.printingId.value_or(-1), 0, card.width()};
    const QSize wanted(static_cast<int>(std::ceil(card.width() * dpr)),
                       static_cast<int>(std::ceil(card.height() * dpr)));
    if (Art* hit = m_art.object(key); hit && hit->url == item.imageURL && hit->size == wanted) {
        return *hit;
    }
    auto* art = new Art;
    art->url = item.imageURL;
    art->size = wanted;
    if (!item.imageURL || !m_loader) {
        art->phase = ArtPhase::placeholder;
    } else {
        art->ticket = m_loader->request(*item.imageURL, wanted);
        switch (art->ticket->state()) {
            case ImageTicket::State::ready:
                art->phase = ArtPhase::ready;
                art->image = art->ticket->image();
                break;
            case ImageTicket::State::failed:
                art->phase = ArtPhase::placeholder;
                break;
            case ImageTicket::State::loading:
                art->phase = ArtPhase::loading;
                connect(art->ticket.get(), &ImageTicket::finished, this, [this, art] {
                    const bool ready = art->ticket->state() == ImageTicket::State::ready;
                    art->phase = ready ? ArtPhase::ready : ArtPhase::placeholder;
                    if (ready) art->image = art->ticket->image();
                    if (m_view) m_view->viewport()->update();
                });
                break;
        }
    }
    m_art.insert(key, art);
    return *art;
}

ArtPhase CardTileDelegate::phaseFor(const QModelIndex& index) const {
    const CardTileModel* m = model(index);
    if (!m) return ArtPhase::placeholder;
    const CardTileItem& item = m->at(index.row());
    const qreal width = std::max<qreal>(0, m_tileWidth - 2 * CardTile::slotPadding);
    const LayoutKey key{item.card.id, item.card.printingId.value_or(-1), 0, width};
    const Art* art = m_art.object(key);
    return art ? art->phase : ArtPhase::placeholder;
}

CardTile::Motion CardTileDelegate::motionFor(const QModelIndex& index) const {
    const bool reduceMotion = Appearance::shared().reduceMotion();
    CardTile::Motion motion;
    if (index.isValid() && index == m_hovered) {
        motion.hover = m_hoverProgress;
        motion.sweep = m_sweep;
    } else if (index.isValid() && index == m_leaving) {
        motion.hover = m_leaveProgress;
    }
    motion.lift = ShowcaseSlot::liftFor(true, reduceMotion) * motion.hover;
    return motion;
}

void CardTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (!model(index)) return;
    const QRectF content = QRectF(option.rect).marginsRemoved(CardTile::tileBleed());
    const CardTile::Layout& layout = layoutFor(index, content.width());
    Art& art = artFor(index, layout.cardRect(), painter->device()->devicePixelRatioF());
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    CardTile::paint(*painter, content.topLeft(), layout, art.layer, art.phase, art.image,
                    motionFor(index));
    painter->restore();
}

QSize CardTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QMargins bleed = CardTile::tileBleed();
    if (!model(index)) return {};
    const qreal height = layoutFor(index, m_tileWidth).height();
    return QSize(static_cast<int>(std::ceil(m_tileWidth)) + bleed.left() + bleed.right(),
                 static_cast<int>(std::ceil(height)) + bleed.top() + bleed.bottom());
}

void CardTileDelegate::repaint(const QModelIndex& index) {
    if (m_view && index.isValid()) m_view->viewport()->update(m_view->visualRect(index));
}

void CardTileDelegate::hoverAt(const QPoint& position) {
    QModelIndex index;
    if (m_view && position.x() >= 0) {
        index = m_view->indexAt(position);
        // The tile's whole rectangle takes hover, not its bleed.
        if (index.isValid() &&
            !m_view->visualRect(index).marginsRemoved(CardTile::tileBleed()).contains(position)) {
            index = QModelIndex();
        }
    }
    if (index == m_hovered) return;
    if (m_hovered.isValid()) {
        repaint(m_leaving);
        m_leaving = m_hovered;
        m_leaveAnimation->stop();
        m_leaveAnimation->setStartValue(m_hoverProgress);
        m_leaveProgress = m_hoverProgress;
        m_leaveAnimation->start();
    }
    m_hovered = index;
    m_hoverAnimation->stop();
    m_sweepAnimation->stop();
    m_hoverProgress = 0;
    m_sweep = -1;
    if (!index.isValid()) return;
    m_hoverAnimation->start();
    const Appearance& a = Appearance::shared();
    if (ShowcaseSlot::sweeps(a.reduceMotion(), a.reduceTransparency())) m_sweepAnimation->start();
}

bool CardTileDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (m_view && watched == m_view->viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove:
                hoverAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                break;
            case QEvent::Leave:
                hoverAt(QPoint(-1, -1));
                break;
            default:
                break;
        }
    }
    return QAbstractItemDelegate::eventFilter(watched, event);
}

}  // namespace marrowby
