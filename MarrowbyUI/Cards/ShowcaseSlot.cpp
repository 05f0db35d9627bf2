#include "MarrowbyUI/Cards/ShowcaseSlot.h"

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Support/AlignedDraw.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCache>
#include <QConicalGradient>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <vector>

namespace marrowby {

namespace {

// Room around the slot in the cached frame: past the blur's reach of the widest shadow.
constexpr int kFrameSide = 30;
constexpr int kFrameBelow = 14 + kFrameSide;

struct FrameKey {
    QSizeF size;
    qreal cut;
    bool hover;
    bool contrast;
    qreal dpr;
    bool operator==(const FrameKey&) const = default;
};

size_t qHash(const FrameKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.size.width(), key.size.height(), key.cut, key.hover, key.contrast,
                      key.dpr);
}

// Cost in KiB.
QCache<FrameKey, QPixmap>& frames() {
    static QCache<FrameKey, QPixmap> c = [] {
        qAddPostRoutine([] { frames().clear(); });
        return QCache<FrameKey, QPixmap>(24 * 1024);
    }();
    return c;
}

QPen borderPen(const QPointF& centre) {
    // Qt's conical gradient runs counter-clockwise from 3 o'clock; the ring runs clockwise, so
    // each stop t sits at 1 - t.
    QConicalGradient ring(centre, 0);
    const auto& foil = Theme::foil();
    const QColor colours[] = {foil[0], foil[1], foil[2], foil[3], foil[4], foil[0]};
    for (int i = 0; i < 6; ++i) ring.setColorAt(1.0 - i / 5.0, colours[i]);
    QPen pen(QBrush(ring), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// One shadow: the shape's coverage moved down, blurred with σ = radius / 2 and tinted.
void addShadow(QImage& frame, const QPainterPath& shape, const ShowcaseSlot::Shadow& shadow,
               qreal dpr) {
    if (shadow.colour.alpha() == 0) return;
    QImage plane(frame.size(), QImage::Format_Alpha8);
    plane.fill(0);
    plane.setDevicePixelRatio(dpr);
    {
        QPainter p(&plane);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, shadow.offsetY);
        p.fillPath(shape, Qt::black);
    }
    // Alpha8 lines may be padded; the blur wants them packed.
    const int w = plane.width();
    const int h = plane.height();
    std::vector<quint8> alpha(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        std::copy_n(plane.constScanLine(y), w, alpha.data() + static_cast<size_t>(y) * w);
    }
    NeonGlow::blur(alpha.data(), w, h, shadow.radius / 2 * dpr);
    const QRgb rgb = shadow.colour.rgb();
    const qreal strength = shadow.colour.alphaF();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        const quint8* a = alpha.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int cover = static_cast<int>(a[x] * strength + 0.5);
            if (cover == 0) continue;
            // Source-over of a premultiplied tint.
            const QRgb over =
                qRgba((qRed(rgb) * cover + 127) / 255, (qGreen(rgb) * cover + 127) / 255,
                      (qBlue(rgb) * cover + 127) / 255, cover);
            const QRgb under = line[x];
            const int keep = 255 - cover;
            line[x] = qRgba(qRed(over) + (qRed(under) * keep + 127) / 255,
                            qGreen(over) + (qGreen(under) * keep + 127) / 255,
                            qBlue(over) + (qBlue(under) * keep + 127) / 255,
                            cover + (qAlpha(under) * keep + 127) / 255);
        }
    }
}

QPixmap frame(const QSizeF& size, qreal cut, bool hover, bool contrast, qreal dpr) {
    const FrameKey key{size, cut, hover, contrast, dpr};
    if (const QPixmap* hit = frames().object(key)) return *hit;
    const QSizeF logical(size.width() + 2 * kFrameSide, size.height() + kFrameSide + kFrameBelow);
    QImage image(static_cast<int>(std::ceil(logical.width() * dpr)),
                 static_cast<int>(std::ceil(logical.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    const QRectF slot(QPointF(kFrameSide, kFrameSide), size);
    const QPainterPath shape = CutCornerShape{cut}.path(slot);
    addShadow(image, shape, ShowcaseSlot::secondShadow(contrast), dpr);
    addShadow(image, shape, ShowcaseSlot::firstShadow(hover, contrast), dpr);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, ShowcaseSlot::fillColour(hover));
        p.strokePath(shape, borderPen(slot.center()));
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
    const QPixmap result = *pixmap;
    frames().insert(key, pixmap,
                    std::max(1, static_cast<int>(result.width() * result.height() * 4 / 1024)));
    return result;
}

}  // namespace

// Draws the glint over the content.
class ShowcaseSlot::Overlay final : public QWidget {
public:
    explicit Overlay(ShowcaseSlot* slot) : QWidget(slot), m_slot(slot) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!glintVisible(m_slot->m_sweep)) return;
        QPainter painter(this);
        paintGlint(painter, QRectF(rect()), m_slot->m_cut, m_slot->m_sweep);
    }

private:
    ShowcaseSlot* m_slot;
};

QColor ShowcaseSlot::fillColour(bool hover) {
    return hover ? Theme::raised2() : Theme::surface();
}

ShowcaseSlot::Shadow ShowcaseSlot::firstShadow(bool hover, bool contrast) {
    QColor colour = Theme::accent();
    colour.setAlphaF(contrast ? 0.0f : (hover ? 0.55f : 0.28f));
    return {colour, hover ? 16.0 : 11.0, 10};
}

ShowcaseSlot::Shadow ShowcaseSlot::secondShadow(bool contrast) {
    QColor colour = Theme::violet();
    colour.setAlphaF(contrast ? 0.0f : 0.25f);
    return {colour, 20, 14};
}

QMargins ShowcaseSlot::shadowReach() {
    // The deeper shadow: 14 down with radius 20; sideways and up, its radius.
    return QMargins(20, 20, 20, 14 + 20);
}

void ShowcaseSlot::paintFrame(QPainter& painter, const QRectF& slot, qreal cut, qreal hover) {
    const qreal dpr = painter.device()->devicePixelRatioF();
    const bool contrast = Appearance::shared().increasedContrast();
    const QPointF origin(slot.left() - kFrameSide, slot.top() - kFrameSide);
    if (hover < 1) drawAligned(painter, origin, frame(slot.size(), cut, false, contrast, dpr));
    if (hover > 0) {
        const qreal opacity = painter.opacity();
        painter.setOpacity(opacity * std::min<qreal>(hover, 1));
        drawAligned(painter, origin, frame(slot.size(), cut, true, contrast, dpr));
        painter.setOpacity(opacity);
    }
}

void ShowcaseSlot::paintGlint(QPainter& painter, const QRectF& slot, qreal cut, qreal sweep) {
    if (!glintVisible(sweep)) return;
    const qreal w = slot.width();
    const qreal h = slot.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(CutCornerShape{cut}.path(slot), Qt::IntersectClip);
    painter.translate(slot.center().x() + sweep * w * 1.2, slot.center().y());
    painter.rotate(18);
    const QRectF band(-0.45 * w, -h / 2, 0.9 * w, h);
    QLinearGradient gradient(band.left(), 0, band.right(), 0);
    gradient.setColorAt(0.4, QColor(255, 255, 255, 0));
    gradient.setColorAt(0.48, QColor(255, 255, 255, 56));  // 0.22
    gradient.setColorAt(0.52, QColor(255, 255, 255, 10));  // 0.04
    gradient.setColorAt(0.6, QColor(255, 255, 255, 0));
    painter.fillRect(band, gradient);
    painter.restore();
}

ShowcaseSlot::ShowcaseSlot(bool hover, qreal padding, qreal cut, QWidget* content, QWidget* parent)
    : QWidget(parent),
      m_hover(hover),
      m_padding(padding),
      m_cut(cut),
      m_hoverProgress(hover ? 1 : 0),
      m_lift(liftFor(hover, Appearance::shared().reduceMotion())),
      m_content(content),
      m_layout(new QVBoxLayout(this)),
      m_overlay(new Overlay(this)),
      m_hoverAnimation(new QVariantAnimation(this)),
      m_sweepAnimation(new QVariantAnimation(this)) {
    m_layout->setSpacing(0);
    if (content) m_layout->addWidget(content);
    m_hoverAnimation->setDuration(hoverMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverProgress = v.toReal();
        m_lift = liftFor(true, Appearance::shared().reduceMotion()) * m_hoverProgress;
        placeContent();
        update();
    });
    m_sweepAnimation->setDuration(sweepMs);
    m_sweepAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_sweepAnimation->setStartValue(-1.0);
    m_sweepAnimation->setEndValue(1.0);
    connect(m_sweepAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_sweep = v.toReal();
        m_overlay->update();
    });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        m_lift = liftFor(true, Appearance::shared().reduceMotion()) * m_hoverProgress;
        if (!sweeps(Appearance::shared().reduceMotion(),
                    Appearance::shared().reduceTransparency())) {
            m_sweepAnimation->stop();
            m_sweep = -1;
        }
        placeContent();
        update();
        m_overlay->update();
    });
    placeContent();
}

void ShowcaseSlot::setHover(bool hover) {
    if (hover == m_hover) return;
    m_hover = hover;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(hover ? 1.0 : 0.0);
    m_hoverAnimation->start();
    const Appearance& a = Appearance::shared();
    if (hover && sweeps(a.reduceMotion(), a.reduceTransparency())) {
        m_sweepAnimation->stop();
        m_sweep = -1;
        m_sweepAnimation->start();
    }
}

void ShowcaseSlot::placeContent() {
    const QMargins b = bleed();
    const int p = static_cast<int>(std::lround(m_padding));
    const int lift = static_cast<int>(std::lround(m_lift));
    m_layout->setContentsMargins(b.left() + p, b.top() + p + lift, b.right() + p,
                                 b.bottom() + p - lift);
    m_overlay->setGeometry(contentRect().translated(0, lift));
    m_overlay->raise();
}

void ShowcaseSlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF slot = QRectF(contentRect()).translated(0, std::round(m_lift));
    paintFrame(painter, slot, m_cut, m_hoverProgress);
}

}  // namespace marrowby
