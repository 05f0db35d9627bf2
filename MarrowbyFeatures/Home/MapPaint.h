// Painting shared by the transit maps: line labels, tracks and interchange links, their glows
// made once and reused at any length.
#pragma once

#include <QColor>
#include <QPointF>
#include <QStringList>

class QPainter;

namespace marrowby {

struct GameSign;

inline constexpr qreal trackWidth = 5;
inline constexpr qreal trackGlow = 7;

// The game's upper-cased name with a glow of its tube colour and its kana plate: below the name
// (4 apart), or beside it (8 apart, centred). Below, a name wider than `width` (when given)
// wraps between its words.
void paintLineLabel(QPainter& painter, const QPointF& topLeft, const GameSign& sign, qreal fontSize,
                    qreal tracking, bool beside = false, qreal width = 0);
// The lines of the upper-cased name in `width`: words move down a line when they do not fit; a
// word wider than the width stands alone.
[[nodiscard]] QStringList lineLabelLines(const GameSign& sign, qreal fontSize, qreal tracking,
                                         qreal width);
// The height of that label.
[[nodiscard]] qreal lineLabelHeight(const GameSign& sign, qreal fontSize, qreal tracking,
                                    bool beside = false);
// A horizontal track from `from` (the first stop's centre) `length` to the right, round caps and
// glow. The glow is one blurred stub whose middle is stretched, so any length blurs nothing new.
void paintTrack(QPainter& painter, const QPointF& from, qreal length, const QColor& colour,
                qreal dpr);
// The white-glowing 6 × 100 link between two termini, its top-left at `topLeft`.
void paintInterchangeLink(QPainter& painter, const QPointF& topLeft, qreal dpr);
// The strip map's 5 × 34 segment under a station, its top-left at `topLeft`.
void paintTrackSegment(QPainter& painter, const QPointF& topLeft, const QColor& colour, qreal dpr);

}  // namespace marrowby
