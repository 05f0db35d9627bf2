// The window background: a near-black plate with three faint glows and scan lines.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace marrowby {

// Pages use it as their container: it fills the space offered, and its layout holds the page.
// The picture is cached per size and scale; Reduce Transparency leaves the flat canvas.
class NightBackground final : public QWidget {
    Q_OBJECT

public:
    explicit NightBackground(QWidget* parent = nullptr);

    // The uncached picture.
    static void paint(QPainter& painter, const QRectF& rect, bool reduceTransparency);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_cache;
    bool m_cachedFlat = false;
};

}  // namespace marrowby
