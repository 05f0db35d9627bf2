#include "MarrowbyUI/Cards/CardImage.h"

#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMatrix4x4>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace marrowby {

namespace {

constexpr qreal kPerspective = 0.4;

CardImage::Pose lerp(const CardImage::Pose& a, const CardImage::Pose& b, qreal t) {
    const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return {mix(a.yaw, b.yaw), mix(a.pitch, b.pitch),
            QPointF(mix(a.sheenCentre.x(), b.sheenCentre.x()),
                    mix(a.sheenCentre.y(), b.sheenCentre.y())),
            mix(a.sheenOpacity, b.sheenOpacity)};
}

QColor foil(int index, qreal opacity) {
    QColor c = Theme::foil()[static_cast<size_t>(index)];
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// The card's rectangle on whole logical pixels, so an untilted card is drawn without resampling.
QRectF snapped(const QRectF& card) {
    return QRectF(QPointF(std::round(card.left()), std::round(card.top())), card.size());
}

}  // namespace

CardImage::CardImage(ImageLoader* loader, std::optional<QUrl> url, const QString& name, bool sheen,
                     QWidget* parent)
    : QWidget(parent),
      m_loader(loader),
      m_url(std::move(url)),
      m_name(name),
      m_sheen(sheen),
      m_phase(m_url ? ArtPhase::loading : ArtPhase::placeholder),
      m_fadeAnimation(new QVariantAnimation(this)),
      m_poseAnimation(new QVariantAnimation(this)) {
    installComponentAccessibleFactory();
    setAccessibleName(m_name);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_fadeAnimation->setDuration(fadeMs);
    m_fadeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toReal();
        update();
    });
    m_poseAnimation->setStartValue(0.0);
    m_poseAnimation->setEndValue(1.0);
    m_poseAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_poseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pose = lerp(m_from, m_target, v.toReal());
        update();
    });
    connect(&Appearance::shared(), &Appearance::changed, this, &CardImage::appearanceChanged);
}

CardImage::~CardImage() = default;

bool CardImage::tiltOn() const {
    return m_sheen && !Appearance::shared().reduceMotion();
}

bool CardImage::sheenLayerOn() const {
    return m_sheen && !Appearance::shared().reduceTransparency();
}

int CardImage::heightForWidth(int width) const {
    return static_cast<int>(std::lround(width / Theme::cardAspect));
}

QSize CardImage::sizeHint() const {
    return QSize(190, heightForWidth(190));
}

CardImage::Pose CardImage::poseFor(std::optional<QPointF> pointer, QSizeF size, bool tilt) {
    if (!pointer || !tilt) return Pose{};
    const qreal u = pointer->x() / std::max<qreal>(1, size.width());
    const qreal v = pointer->y() / std::max<qreal>(1, size.height());
    return {(u - 0.5) * 9, (0.5 - v) * 7, QPointF(u, v), 1.0};
}

QTransform CardImage::tiltTransform(qreal yaw, qreal pitch, const QRectF& card) {
    // Applied to the card: the yaw first, then the pitch. The side under the pointer recedes.
    QMatrix4x4 rotation;
    rotation.rotate(static_cast<float>(pitch), 1, 0, 0);
    rotation.rotate(static_cast<float>(yaw), 0, 1, 0);
    const qreal distance = std::max(card.width(), card.height()) / kPerspective;
    const QPointF centre = card.center();
    return QTransform::fromTranslate(-centre.x(), -centre.y()) *
           rotation.toTransform(static_cast<float>(distance)) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

void CardImage::setPhase(ArtPhase phase, bool animate) {
    const bool changed = phase != m_phase;
    m_phase = phase;
    if (changed && animate && !Appearance::shared().reduceMotion()) {
        m_fade = 0;
        m_fadeAnimation->start();
    } else if (changed) {
        m_fadeAnimation->stop();
        m_fade = 1;
    }
    update();
}

void CardImage::requestArt() {
    if (!m_url) return;
    const QRectF card = cardRect();
    if (card.isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    const QSize wanted(static_cast<int>(std::ceil(card.width() * dpr)),
                       static_cast<int>(std::ceil(card.height() * dpr)));
    if (m_ticket && m_ticket->size() == wanted) return;
    if (!m_art.isNull() && m_ticket && m_ticket->state() == ImageTicket::State::ready) {
        // A little smaller is fine; ask again only when growing or shrinking a lot.
        const QSize have = m_ticket->size();
        if (have.width() >= wanted.width() && have.height() >= wanted.height() &&
            have.width() <= wanted.width() * 3 / 2) {
            return;
        }
    }
    if (!m_loader) {
        setPhase(ArtPhase::placeholder, false);
        return;
    }
    m_ticket = m_loader->request(*m_url, wanted);
    switch (m_ticket->state()) {
        case ImageTicket::State::ready:
            m_art = m_ticket->image();
            setPhase(ArtPhase::ready, false);
            update();
            break;
        case ImageTicket::State::failed:
            setPhase(ArtPhase::placeholder, false);
            break;
        case ImageTicket::State::loading:
            connect(m_ticket.get(), &ImageTicket::finished, this, &CardImage::ticketFinished);
            break;
    }
}

void CardImage::ticketFinished() {
    if (!m_ticket) return;
    if (m_ticket->state() == ImageTicket::State::ready) {
        m_art = m_ticket->image();
        const bool wasReady = m_phase == ArtPhase::ready;
        setPhase(ArtPhase::ready, !wasReady);
        update();
    } else if (m_phase != ArtPhase::ready) {
        setPhase(ArtPhase::placeholder, true);
    }
}

void CardImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) requestArt();
}

void CardImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    requestArt();
}

void CardImage::pointerAt(std::optional<QPointF> local) {
    if (!tiltOn()) return;
    const QRectF card = snapped(cardRect());
    std::optional<QPointF> inCard;
    if (local && card.contains(*local)) inCard = *local - card.topLeft();
    const Pose target = poseFor(inCard, card.size(), true);
    if (target == m_target && m_poseAnimation->state() == QAbstractAnimation::Running) return;
    m_from = m_pose;
    m_target = target;
    m_poseAnimation->stop();
    m_poseAnimation->setDuration(inCard ? followMs : settleMs);
    m_poseAnimation->start();
}

void CardImage::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    pointerAt(event->position());
}

void CardImage::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    pointerAt(event->position());
}

void CardImage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    pointerAt(std::nullopt);
}

void CardImage::appearanceChanged() {
    if (!tiltOn()) {
        // With the tilt off the pointer is ignored: the card rests flat.
        m_poseAnimation->stop();
        m_pose = m_from = m_target = Pose{};
    }
    if (Appearance::shared().reduceMotion() &&
        m_fadeAnimation->state() == QAbstractAnimation::Running) {
        m_fadeAnimation->stop();
        m_fade = 1;
    }
    update();
}

void CardImage::paintEvent(QPaintEvent*) {
    const QRectF card = snapped(cardRect());
    if (card.isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    const QImage& base = m_layer.layer({card.size(), dpr, m_phase, m_art, m_name, m_fade,
                                        Appearance::shared().reduceTransparency()});
    const QImage* shown = &base;
    if (sheenLayerOn()) {
        if (m_sheened.size() != base.size()) {
            m_sheened = QImage(base.size(), QImage::Format_ARGB32_Premultiplied);
        }
        m_sheened.setDevicePixelRatio(dpr);
        QPainter sheen(&m_sheened);
        sheen.setCompositionMode(QPainter::CompositionMode_Source);
        sheen.drawImage(QPointF(0, 0), base);
        sheen.setRenderHint(QPainter::Antialiasing);
        sheen.setCompositionMode(QPainter::CompositionMode_ColorDodge);
        sheen.setOpacity(m_pose.sheenOpacity);
        const qreal w = card.width();
        const qreal h = card.height();
        const QPointF c = m_pose.sheenCentre;
        QLinearGradient gradient(QPointF((c.x() - 0.6) * w, (c.y() - 0.6) * h),
                                 QPointF((c.x() + 0.6) * w, (c.y() + 0.6) * h));
        gradient.setInterpolationMode(QGradient::ComponentInterpolation);
        gradient.setColorAt(0, Qt::transparent);
        gradient.setColorAt(0.4, foil(0, 0.3));
        gradient.setColorAt(0.47, foil(1, 0.24));
        gradient.setColorAt(0.54, foil(2, 0.26));
        gradient.setColorAt(0.61, foil(3, 0.24));
        gradient.setColorAt(1, Qt::transparent);
        sheen.fillPath(CardArt::shape(card.size()), gradient);
        shown = &m_sheened;
    }
    QPainter painter(this);
    if (tiltOn() && (m_pose.yaw != 0 || m_pose.pitch != 0)) {
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        painter.setTransform(tiltTransform(m_pose.yaw, m_pose.pitch, card));
    }
    painter.drawImage(card.topLeft(), *shown);
}

}  // namespace marrowby
