// How a widget tree shows the texts it is given, and whether what it shows overlaps: for the
// tests of layouts at their smallest width.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace marrowby::test {

enum class Shown { whole, elided, cut };

[[nodiscard]] const char* nameOf(Shown shown);

// How `widget` (a label, a glowing label, a chip or a button) under `root` shows its text:
// whole, with "…" standing for a part, or cut: a part lies past its own edge, below its last
// line, or past the left or right edge of a widget around it up to `root` (above and below,
// what is around may scroll).
[[nodiscard]] Shown shownIn(const QWidget* root, const QWidget* widget);

// The text as the widget shows it, its lines joined by spaces.
[[nodiscard]] QString shownText(const QWidget* widget);

// The widget shown under `root` that was given `text`, as its text or its accessible name; null
// when there is none.
[[nodiscard]] QWidget* widgetGiven(const QWidget* root, const QString& text);

// Each pair of texts, controls and header plates shown under `root` that overlap, described.
[[nodiscard]] QStringList overlapsIn(const QWidget* root);

}  // namespace marrowby::test
