// Fine horizontal scan lines: the paint shared with NightBackground, and an overlay for any widget.
#pragma once

#include <QPointer>
#include <QWidget>

namespace marrowby {

// A mouse-transparent child that stays on top of its target and at its size. Hidden from
// assistive technology; draws nothing under Reduce Transparency.
class Scanlines final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal overlayAlpha = 0.04;
    static constexpr qreal backgroundAlpha = 0.025;
    static constexpr int pitch = 3;

    // Lays the overlay over `target` (the target owns it).
    static Scanlines* apply(QWidget* target);

    // Lines 1 px tall at y = 0, 3, 6 ... below the rect's top, in the text colour at `alpha`.
    static void paint(QPainter& painter, const QRectF& rect, qreal alpha);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit Scanlines(QWidget* target);

    QPointer<QWidget> m_target;
};

}  // namespace marrowby
