/*
 * Keeps one strip per listed toast, stacks the strips over the host and animates their coming,
 * moving and going. A change in the center runs sync(), which matches slots to toasts, has
 * layoutTargets() compute the resting places and then starts, redirects or skips an animation for
 * each slot. Animation ticks only update a slot's position and opacity; place() turns those into
 * widget geometry, mask and fade effect. A removed toast's slot stays, marked as leaving, until
 * its animation finishes, so code that means listed toasts has to skip such slots.
 */
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"

#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Toasts/ToastAnnouncer.h"
#include "MarrowbyFeatures/Toasts/ToastStrip.h"
#include "MarrowbyUI/Theme/Appearance.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QRegion>
#include <QVariantAnimation>

#include <algorithm>

namespace marrowby {

namespace {

// Holds plain pointers: the constructor adds each overlay and the destructor takes it out, so none
// dangles. Order of insertion gives overlays() its oldest-first order.
std::vector<ToastOverlay*>& registry() {
    static std::vector<ToastOverlay*> overlays;
    return overlays;
}

QPoint lerp(QPoint a, QPoint b, qreal t) {
    return {a.x() + qRound((b.x() - a.x()) * t), a.y() + qRound((b.y() - a.y()) * t)};
}

}  // namespace

// Positions are of the strip's top-left relative to the host's bottom centre, so a resize of the
// host mid-animation keeps every strip on its path.
struct ToastOverlay::Slot {
    // The strip is a child of the overlay and the animation a child of the strip, so Qt's parent
    // ownership frees both; the slot only points to them.
    ToastStrip* strip = nullptr;
    QVariantAnimation* animation = nullptr;
    QPoint position;
    QPoint from;
    // Where the running animation ends, while `target` is where layoutTargets() wants the strip to
    // rest. For a leaving strip the two differ, as its target is no longer updated.
    QPoint to;
    QPoint target;
    qreal opacity = 1;
    qreal fromOpacity = 1;
    qreal toOpacity = 1;
    bool leaving = false;
};

ToastOverlay::ToastOverlay(ToastCenter* center, QWidget* host)
    : QWidget(host), m_center(center), m_host(host) {
    ToastAnnouncer::install(center);
    registry().push_back(this);
    hide();
    host->installEventFilter(this);
    connect(center, &ToastCenter::itemsChanged, this, &ToastOverlay::sync);
    // Toasts listed before this overlay was made get their strips now, without waiting for the
    // next change.
    sync();
}

ToastOverlay::~ToastOverlay() {
    std::erase(registry(), this);
}

ToastCenter* ToastOverlay::center() const {
    return m_center.data();
}

std::vector<ToastOverlay*> ToastOverlay::overlays(const ToastCenter* center) {
    std::vector<ToastOverlay*> found;
    for (ToastOverlay* overlay : registry()) {
        if (overlay->m_center == center) found.push_back(overlay);
    }
    return found;
}

std::vector<ToastStrip*> ToastOverlay::strips() const {
    std::vector<ToastStrip*> listed;
    for (const auto& slot : m_slots) {
        if (!slot->leaving) listed.push_back(slot->strip);
    }
    return listed;
}

ToastStrip* ToastOverlay::strip(const QUuid& id) const {
    for (const auto& slot : m_slots) {
        if (!slot->leaving && slot->strip->id() == id) return slot->strip;
    }
    return nullptr;
}

bool ToastOverlay::isAnimating() const {
    return std::any_of(m_slots.begin(), m_slots.end(), [](const auto& slot) {
        return slot->animation->state() == QAbstractAnimation::Running;
    });
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) {
        layoutTargets();
        for (const auto& slot : m_slots) {
            if (slot->leaving) continue;
            // A sliding strip gets a new end point without a restart, so its timing is kept; a
            // resting one jumps to its place. Leaving strips go on to the end they have.
            if (slot->animation->state() == QAbstractAnimation::Running) {
                slot->to = slot->target;
            } else {
                slot->position = slot->target;
            }
        }
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::sync() {
    if (!m_center) return;
    const std::vector<ToastCenter::Toast>& items = m_center->items();
    std::vector<QUuid> ids;
    for (const auto& toast : items) ids.push_back(toast.id);
    // Tells a toast added, removed or reordered from one updated in place, where the ids stay the
    // same. Only the former makes resting strips slide.
    const bool listChanged = ids != m_ids;
    m_ids = ids;
    const bool reduceMotion = Appearance::shared().reduceMotion();

    for (const auto& slot : m_slots) {
        if (!slot->leaving && std::find(ids.begin(), ids.end(), slot->strip->id()) == ids.end()) {
            leave(*slot);
        }
    }

    // Listed strips in list order, new ones made; the leaving keep their places behind them.
    std::vector<std::unique_ptr<Slot>> ordered;
    std::vector<Slot*> entering;
    for (const auto& toast : items) {
        auto it = std::find_if(m_slots.begin(), m_slots.end(), [&](const auto& slot) {
            // Slots already moved into `ordered` are null here, hence the first test. A leaving
            // slot is never matched, so a toast listed again under the same id gets a fresh strip.
            return slot && !slot->leaving && slot->strip->id() == toast.id;
        });
        if (it != m_slots.end()) {
            (*it)->strip->setToast(toast);
            ordered.push_back(std::move(*it));
            continue;
        }
        auto slot = std::make_unique<Slot>();
        slot->strip = new ToastStrip(m_center, toast, this);
        slot->animation = new QVariantAnimation(slot->strip);
        slot->animation->setStartValue(0.0);
        slot->animation->setEndValue(1.0);
        slot->animation->setDuration(static_cast<int>(duration.count()));
        slot->animation->setEasingCurve(QEasingCurve::OutCubic);
        // Reordering moves the unique_ptrs but not the Slot they own, so this pointer stays good
        // in the handlers until the slot is erased.
        Slot* raw = slot.get();
        connect(slot->animation, &QVariantAnimation::valueChanged, this,
                [this, raw](const QVariant& value) {
                    const qreal t = value.toReal();
                    raw->position = lerp(raw->from, raw->to, t);
                    raw->opacity = raw->fromOpacity + (raw->toOpacity - raw->fromOpacity) * t;
                    place();
                });
        connect(slot->animation, &QVariantAnimation::finished, this, [this, raw] {
            raw->position = raw->to;
            raw->opacity = raw->toOpacity;
            if (raw->leaving) {
                // The signal comes from an animation that is the strip's own child, so the strip
                // must not be deleted on the spot. The erase frees the slot, and `raw` may not be
                // touched after it.
                raw->strip->deleteLater();
                std::erase_if(m_slots, [raw](const auto& s) { return s.get() == raw; });
            }
            place();
        });
        entering.push_back(raw);
        ordered.push_back(std::move(slot));
    }
    for (auto& slot : m_slots) {
        if (slot) ordered.push_back(std::move(slot));
    }
    m_slots = std::move(ordered);

    layoutTargets();
    for (const auto& slot : m_slots) {
        if (slot->leaving) continue;
        Slot& s = *slot;
        const bool isNew = std::find(entering.begin(), entering.end(), &s) != entering.end();
        if (isNew) {
            // From just below the host's bottom edge, or in place when motion is reduced.
            s.position = reduceMotion ? s.target : QPoint(s.target.x(), 0);
            s.opacity = 0;
            animate(s, s.target, 1);
        } else if (s.position != s.target || s.animation->state() == QAbstractAnimation::Running) {
            if (listChanged && !reduceMotion) {
                animate(s, s.target, 1);
            } else if (s.animation->state() == QAbstractAnimation::Running) {
                // The text of a moving toast may have changed its size; its animation goes on,
                // aimed at the new place.
                s.to = s.target;
            } else {
                s.position = s.target;
            }
        }
    }
    place();
}

// Stacks from the newest upwards, with y measured from the host's bottom edge. For two plates 40
// high, the lowest spans -58 to -18 and the next, after a gap of 8, spans -106 to -66. Strips are
// larger than their plates by the glow's bleed on each side, so it is taken off the height and the
// top, and glows may overlap in the gap.
void ToastOverlay::layoutTargets() {
    const int maxWidth = std::max(0, m_host->width() - 2 * sideMargin);
    const int bleed = ToastStrip::bleed();
    int plateBottom = -bottomPadding;
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
        Slot& slot = **it;
        if (slot.leaving) continue;
        slot.strip->layoutFor(maxWidth);
        const QSize size = slot.strip->size();
        const int plateTop = plateBottom - (size.height() - 2 * bleed);
        slot.target = QPoint(-size.width() / 2, plateTop - bleed);
        plateBottom = plateTop - spacing;
    }
}

void ToastOverlay::animate(Slot& slot, QPoint to, qreal opacity) {
    // stop() does not emit finished(), so a restart never runs the removal of a leaving slot.
    // Starting from the current position and opacity avoids a jump when a strip is redirected
    // midway.
    slot.animation->stop();
    slot.from = slot.position;
    slot.fromOpacity = slot.opacity;
    slot.to = to;
    slot.toOpacity = opacity;
    slot.animation->start();
}

void ToastOverlay::leave(Slot& slot) {
    slot.leaving = true;
    slot.strip->setLeaving();
    const bool reduceMotion = Appearance::shared().reduceMotion();
    // With y at 0 the strip's top meets the host's bottom edge, which puts it just out of sight.
    animate(slot, reduceMotion ? slot.position : QPoint(slot.position.x(), 0), 0);
}

void ToastOverlay::place() {
    if (m_slots.empty()) {
        clearMask();
        hide();
        return;
    }
    // The overlay shrinks to the rectangle around all strips, so slot positions go first to host
    // coordinates through this origin and then, less the bounds' corner, to overlay coordinates.
    const QPoint origin(m_host->width() / 2, m_host->height());
    QRect bounds;
    for (const auto& slot : m_slots) {
        bounds |= QRect(origin + slot->position, slot->strip->size());
    }
    setGeometry(bounds);
    QRegion mask;
    for (const auto& slot : m_slots) {
        const QRect rect(origin + slot->position - bounds.topLeft(), slot->strip->size());
        slot->strip->setGeometry(rect);
        mask += rect;
        // The effect draws through an offscreen pixmap: only while fading.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(slot->strip->graphicsEffect());
        if (slot->opacity >= 1) {
            // setGraphicsEffect() deletes the effect it replaces, so passing null also frees it.
            if (effect) slot->strip->setGraphicsEffect(nullptr);
        } else {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(slot->strip);
                slot->strip->setGraphicsEffect(effect);
            }
            effect->setOpacity(slot->opacity);
        }
        // isVisible() would be false for each strip while the overlay itself is hidden;
        // isVisibleTo() asks only whether the strip would show along with it.
        if (!slot->strip->isVisibleTo(this)) slot->strip->show();
    }
    setMask(mask);
    if (isHidden()) {
        show();
        raise();
    }
}

}  // namespace marrowby
