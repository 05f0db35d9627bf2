/*
 * Draws the add bar onto a caller's painter and runs the add behind a press. Painting keeps no
 * state: the owned count, hover and busy flags come in as arguments, and an owned count of 1 or
 * more switches from the plain ADD look to the glowing count look. A press records the card id as
 * busy, announces it and hands the model's add to the task runner, whose callback clears the id
 * and announces again.
 */
#include "MarrowbyFeatures/Sets/CheckOffBar.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

namespace marrowby {

namespace {

// Used both to measure the ADD text and to draw it; the centring in paint() holds only while the
// two agree.
QFont addFont() {
    return Theme::display(12, FontWeight::bold);
}

QFont countFont() {
    return Theme::mono(12, FontWeight::bold);
}

constexpr qreal symbolSize = 11;

}  // namespace

CheckOffBar::CheckOffBar(AppModel* model, QObject* parent) : QObject(parent), m_model(model) {}

QString CheckOffBar::accessibleLabel(const CardSummary& card, int owned) {
    const QString name = QString::fromStdString(card.displayName());
    if (owned < 1) return QStringLiteral("Add %1 to your collection").arg(name);
    return QStringLiteral("Add another %1, you own %2").arg(name).arg(owned);
}

void CheckOffBar::paint(QPainter& painter, const QRectF& rect, int owned, bool hover, bool busy) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool held = owned >= 1;
    // The half-pixel inset keeps the 1-wide outline inside the rectangle.
    const QPainterPath shape = CutCornerShape{cut}.path(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    QColor border = Theme::accent();
    if (held) {
        // The glow: the bar's outline, blurred, once per size.
        const QSizeF size = rect.size();
        const NeonGlow::Request request{
            QStringLiteral("checkoff-%1x%2").arg(size.width()).arg(size.height()), size,
            Theme::accent(), NeonGlow::layers(glowRadius), painter.device()->devicePixelRatioF()};
        // The closure draws in the glow's own coordinates, from (0, 0), not in those of the cell.
        NeonGlow::draw(painter, rect.topLeft(), request, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(CutCornerShape{cut}.path(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1))),
                         QPen(Theme::accent(), 1));
        });
        QColor tint = Theme::accent();
        tint.setAlphaF(static_cast<float>(tintOpacity));
        painter.fillPath(shape, tint);
    } else {
        // Hover brightens the bar only when a press would be accepted.
        painter.fillPath(shape, hover && !busy ? Theme::raised2() : Theme::raised());
        border.setAlphaF(static_cast<float>(dimBorder));
    }
    painter.strokePath(shape, QPen(border, 1));

    QColor ink = Theme::accent();
    if (busy) ink.setAlphaF(0.5F);
    const QRectF content = rect.adjusted(padX, 0, -padX, 0);
    const qreal midY = content.center().y();
    // Centred vertically with x at 0; each use below shifts it sideways into place.
    const QRectF symbolRect(0, midY - symbolSize / 2, symbolSize, symbolSize);
    if (!held) {
        const QString add = QStringLiteral("ADD");
        const qreal textWidth = QFontMetricsF(addFont()).horizontalAdvance(add);
        // Centres symbol, gap and text as one block: with the centre at 80 and a text 27 wide,
        // left is 80 - (11 + 6 + 27) / 2 = 58.
        const qreal left = content.center().x() - (symbolSize + spacing + textWidth) / 2;
        Symbols::paint(painter, symbolRect.translated(left, 0), u"plus", ink);
        painter.setFont(addFont());
        painter.setPen(ink);
        painter.drawText(
            QRectF(left + symbolSize + spacing, content.top(), textWidth + 1, content.height()),
            Qt::AlignLeft | Qt::AlignVCenter, add);
    } else {
        const QString count = QStringLiteral("× %1").arg(owned);
        Symbols::paint(painter, symbolRect.translated(content.left(), 0), u"checkmark", ink);
        painter.setFont(countFont());
        painter.setPen(ink);
        // Leaves room for a symbol and a gap at both ends: a content width of 140 gives the count
        // 140 - 2 * 17 = 106.
        painter.drawText(QRectF(content.left() + symbolSize + spacing, content.top(),
                                content.width() - 2 * (symbolSize + spacing), content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, count);
        Symbols::paint(painter, symbolRect.translated(content.right() - symbolSize, 0), u"plus",
                       ink);
    }
    painter.restore();
}

bool CheckOffBar::press(const CardSummary& card) {
    // The insert is both test and lock: it fails when the id is already there.
    if (!m_busy.insert(card.id).second) return false;
    emit busyChanged(card.id);
    QPointer<CheckOffBar> self(this);
    // Copied because the callback may run after the caller's card is gone.
    const std::int64_t id = card.id;
    m_model->runner()->later(m_model->checkOff(card), this, [self, id] {
        if (!self) return;
        // Erased before the signal, so a listener that asks isBusy() gets the new state.
        self->m_busy.erase(id);
        emit self->busyChanged(id);
    });
    return true;
}

}  // namespace marrowby
