// The system-symbol names the pages use, drawn from the bundled icon files.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;

namespace marrowby {

class Symbols final {
public:
    Symbols() = delete;

    // The resource path of a symbol's file; empty for a name without a row.
    [[nodiscard]] static QString file(QStringView name);
    // Every symbol name of the table, in table order.
    [[nodiscard]] static QStringList names();

    // The symbol in a square of `size` logical pixels, tinted with `colour`, made at
    // size × dpr and cached. A null pixmap for an unknown name.
    [[nodiscard]] static QPixmap pixmap(QStringView name, int size, const QColor& colour,
                                        qreal dpr);
    // Draws the symbol centred in `rect` (a square of the rect's smaller side).
    static void paint(QPainter& painter, const QRectF& rect, QStringView name,
                      const QColor& colour);
};

}  // namespace marrowby
