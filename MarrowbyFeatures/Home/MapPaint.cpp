/*
 * Paints glowing labels, tracks and links for the transit maps, keeping the costly blurred art for
 * reuse. Label art sits in two static hashes, one for names and one for kana plates, filled on
 * first use and kept until the program ends. Track and link art goes through NeonGlow, where a
 * request carries a key, a size, a colour and the device pixel ratio. Long tracks share one short
 * pixmap per colour, cut in three and stretched in the middle.
 */
#include "MarrowbyFeatures/Home/MapPaint.h"

#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace marrowby {

namespace {

constexpr qreal kStub = 24;  // the blurred track's length between its cap centres

// The line starts half a track width in, so its round caps fill the box of length + 5 by 5
// exactly: a stub of 24 needs 29 by 5.
void strokeTrack(QPainter& p, qreal length, const QColor& colour) {
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, trackWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    const qreal half = trackWidth / 2;
    p.drawLine(QPointF(half, half), QPointF(half + length, half));
}

// Measuring and painting both take their font from here, so the widths used for wrapping match the
// drawn text, letter spacing included.
QFont labelFont(qreal fontSize, qreal tracking) {
    QFont font = Theme::display(fontSize, FontWeight::bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Labels are made once per text, sign and size: painting allocates nothing after the first frame.
const NeonText& labelText(const GameSign& sign, const QString& text, qreal fontSize,
                          qreal tracking) {
    static QHash<QString, NeonText> cache;
    const QString key =
        sign.slug + QLatin1Char('|') + QString::number(fontSize) + QLatin1Char('|') + text;
    // The returned reference points into the hash, which may move its values when it grows. Finish
    // with one label before asking for another that could be inserted.
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(key, NeonText({text, labelFont(fontSize, tracking), Theme::text(),
                                         sign.tube(), NeonGlow::layers(6), 0, 0, QColor()}));
    }
    return *it;
}

const NeonText& labelText(const GameSign& sign, qreal fontSize, qreal tracking) {
    return labelText(sign, sign.name.toUpper(), fontSize, tracking);
}

const NeonText& kanaText(const GameSign& sign) {
    static QHash<QString, NeonText> cache;
    // The slug alone is the key, so a slug must keep the same kana and tube colour for the whole
    // run.
    auto it = cache.find(sign.slug);
    if (it == cache.end()) it = cache.insert(sign.slug, KanaPlate::art(sign.kana, sign.tube()));
    return *it;
}

}  // namespace

QStringList lineLabelLines(const GameSign& sign, qreal fontSize, qreal tracking, qreal width) {
    const QFontMetricsF metrics(labelFont(fontSize, tracking));
    QStringList lines;
    for (const QString& word : sign.name.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first word is taken unmeasured, so a line is never empty. With a width of 100, words
        // of 60 and 30 share a line if they measure 95 with the space; a next word that brings it
        // to 140 starts a new line. A blank name gives no lines.
        if (!lines.isEmpty() &&
            metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= width) {
            lines.last() += QLatin1Char(' ') + word;
        } else {
            lines.append(word);
        }
    }
    return lines;
}

void paintLineLabel(QPainter& painter, const QPointF& topLeft, const GameSign& sign, qreal fontSize,
                    qreal tracking, bool beside, qreal width) {
    if (!beside && width > 0) {
        // The name's lines, then the kana plate 4 below.
        QPointF at = topLeft;
        for (const QString& line : lineLabelLines(sign, fontSize, tracking, width)) {
            const NeonText& text = labelText(sign, line, fontSize, tracking);
            text.paint(painter, at);
            at.ry() += text.size().height();
        }
        // The loop has already moved down past the last line, so only the gap of 4 is added.
        if (!sign.kana.isEmpty()) kanaText(sign).paint(painter, at + QPointF(0, 4));
        return;
    }
    const NeonText& name = labelText(sign, fontSize, tracking);
    if (sign.kana.isEmpty()) return name.paint(painter, topLeft);
    // Both references can be held together because names and kana plates live in separate hashes.
    const NeonText& kana = kanaText(sign);
    if (!beside) {
        name.paint(painter, topLeft);
        kana.paint(painter, topLeft + QPointF(0, name.size().height() + 4));
        return;
    }
    // The shorter of the two is centred on the taller: with a name 20 high and a plate 14 high,
    // the plate starts 3 lower.
    const qreal h = std::max(name.size().height(), kana.size().height());
    name.paint(painter, topLeft + QPointF(0, (h - name.size().height()) / 2));
    kana.paint(painter, topLeft + QPointF(name.size().width() + 8, (h - kana.size().height()) / 2));
}

qreal lineLabelHeight(const GameSign& sign, qreal fontSize, qreal tracking, bool beside) {
    const qreal name = labelText(sign, fontSize, tracking).size().height();
    if (sign.kana.isEmpty()) return name;
    const qreal kana = kanaText(sign).size().height();
    // A name of 20 and a plate of 14 give 20 beside or 38 below. The name counts as one line,
    // since no width is passed in.
    return beside ? std::max(name, kana) : name + 4 + kana;
}

void paintTrack(QPainter& painter, const QPointF& from, qreal length, const QColor& colour,
                qreal dpr) {
    const qreal half = trackWidth / 2;
    const QPointF origin = from - QPointF(half, half);
    const auto layers = NeonGlow::layers(trackGlow);
    // A track shorter than the stub would need a middle of negative width, so it is drawn whole,
    // under a key that includes its length. Colours for which no glow shows take this path too.
    if (length < kStub || !NeonGlow::shows(colour)) {
        NeonGlow::Request request{QStringLiteral("track|%1|%2").arg(colour.name()).arg(length),
                                  QSizeF(length + trackWidth, trackWidth), colour, layers, dpr};
        NeonGlow::draw(painter, origin, request,
                       [&](QPainter& p) { strokeTrack(p, length, colour); });
        return;
    }
    NeonGlow::Request request{QStringLiteral("track|%1|stub").arg(colour.name()),
                              QSizeF(kStub + trackWidth, trackWidth), colour, layers, dpr};
    const QPixmap stub =
        NeonGlow::composite(request, [&](QPainter& p) { strokeTrack(p, kStub, colour); });
    const qreal pad = NeonGlow::padding(layers, dpr);
    const qreal w = stub.width() / stub.devicePixelRatio();
    const qreal h = stub.height() / stub.devicePixelRatio();
    const qreal sx = stub.devicePixelRatio();
    // Cutting at the stub's middle keeps each cap and its glow unstretched. With a padding of 10,
    // the cut is at 10 + 2.5 + 12 = 24.5.
    const qreal edge = pad + half + kStub / 2;  // from the pixmap's left to the stub's middle
    const QPointF topLeft = origin - QPointF(pad, pad);
    // Left cap, stretched middle column, right cap.
    painter.drawPixmap(QRectF(topLeft.x(), topLeft.y(), edge, h), stub,
                       QRectF(0, 0, edge * sx, h * sx));
    // The source is one device pixel column, repeated over length - 24: a track of 100 stretches
    // it across 76, and one of exactly 24 needs no middle. Source rectangles are in device pixels,
    // hence the factor sx, while targets are in logical units.
    painter.drawPixmap(QRectF(topLeft.x() + edge, topLeft.y(), length - kStub, h), stub,
                       QRectF(edge * sx, 0, 1, h * sx));
    painter.drawPixmap(QRectF(topLeft.x() + edge + length - kStub, topLeft.y(), w - edge, h), stub,
                       QRectF(edge * sx, 0, (w - edge) * sx, h * sx));
}

void paintInterchangeLink(QPainter& painter, const QPointF& topLeft, qreal dpr) {
    // Size and colours are fixed, so a constant key is enough. The glow is requested in white, but
    // the bar itself is filled with the theme's text colour.
    NeonGlow::Request request{QStringLiteral("interchange-link"), QSizeF(6, 100), QColor(Qt::white),
                              NeonGlow::layers(6), dpr};
    NeonGlow::draw(painter, topLeft, request,
                   [](QPainter& p) { p.fillRect(QRectF(0, 0, 6, 100), Theme::text()); });
}

void paintTrackSegment(QPainter& painter, const QPointF& topLeft, const QColor& colour, qreal dpr) {
    // The size is fixed, so the key needs only the colour.
    NeonGlow::Request request{QStringLiteral("strip-segment|%1").arg(colour.name()), QSizeF(5, 34),
                              colour, NeonGlow::layers(5), dpr};
    NeonGlow::draw(painter, topLeft, request,
                   [&](QPainter& p) { p.fillRect(QRectF(0, 0, 5, 34), colour); });
}

}  // namespace marrowby
