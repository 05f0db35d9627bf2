// One set in the single-game list of the Sets page, painted: symbol, name, code, release date,
// the collected count and, once something is collected, a thin progress line.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyUI/Effects/NeonText.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace marrowby {

// A row's texts and its glowing code, made once per set and collected count; painting them
// allocates nothing once the glow is cached.
class DesktopSetRow final {
public:
    // How far the symbol's image has come.
    enum class Symbol { none, loading, ready, failed };

    DesktopSetRow(const CardSet& set, int collected, const QColor& tube);

    [[nodiscard]] const CardSet& set() const { return m_set; }
    [[nodiscard]] int collected() const { return m_collected; }
    [[nodiscard]] qreal height() const { return heightFor(m_collected); }
    [[nodiscard]] const QString& accessibleLabel() const { return m_accessible; }

    // The row in `rect` (its full height). `image` is read only when the symbol is ready.
    void paint(QPainter& painter, const QRectF& rect, bool hover, Symbol symbol,
               const QImage& image) const;

    // 42, and 47 with the progress line.
    [[nodiscard]] static qreal heightFor(int collected);
    // The first three characters of the abbreviation, else of the code, in upper case.
    [[nodiscard]] static QString fallbackCode(const CardSet& set);
    // The abbreviation, else the code.
    [[nodiscard]] static QString codeText(const CardSet& set);
    // The release date as sent, else an em dash.
    [[nodiscard]] static QString dateText(const CardSet& set);
    // "230 cards" with nothing collected, else "3 / 230".
    [[nodiscard]] static QString countText(const CardSet& set, int collected);
    // "Name, 230 cards" and, once collected, ", 3 collected".
    [[nodiscard]] static QString accessibleLabel(const CardSet& set, int collected);
    // The progress line's share: collected / cards, with 1 for fewer than one card.
    [[nodiscard]] static double barFraction(const CardSet& set, int collected);

    static constexpr qreal padX = 10;
    static constexpr qreal padY = 7;
    static constexpr qreal spacing = 14;
    static constexpr qreal lineSpacing = 4;
    static constexpr qreal symbolSize = 28;
    static constexpr qreal codeWidth = 80;
    static constexpr qreal dateWidth = 96;
    static constexpr qreal countWidth = 96;
    static constexpr qreal lineInset = 42;
    static constexpr qreal cut = 6;

private:
    CardSet m_set;
    int m_collected;
    QColor m_tube;
    QString m_name;
    QString m_fallback;
    QString m_date;
    QString m_count;
    QString m_accessible;
    NeonText m_code;
};

}  // namespace marrowby
