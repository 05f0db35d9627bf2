#include "UITestSupport.h"

#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace marrowby::uitest {

QImage render(QWidget& widget) {
    widget.ensurePolished();
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) {
        widget.resize(widget.sizeHint());
    }
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::canvas());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QColor at(const QImage& image, QPoint point) {
    return image.pixelColor(point);
}

QColor over(const QColor& top, const QColor& bottom) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(bottom);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1, 1), top);
    painter.end();
    return image.pixelColor(0, 0);
}

AppearanceGuard::AppearanceGuard() {
    Appearance::shared().reset();
}
AppearanceGuard::~AppearanceGuard() {
    Appearance::shared().reset();
}

}  // namespace marrowby::uitest

void PrintTo(const QColor& colour, std::ostream* os) {
    *os << colour.name(QColor::HexArgb).toStdString();
}
