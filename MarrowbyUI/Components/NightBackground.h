// The window background: a near-black plate with three faint glows and scan lines.
#pragma once

#include <QMargins>
#include <QPixmap>
#include <QWidget>

class QVBoxLayout;

namespace marrowby {

// Pages use it as their container: it fills the space offered, and its layout holds the page.
// The picture is cached per size and scale; Reduce Transparency leaves the flat canvas.
class NightBackground final : public QWidget {
    Q_OBJECT

public:
    explicit NightBackground(QWidget* parent = nullptr);

    // Fills `window` edge to edge with a background and returns the background's column, with
    // those margins and spacing; the column's parentWidget() is the background.
    static QVBoxLayout* fill(QWidget* window, const QMargins& margins, int spacing);

    // The uncached picture.
    static void paint(QPainter& painter, const QRectF& rect, bool reduceTransparency);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_cache;
    bool m_cachedFlat = false;
};

}  // namespace marrowby
