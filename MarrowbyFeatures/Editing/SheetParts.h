// Small pieces the sheets share: the card's subtitle, condition chips, their text labels, section
// columns and refusal messages.
#pragma once

#include "MarrowbyCore/Models/Market.h"

#include <QColor>
#include <QString>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace marrowby {

class ChipFlow;
struct CardSummary;

namespace sheet {

// The card a sheet edits: "name · set · number".
QString cardSubtitle(const CardSummary& card);
// One chip per condition, in their order; `picked` gets the one chosen.
ChipFlow* conditionChips(std::function<void(Condition)> picked);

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
