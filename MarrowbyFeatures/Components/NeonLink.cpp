/*
 * Draws a button as a line of underlined text and runs the given action when it is clicked, by
 * mouse or keyboard. sizeHint() and paintEvent() both measure and draw m_title, not text().
 */
#include "MarrowbyFeatures/Components/NeonLink.h"

#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace marrowby {

namespace {

QFont linkFont() {
    QFont font = Theme::mono(12, FontWeight::regular);
    font.setUnderline(true);
    return font;
}

}  // namespace

NeonLink::NeonLink(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_title(title) {
    // "R&D" is stored as "R&&D" here; painting that string without a mnemonic flag would show both
    // signs.
    setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    setFont(linkFont());
    // Qt keeps the widget's cursor only while the pointer is over it, so leaving restores
    // whatever showed before.
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty std::function throws when called, so a link without an action ignores the
        // click.
        if (action) action();
    });
}

QSize NeonLink::sizeHint() const {
    const QFontMetrics metrics(font());
    // The 2 extra pixels are the 1-pixel inset that paintEvent() leaves on each side of the text.
    return QSize(metrics.horizontalAdvance(m_title) + 2, metrics.height() + 2);
}

void NeonLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::accent());
    painter.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (hasFocus()) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.5f);
        painter.setPen(ring);
        // A 1-pixel outline reaches one pixel past the rectangle's width and height, so the
        // rectangle is shrunk to keep the right and bottom edges visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace marrowby
