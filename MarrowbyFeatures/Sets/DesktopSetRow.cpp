/*
 * Derives the texts of one card set and paints them as a row. The constructor prepares the strings
 * and the glowing code label, so paint() has no text to build beyond shrinking the fallback
 * letters and eliding the name. paint() insets the row by its paddings, puts the symbol square at
 * the left, measures the fixed columns from the right and gives the name the rest. heightFor() and
 * paint() depend on the same constants and have to change together.
 */
#include "MarrowbyFeatures/Sets/DesktopSetRow.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace marrowby {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QFont nameFont() {
    return Theme::display(14, FontWeight::semibold);
}

QFont fallbackFont() {
    return Theme::display(12, FontWeight::bold);
}

}  // namespace

DesktopSetRow::DesktopSetRow(const CardSet& set, int collected, const QColor& tube)
    : m_set(set),
      m_collected(collected),
      m_tube(tube),
      m_name(qs(set.name)),
      m_fallback(fallbackCode(set)),
      m_date(dateText(set)),
      m_count(countText(set, collected)),
      m_accessible(accessibleLabel(set, collected)) {
    NeonText::Format code;
    code.text = codeText(set);
    code.font = Theme::mono(12, FontWeight::semibold);
    code.colour = tube;
    code.glow = tube;
    code.layers = NeonGlow::layers(4);
    m_code.setFormat(std::move(code));
}

qreal DesktopSetRow::heightFor(int collected) {
    const qreal base = padY + symbolSize + padY;
    return collected >= 1 ? base + lineSpacing + 1 : base;
}

QString DesktopSetRow::fallbackCode(const CardSet& set) {
    const std::string& source = set.abbreviation ? *set.abbreviation : set.code;
    return qs(Unicode::upper(Unicode::firstCharacters(source, 3)));
}

QString DesktopSetRow::codeText(const CardSet& set) {
    return qs(set.abbreviation ? *set.abbreviation : set.code);
}

QString DesktopSetRow::dateText(const CardSet& set) {
    return set.releaseDate ? qs(*set.releaseDate) : QStringLiteral("—");
}

QString DesktopSetRow::countText(const CardSet& set, int collected) {
    if (collected == 0) return QStringLiteral("%1 cards").arg(set.cards);
    return QStringLiteral("%1 / %2").arg(collected).arg(set.cards);
}

QString DesktopSetRow::accessibleLabel(const CardSet& set, int collected) {
    QString label = QStringLiteral("%1, %2 cards").arg(qs(set.name)).arg(set.cards);
    if (collected > 0) label += QStringLiteral(", %1 collected").arg(collected);
    return label;
}

// With 3 of 230 collected the share is about 0.013. The divisor is at least 1, so a set listed
// with 0 cards does not divide by zero, and the clamp stops the line at full width when more are
// collected than the set lists.
double DesktopSetRow::barFraction(const CardSet& set, int collected) {
    const double cards = set.cards < 1 ? 1.0 : static_cast<double>(set.cards);
    return std::clamp(collected / cards, 0.0, 1.0);
}

void DesktopSetRow::paint(QPainter& painter, const QRectF& rect, bool hover, Symbol symbol,
                          const QImage& image) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = hover ? Theme::raised() : Theme::surface();
    if (!hover) fill.setAlphaF(0.85F);
    painter.fillPath(CutCornerShape{cut}.path(rect), fill);

    const QRectF content = rect.adjusted(padX, padY, -padX, -padY);
    const qreal lineTop = content.top();
    const QRectF box(content.left(), lineTop, symbolSize, symbolSize);
    // While the symbol is loading, or ready with a null image, neither branch below runs and the
    // square stays empty. The letters stand in for an absent or failed symbol.
    const bool fallback = symbol == Symbol::none || symbol == Symbol::failed;
    if (symbol == Symbol::ready && !image.isNull()) {
        QSizeF fitted = QSizeF(image.size()) / image.devicePixelRatio();
        fitted.scale(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2),
                            fitted);
        painter.drawImage(target, image);
    } else if (fallback) {
        QColor outline = m_tube;
        outline.setAlphaF(0.7F);
        QFont font = fallbackFont();
        const QRectF inner = box.adjusted(1, 1, -1, -1);
        const qreal wide = QFontMetricsF(font).horizontalAdvance(m_fallback);
        // Shrinks down to 0.6 of its size to stay on one line.
        if (wide > inner.width() - 2 && wide > 0) {
            // The room is 26 - 2 = 24. A text 30 wide scales by 0.8, so a 12 pixel font becomes 9
            // after truncation; a text 48 wide would need 0.5 and gets 0.6.
            const qreal scale = std::max(0.6, (inner.width() - 2) / wide);
            font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * scale)));
        }
        painter.setPen(QPen(outline, 1));
        painter.drawRect(inner);
        painter.setFont(font);
        painter.setPen(m_tube);
        painter.drawText(inner, Qt::AlignCenter, m_fallback);
    }

    // Fixed columns from the trailing edge: count, date, code; the name takes what is left.
    const qreal right = content.right();
    const QRectF countRect(right - countWidth, lineTop, countWidth, symbolSize);
    const QRectF dateRect(countRect.left() - spacing - dateWidth, lineTop, dateWidth, symbolSize);
    const QRectF codeRect(dateRect.left() - spacing - codeWidth, lineTop, codeWidth, symbolSize);
    const qreal nameLeft = box.right() + spacing;
    // In a row 600 wide starting at 0, the code column starts at 290 and the name at 52, which
    // leaves 290 - 8 - 52 = 230. At 370 or less the width is held at zero instead of going
    // negative.
    const QRectF nameRect(nameLeft, lineTop, std::max(0.0, codeRect.left() - 8 - nameLeft),
                          symbolSize);

    painter.setFont(nameFont());
    painter.setPen(hover ? Theme::accent() : Theme::text());
    const QFontMetricsF nameMetrics(nameFont());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_name, Qt::ElideRight, nameRect.width()));

    painter.save();
    // The glow may spread 8 past the column, and a long code is cut there, short of the date 14
    // away. The inner save and restore keep this clip off the date and count.
    painter.setClipRect(codeRect.adjusted(-8, -8, 8, 8));
    m_code.paint(painter,
                 QPointF(codeRect.left(), codeRect.center().y() - m_code.size().height() / 2));
    painter.restore();

    painter.setFont(Theme::mono(12, FontWeight::regular));
    painter.setPen(Theme::secondary());
    painter.drawText(dateRect, Qt::AlignLeft | Qt::AlignVCenter, m_date);

    if (m_collected == 0) {
        painter.drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, m_count);
    } else {
        painter.setFont(Theme::mono(12, FontWeight::semibold));
        painter.setPen(Theme::accent());
        painter.drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, m_count);
        // The inset of 42 is the square plus one spacing, so the line starts under the name. In a
        // row 600 wide the track is 580 - 42 = 538, and 3 of 230 fill about 7 of it.
        const QRectF track(content.left() + lineInset, lineTop + symbolSize + lineSpacing,
                           std::max(0.0, content.width() - lineInset), 1);
        painter.fillRect(track, Theme::raised2());
        painter.fillRect(
            QRectF(track.topLeft(), QSizeF(track.width() * barFraction(m_set, m_collected), 1)),
            Theme::accent());
    }
    painter.restore();
}

}  // namespace marrowby
