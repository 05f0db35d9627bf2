#include "MarrowbyUI/Cards/CardTile.h"

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyUI/Cards/ShowcaseSlot.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Support/AlignedDraw.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace marrowby {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QStaticText prepared(const QString& text, const QFont& font) {
    QStaticText result(text);
    result.setTextFormat(Qt::PlainText);
    result.setPerformanceHint(QStaticText::AggressiveCaching);
    result.prepare(QTransform(), font);
    return result;
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

// ---- Layout ----------------------------------------------------------------------------------

CardTile::Layout::Layout(const CardSummary& card, int owned, bool showGame, qreal width)
    : m_card(card),
      m_name(q(card.name)),
      m_owned(owned),
      m_showGame(showGame),
      m_width(std::max<qreal>(width, 0)) {
    const qreal w = m_width;
    const qreal inner = std::max<qreal>(0, w - 2 * slotPadding);
    const qreal cardHeight = inner / Theme::cardAspect;
    m_slot = QRectF(0, 0, w, cardHeight + 2 * slotPadding);
    m_cardRect = QRectF(slotPadding, slotPadding, inner, cardHeight);
    qreal y = m_slot.bottom() + spacing;

    // The title: at most two lines, the second cut short when the name runs on.
    m_titleFont = Theme::display(13, FontWeight::semibold);
    const QFontMetricsF titleMetrics(m_titleFont);
    const QString title = q(card.displayName());
    QTextLayout text(title, m_titleFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.setTextOption(option);
    text.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
        line.setLineWidth(std::max<qreal>(w, 1));
        spans.emplace_back(line.textStart(), line.textLength());
    }
    text.endLayout();
    const qreal lineStep = titleMetrics.lineSpacing();
    QStringList shown;
    for (size_t i = 0; i < std::min<size_t>(spans.size(), 2); ++i) {
        QString part = title.mid(spans[i].first, spans[i].second);
        if (i == 1 && spans.size() > 2) {
            part = titleMetrics.elidedText(title.mid(spans[i].first), Qt::ElideRight, w);
        }
        part = part.trimmed();
        shown << part;
        m_title.push_back({prepared(part, m_titleFont), QPointF(0, y + lineStep * i)});
    }
    const qreal titleHeight =
        m_title.empty() ? titleMetrics.height()
                        : lineStep * static_cast<qreal>(m_title.size() - 1) + titleMetrics.height();
    m_titleRect = QRectF(0, y, w, titleHeight);
    m_titleKey = QStringLiteral("tile-title|%1|%2|").arg(w).arg(m_titleFont.key()) +
                 shown.join(QChar(u'\n'));
    y += titleHeight + spacing;

    // The set line: the name gives way, " · number" never does.
    m_setFont = Theme::mono(12, FontWeight::regular);
    const QFontMetricsF setMetrics(m_setFont);
    const QString suffix = QStringLiteral(" · ") + q(card.number);
    const qreal suffixWidth = setMetrics.horizontalAdvance(suffix);
    m_setShown =
        setMetrics.elidedText(q(card.setName), Qt::ElideRight, std::max<qreal>(0, w - suffixWidth));
    m_setName = {prepared(m_setShown, m_setFont), QPointF(0, y)};
    m_setNumber = {prepared(suffix, m_setFont),
                   QPointF(setMetrics.horizontalAdvance(m_setShown), y)};
    y += setMetrics.height() + spacing;

    if (showGame) {
        const GameSign sign = GameSign::of(card.game);
        m_tube = sign.tube();
        NeonText::Format name;
        name.text = sign.shortName;
        name.font = Theme::mono(12, FontWeight::medium);
        name.colour = Theme::secondary();
        name.glow = QColor(Qt::transparent);
        m_gameName.emplace(std::move(name));
        m_gameAt = QPointF(0, y);
        y += std::max(GameTag::tubeSize.height(), m_gameName->size().height()) + spacing;
    }

    // The price row, or a column when the row does not fit.
    y += rowTop;
    const std::string locale = appLocale();
    m_tag = PriceTag::Art(card.marketPrice, PriceTag::Size::tile, marketLabel(card),
                          CardTile::tr("no price"), locale);
    std::vector<QSizeF> sizes{m_tag.size()};
    if (card.marketPrice) {
        m_badge.emplace(card.change7d, card.marketPrice->minor, q(card.marketPrice->currency),
                        false, locale);
        if (!m_badge->isEmpty()) sizes.push_back(m_badge->size());
    }
    if (owned > 0) {
        m_plate.emplace(owned);
        sizes.push_back(m_plate->size());
    }
    qreal rowWidth = rowSpacing * static_cast<qreal>(sizes.size() - 1);
    qreal rowHeight = 0;
    for (const QSizeF& s : sizes) {
        rowWidth += s.width();
        rowHeight = std::max(rowHeight, s.height());
    }
    m_column = rowWidth > w;
    qreal x = 0;
    for (const QSizeF& s : sizes) {
        if (m_column) {
            m_items.emplace_back(QPointF(0, y), s);
            y += s.height() + columnSpacing;
        } else {
            m_items.emplace_back(QPointF(x, y + (rowHeight - s.height()) / 2), s);
            x += s.width() + rowSpacing;
        }
    }
    m_height = m_column ? y - columnSpacing : y + rowHeight;
}

// ---- Painting --------------------------------------------------------------------------------

void CardTile::paint(QPainter& painter, const QPointF& origin, const Layout& layout, CardArt& art,
                     ArtPhase phase, const QImage& image, const Motion& motion) {
    const Appearance& appearance = Appearance::shared();
    const qreal dpr = painter.device()->devicePixelRatioF();
    painter.save();
    painter.translate(QPointF(std::round(origin.x()), std::round(origin.y())));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);

    // The slot, lifted: frame, card and glint.
    const QRectF slot = layout.m_slot.translated(0, motion.lift);
    ShowcaseSlot::paintFrame(painter, slot, slotCut, motion.hover);
    const QRectF card = layout.m_cardRect.translated(0, motion.lift);
    if (!card.isEmpty()) {
        const QImage& layer = art.layer({card.size(), dpr, phase, image, layout.m_name, motion.fade,
                                         appearance.reduceTransparency()});
        drawAligned(painter, card.topLeft(), layer);
    }
    ShowcaseSlot::paintGlint(painter, slot, slotCut, motion.sweep);

    // The title turns cyan and glows while hovered.
    const auto drawTitle = [&layout](QPainter& p, const QColor& colour, const QPointF& shift) {
        p.setFont(layout.m_titleFont);
        p.setPen(colour);
        for (const Layout::Line& line : layout.m_title) {
            p.drawStaticText(line.position + shift, line.text);
        }
    };
    const bool glow = motion.hover > 0 && NeonGlow::shows(Theme::accent());
    if (glow) {
        const qreal opacity = painter.opacity();
        painter.setOpacity(opacity * std::min<qreal>(motion.hover, 1));
        const QPointF at = layout.m_titleRect.topLeft();
        NeonGlow::draw(painter, at,
                       {layout.m_titleKey, layout.m_titleRect.size(), Theme::accent(),
                        NeonGlow::layers(titleGlow), dpr},
                       [&](QPainter& p) { drawTitle(p, Theme::accent(), -at); });
        painter.setOpacity(opacity);
    }
    if (!glow || motion.hover < 1) {
        drawTitle(painter, mix(Theme::text(), Theme::accent(), motion.hover), QPointF());
    }

    painter.setFont(layout.m_setFont);
    painter.setPen(Theme::secondary());
    painter.drawStaticText(layout.m_setName.position, layout.m_setName.text);
    painter.drawStaticText(layout.m_setNumber.position, layout.m_setNumber.text);

    if (layout.m_gameName) {
        const NeonText& name = *layout.m_gameName;
        const QSizeF tube = GameTag::tubeSize;
        const qreal height = std::max(tube.height(), name.size().height());
        const QPointF at = layout.m_gameAt;
        const QColor colour = layout.m_tube;
        static const QString tubeKey =
            QStringLiteral("tube|h|%1x%2").arg(tube.width()).arg(tube.height());
        NeonGlow::draw(painter, QPointF(at.x(), at.y() + (height - tube.height()) / 2),
                       {tubeKey, tube, colour, NeonGlow::layers(GameTag::tubeGlow), dpr},
                       [colour, tube](QPainter& p) {
                           p.setPen(Qt::NoPen);
                           p.setBrush(colour);
                           p.drawRoundedRect(QRectF(QPointF(0, 0), tube), tube.height() / 2,
                                             tube.height() / 2);
                       });
        name.paint(painter, QPointF(at.x() + tube.width() + GameTag::spacing,
                                    at.y() + (height - name.size().height()) / 2));
    }

    size_t item = 0;
    layout.m_tag.paint(painter, layout.m_items[item++].topLeft());
    if (layout.m_badge && !layout.m_badge->isEmpty()) {
        layout.m_badge->paint(painter, layout.m_items[item++].topLeft());
    }
    if (layout.m_plate) layout.m_plate->paint(painter, layout.m_items[item].topLeft());
    painter.restore();
}

std::optional<QString> CardTile::marketLabel(const CardSummary& card) {
    if (!card.priceMarket || !card.marketPrice || !card.priceNote) return std::nullopt;
    return tr("%1 price").arg(QLatin1String(rawValue(*card.priceMarket)));
}

QString CardTile::composedName(const CardSummary& card, int owned, bool showGame) {
    QStringList parts{q(card.name), q(card.displayName()),
                      q(card.setName) + QStringLiteral(" · ") + q(card.number)};
    if (showGame) parts << GameSign::of(card.game).name;
    const std::string locale = appLocale();
    parts << PriceTag::Art(card.marketPrice, PriceTag::Size::tile, marketLabel(card),
                           tr("no price"), locale)
                 .accessibleName();
    if (card.marketPrice && card.change7d) {
        parts << ChangeBadge::Art(card.change7d, card.marketPrice->minor,
                                  q(card.marketPrice->currency), false, locale)
                     .accessibleName();
    }
    if (owned > 0) parts << OwnedPlate::accessibleText(owned);
    return parts.join(QStringLiteral(", "));
}

QString CardTile::accessibleHint(int owned) {
    return owned > 0 ? tr("You own %1").arg(owned) : QString();
}

// ---- Widget ----------------------------------------------------------------------------------

CardTile::CardTile(ImageLoader* loader, CardSummary card, std::optional<QUrl> imageURL, int owned,
                   bool showGame, QWidget* parent)
    : QWidget(parent),
      m_loader(loader),
      m_card(std::move(card)),
      m_url(std::move(imageURL)),
      m_owned(owned),
      m_showGame(showGame),
      m_phase(m_url ? ArtPhase::loading : ArtPhase::placeholder),
      m_hoverAnimation(new QVariantAnimation(this)),
      m_sweepAnimation(new QVariantAnimation(this)),
      m_fadeAnimation(new QVariantAnimation(this)) {
    installComponentAccessibleFactory();
    setAccessibleName(composedName(m_card, m_owned, m_showGame));
    setAccessibleDescription(accessibleHint(m_owned));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_hoverAnimation->setDuration(ShowcaseSlot::hoverMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_motion.hover = v.toReal();
        m_motion.lift =
            ShowcaseSlot::liftFor(true, Appearance::shared().reduceMotion()) * m_motion.hover;
        update();
    });
    m_sweepAnimation->setDuration(ShowcaseSlot::sweepMs);
    m_sweepAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_sweepAnimation->setStartValue(-1.0);
    m_sweepAnimation->setEndValue(1.0);
    connect(m_sweepAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_motion.sweep = v.toReal();
        update();
    });
    m_fadeAnimation->setDuration(200);
    m_fadeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_motion.fade = v.toReal();
        update();
    });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        const Appearance& a = Appearance::shared();
        m_motion.lift = ShowcaseSlot::liftFor(true, a.reduceMotion()) * m_motion.hover;
        if (!ShowcaseSlot::sweeps(a.reduceMotion(), a.reduceTransparency())) {
            m_sweepAnimation->stop();
            m_motion.sweep = -1;
        }
        update();
    });
}

CardTile::~CardTile() = default;

const CardTile::Layout& CardTile::layout() const {
    const qreal width = contentRect().width();
    if (!m_layout || m_layout->width() != width) {
        m_layout.emplace(m_card, m_owned, m_showGame, width);
    }
    return *m_layout;
}

int CardTile::heightForWidth(int width) const {
    const QMargins b = bleed();
    const qreal inner = width - b.left() - b.right();
    const qreal height = m_layout && m_layout->width() == inner
                             ? m_layout->height()
                             : Layout(m_card, m_owned, m_showGame, inner).height();
    return static_cast<int>(std::ceil(height)) + b.top() + b.bottom();
}

QSize CardTile::sizeHint() const {
    constexpr int width = 180 + 24;
    return QSize(width, heightForWidth(width));
}

void CardTile::setHover(bool hover) {
    if (hover == m_hover) return;
    m_hover = hover;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_motion.hover);
    m_hoverAnimation->setEndValue(hover ? 1.0 : 0.0);
    m_hoverAnimation->start();
    const Appearance& a = Appearance::shared();
    if (hover && ShowcaseSlot::sweeps(a.reduceMotion(), a.reduceTransparency())) {
        m_sweepAnimation->stop();
        m_motion.sweep = -1;
        m_sweepAnimation->start();
    }
}

void CardTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHover(contentRect().contains(event->position().toPoint()));
}

void CardTile::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // The whole rectangle takes hover, gaps between the parts included.
    setHover(contentRect().contains(event->position().toPoint()));
}

void CardTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHover(false);
}

void CardTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) requestArt();
}

void CardTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    requestArt();
}

void CardTile::requestArt() {
    if (!m_url) return;
    const QRectF card = layout().cardRect();
    if (card.isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    const QSize wanted(static_cast<int>(std::ceil(card.width() * dpr)),
                       static_cast<int>(std::ceil(card.height() * dpr)));
    if (m_ticket && m_ticket->size() == wanted) return;
    if (!m_loader) {
        m_phase = ArtPhase::placeholder;
        update();
        return;
    }
    m_ticket = m_loader->request(*m_url, wanted);
    switch (m_ticket->state()) {
        case ImageTicket::State::ready:
            m_image = m_ticket->image();
            m_phase = ArtPhase::ready;
            break;
        case ImageTicket::State::failed:
            m_phase = ArtPhase::placeholder;
            break;
        case ImageTicket::State::loading:
            connect(m_ticket.get(), &ImageTicket::finished, this, &CardTile::ticketFinished);
            break;
    }
    update();
}

void CardTile::ticketFinished() {
    if (!m_ticket) return;
    const ArtPhase before = m_phase;
    if (m_ticket->state() == ImageTicket::State::ready) {
        m_image = m_ticket->image();
        m_phase = ArtPhase::ready;
    } else if (m_phase != ArtPhase::ready) {
        m_phase = ArtPhase::placeholder;
    }
    if (m_phase != before && !Appearance::shared().reduceMotion()) {
        m_motion.fade = 0;
        m_fadeAnimation->start();
    }
    update();
}

void CardTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, contentRect().topLeft(), layout(), m_art, m_phase, m_image, m_motion);
}

}  // namespace marrowby
