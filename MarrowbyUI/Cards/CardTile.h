// One card in a grid: the artwork in a showcase slot, the title, the set line, optionally the
// game's tag, and the price row with the price tag, the week's change and the owned plate.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyUI/Cards/CardArt.h"
#include "MarrowbyUI/Cards/OwnedPlate.h"
#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QPointer>
#include <QStaticText>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace marrowby {

class ImageLoader;
class ImageTicket;

// A painted widget without child widgets: its whole look is CardTile::paint of the card, the
// image's phase, the owned count, showGame and the motion (hover, lift, sweep and fade), which the
// grid delegate calls too. It has no action of its own. Assistive technology reads one element
// with the composed name and, when the card is owned, the hint "You own <count>".
class CardTile final : public QWidget, public Bleed {
    Q_OBJECT

public:
    CardTile(ImageLoader* loader, CardSummary card, std::optional<QUrl> imageURL, int owned,
             bool showGame, QWidget* parent = nullptr);
    ~CardTile() override;

    // Where the hover's effects stand; each runs 0 → 1 (sweep -1 → 1).
    struct Motion {
        qreal hover = 0;  // colours and shadows
        qreal lift = 0;   // the slot's offset, 0 or up to -3
        qreal sweep = -1;
        qreal fade = 1;  // the artwork over the fill
    };

    // Everything a paint needs for one card at one width, measured once.
    class Layout {
    public:
        Layout(const CardSummary& card, int owned, bool showGame, qreal width);

        [[nodiscard]] qreal width() const { return m_width; }
        [[nodiscard]] qreal height() const { return m_height; }
        [[nodiscard]] const CardSummary& card() const { return m_card; }
        [[nodiscard]] int owned() const { return m_owned; }
        [[nodiscard]] bool showGame() const { return m_showGame; }
        // In tile coordinates, at rest.
        [[nodiscard]] QRectF slot() const { return m_slot; }
        [[nodiscard]] QRectF cardRect() const { return m_cardRect; }
        [[nodiscard]] bool priceColumn() const { return m_column; }
        [[nodiscard]] int titleLines() const { return static_cast<int>(m_title.size()); }
        [[nodiscard]] const QString& setNameShown() const { return m_setShown; }
        [[nodiscard]] const PriceTag::Art& priceTag() const { return m_tag; }
        [[nodiscard]] const std::optional<ChangeBadge::Art>& badge() const { return m_badge; }
        [[nodiscard]] const std::optional<OwnedPlate::Art>& plate() const { return m_plate; }
        // The price row's items in tile coordinates: tag, badge (when present), plate.
        [[nodiscard]] const std::vector<QRectF>& rowItems() const { return m_items; }

    private:
        friend class CardTile;
        struct Line {
            QStaticText text;
            QPointF position;
        };
        CardSummary m_card;
        QString m_name;  // for the card layer, made once
        int m_owned;
        bool m_showGame;
        qreal m_width;
        qreal m_height = 0;
        QRectF m_slot;
        QRectF m_cardRect;
        QFont m_titleFont;
        std::vector<Line> m_title;
        QString m_titleKey;
        QRectF m_titleRect;
        QFont m_setFont;
        Line m_setName;
        Line m_setNumber;
        QString m_setShown;
        std::optional<NeonText> m_gameName;
        QColor m_tube;
        QPointF m_gameAt;
        PriceTag::Art m_tag;
        std::optional<ChangeBadge::Art> m_badge;
        std::optional<OwnedPlate::Art> m_plate;
        std::vector<QRectF> m_items;
        bool m_column = false;
    };

    // The tile with its content's top-left at `origin`. `art` caches the card layer.
    static void paint(QPainter& painter, const QPointF& origin, const Layout& layout, CardArt& art,
                      ArtPhase phase, const QImage& image, const Motion& motion);

    // "US price" when the card has a market, a price and a price note; else none.
    [[nodiscard]] static std::optional<QString> marketLabel(const CardSummary& card);
    // The parts a reader hears, joined: name, title, set line, game, price, change, owned.
    [[nodiscard]] static QString composedName(const CardSummary& card, int owned, bool showGame);
    [[nodiscard]] static QString accessibleHint(int owned);
    // The margin every tile keeps around its content for the slot's shadow and the glows; two
    // tiles side by side without spacing stand a gutter apart.
    [[nodiscard]] static QMargins tileBleed() { return QMargins(12, 12, 12, 12); }

    static constexpr qreal spacing = 5;
    static constexpr qreal slotPadding = 7;
    static constexpr qreal slotCut = 10;
    static constexpr qreal rowSpacing = 8;
    static constexpr qreal columnSpacing = 5;
    static constexpr qreal rowTop = 2;
    static constexpr qreal titleGlow = 5;

    [[nodiscard]] const CardSummary& card() const { return m_card; }
    [[nodiscard]] int owned() const { return m_owned; }
    [[nodiscard]] bool showGame() const { return m_showGame; }
    [[nodiscard]] ArtPhase phase() const { return m_phase; }
    [[nodiscard]] bool isHovered() const { return m_hover; }
    [[nodiscard]] const Motion& motion() const { return m_motion; }
    // The layout for the current width.
    [[nodiscard]] const Layout& layout() const;
    [[nodiscard]] QVariantAnimation* sweepAnimation() const { return m_sweepAnimation; }
    [[nodiscard]] QVariantAnimation* hoverAnimation() const { return m_hoverAnimation; }

    [[nodiscard]] QMargins bleed() const override { return tileBleed(); }
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setHover(bool hover);
    void requestArt();
    void ticketFinished();

    QPointer<ImageLoader> m_loader;
    CardSummary m_card;
    std::optional<QUrl> m_url;
    int m_owned;
    bool m_showGame;
    bool m_hover = false;
    Motion m_motion;
    ArtPhase m_phase;
    QImage m_image;
    std::unique_ptr<ImageTicket> m_ticket;
    mutable std::optional<Layout> m_layout;
    CardArt m_art;
    QVariantAnimation* m_hoverAnimation;
    QVariantAnimation* m_sweepAnimation;
    QVariantAnimation* m_fadeAnimation;
};

}  // namespace marrowby
