// Small pieces the sheets share: their text labels, section columns and refusal messages.
#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace marrowby {

namespace sheet {

// A label in the monospaced system font.
QLabel* monoLabel(const QString& text, qreal size, const QColor& colour, QWidget* parent);
// A column (spacing 7) headed by a field label and, when given, a hint.
QVBoxLayout* section(QBoxLayout* into, const QString& title, const QString& hint = {},
                     QLabel** hintLabel = nullptr);
// A top-aligned row of sections, 24 apart.
QHBoxLayout* sectionRow(QBoxLayout* into);
// A wrapping refusal message with the diamond mark, in amber; hidden until given a text.
QWidget* message(QWidget* parent, QLabel** text);

}  // namespace sheet

}  // namespace marrowby
