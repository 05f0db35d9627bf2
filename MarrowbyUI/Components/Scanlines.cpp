#include "MarrowbyUI/Components/Scanlines.h"

#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

namespace marrowby {

Scanlines* Scanlines::apply(QWidget* target) {
    return new Scanlines(target);
}

Scanlines::Scanlines(QWidget* target) : QWidget(target), m_target(target) {
    installAccessibleFactory();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    raise();
    show();
}

void Scanlines::paint(QPainter& painter, const QRectF& rect, qreal alpha) {
    QColor colour = Theme::text();
    colour.setAlphaF(static_cast<float>(alpha));
    for (qreal y = 0; y < rect.height(); y += pitch) {
        painter.fillRect(QRectF(rect.left(), rect.top() + y, rect.width(), 1), colour);
    }
}

void Scanlines::paintEvent(QPaintEvent*) {
    if (Appearance::shared().reduceTransparency()) return;
    QPainter painter(this);
    paint(painter, rect(), overlayAlpha);
}

bool Scanlines::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
            case QEvent::Resize:
                setGeometry(m_target->rect());
                break;
            case QEvent::ChildAdded:
                // A child added later would cover the lines.
                if (static_cast<QChildEvent*>(event)->child() != this) raise();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace marrowby
