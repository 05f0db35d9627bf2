// Helpers for painting components offscreen and probing their pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

#include <ostream>

class QWidget;

namespace marrowby::uitest {

// The widget as painted, over the canvas colour when nothing behind it paints.
[[nodiscard]] QImage render(QWidget& widget);

// Whether two colours match within `tolerance` per channel.
[[nodiscard]] bool near(const QColor& a, const QColor& b, int tolerance = 2);

// The colour of a pixel, alpha included.
[[nodiscard]] QColor at(const QImage& image, QPoint point);

// Colour a over b (both with their alpha), as the raster engine blends them.
[[nodiscard]] QColor over(const QColor& top, const QColor& bottom);

// Turns every accessibility flag off when the test ends, whatever it set.
class AppearanceGuard final {
public:
    AppearanceGuard();
    ~AppearanceGuard();
    AppearanceGuard(const AppearanceGuard&) = delete;
    AppearanceGuard& operator=(const AppearanceGuard&) = delete;
};

}  // namespace marrowby::uitest

// Readable colours in failure messages.
void PrintTo(const QColor& colour, std::ostream* os);
