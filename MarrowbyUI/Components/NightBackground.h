// The window background: a near-black plate with three faint glows and scan lines.
#pragma once

#include <QMargins>
#include <QPixmap>
#include <QWidget>

class QImage;
template <typename T>
class QFutureWatcher;
class QVBoxLayout;

namespace marrowby {

// Pages use it as their container: it fills the space offered, and its layout holds the page.
// The picture is cached per size and scale; Reduce Transparency leaves the flat canvas. A new
// size is painted directly while its picture is made on the global thread pool: the first frame
// of a window, and each frame of a resize, need not wait for the whole picture.
class NightBackground final : public QWidget {
    Q_OBJECT

public:
    explicit NightBackground(QWidget* parent = nullptr);

    // Fills `window` edge to edge with a background and returns the background's column, with
    // those margins and spacing; the column's parentWidget() is the background.
    static QVBoxLayout* fill(QWidget* window, const QMargins& margins, int spacing);

    // The uncached picture.
    static void paint(QPainter& painter, const QRectF& rect, bool reduceTransparency);

    // Whether the picture for the current size, scale and appearance is cached.
    [[nodiscard]] bool isPictureCached() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QSize size;
        qreal dpr = 1;
        bool flat = false;
        bool operator==(const Look&) const = default;
    };
    [[nodiscard]] Look currentLook() const;
    void makePicture();
    void pictureMade();

    QPixmap m_cache;
    Look m_cached;
    // The picture being made on the pool, one at a time.
    QFutureWatcher<QImage>* m_making = nullptr;
    Look m_makingLook;
};

}  // namespace marrowby
