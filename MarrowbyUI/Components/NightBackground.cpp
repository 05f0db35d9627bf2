#include "MarrowbyUI/Components/NightBackground.h"

#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFutureWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace marrowby {

namespace {

// Centre as a unit point of the rect, radius in absolute pixels: circles, not ellipses.
void glow(QPainter& painter, const QRectF& rect, const QColor& colour, qreal opacity,
          QPointF unitCentre, qreal radius) {
    const QPointF centre(rect.left() + unitCentre.x() * rect.width(),
                         rect.top() + unitCentre.y() * rect.height());
    QColor inner = colour;
    inner.setAlphaF(static_cast<float>(opacity));
    QColor outer = colour;
    outer.setAlphaF(0);
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    // Beyond the radius the gradient is clear: fill only the circle's box.
    const QRectF box =
        QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius) & rect;
    if (!box.isEmpty()) painter.fillRect(box, gradient);
}

}  // namespace

NightBackground::NightBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QVBoxLayout* NightBackground::fill(QWidget* window, const QMargins& margins, int spacing) {
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new NightBackground(window);
    outer->addWidget(background);
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

void NightBackground::paint(QPainter& painter, const QRectF& rect, bool reduceTransparency) {
    painter.fillRect(rect, Theme::canvas());
    if (reduceTransparency) return;
    glow(painter, rect, Theme::magenta(), 0.14, QPointF(0.95, -0.05), 620);
    glow(painter, rect, Theme::accent(), 0.08, QPointF(-0.1, 0.25), 560);
    glow(painter, rect, Theme::violet(), 0.1, QPointF(0.5, 1.1), 640);
    Scanlines::paint(painter, rect, Scanlines::backgroundAlpha);
}

NightBackground::Look NightBackground::currentLook() const {
    return {size(), devicePixelRatioF(), Appearance::shared().reduceTransparency()};
}

bool NightBackground::isPictureCached() const {
    return !m_cache.isNull() && m_cached == currentLook();
}

void NightBackground::paintEvent(QPaintEvent* event) {
    const Look look = currentLook();
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (!m_cache.isNull() && m_cached == look) {
        painter.drawPixmap(dirty, m_cache,
                           QRectF(dirty.topLeft() * look.dpr, dirty.size() * look.dpr).toRect());
        return;
    }
    // Only what is asked for, now; the whole picture follows from the pool.
    painter.setClipRect(dirty);
    paint(painter, QRectF(rect()), look.flat);
    makePicture();
}

void NightBackground::makePicture() {
    if (m_making) return;  // pictureMade() asks again for what is wanted by then
    const Look look = currentLook();
    if (look.size.isEmpty()) return;
    m_makingLook = look;
    m_making = new QFutureWatcher<QImage>(this);
    connect(m_making, &QFutureWatcherBase::finished, this, &NightBackground::pictureMade);
    m_making->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [look] {
        const QSize pixels(static_cast<int>(std::ceil(look.size.width() * look.dpr)),
                           static_cast<int>(std::ceil(look.size.height() * look.dpr)));
        QImage image(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(look.dpr);
        QPainter painter(&image);
        paint(painter, QRectF(QPointF(0, 0), QSizeF(look.size)), look.flat);
        painter.end();
        return image;
    }));
}

void NightBackground::pictureMade() {
    QImage image = m_making->result();
    m_making->deleteLater();
    m_making = nullptr;
    if (m_makingLook == currentLook()) {
        m_cache = QPixmap::fromImage(std::move(image));
        m_cached = m_makingLook;
    } else if (isVisible()) {
        makePicture();
    }
}

}  // namespace marrowby
