/*
 * Builds the small widgets and layouts that sheet bodies are composed of. section() and
 * sectionRow() add their layout to the given box and return it for filling, while conditionChips()
 * and message() return widgets the caller still has to place.
 */
#include "MarrowbyFeatures/Editing/SheetParts.h"

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Editing/ChipFlow.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace marrowby::sheet {

QString cardSubtitle(const CardSummary& card) {
    // Uses the same " · " separator that NightSheet::cutToLines() moves to the end of a line when
    // the text wraps.
    return QString::fromStdString(card.displayName()) + QStringLiteral(" · ") +
           QString::fromStdString(card.setName) + QStringLiteral(" · ") +
           QString::fromStdString(card.number);
}

ChipFlow* conditionChips(std::function<void(Condition)> picked) {
    QStringList titles;
    for (const auto& [value, raw] : EnumTraits<Condition>::cases)
        titles << QString::fromStdString(std::string(raw));
    // The titles were added in the order of the cases table, so a chip's index is also its index
    // there. The index is not range-checked.
    return new ChipFlow(titles, [picked = std::move(picked)](int i) {
        picked(EnumTraits<Condition>::cases[static_cast<std::size_t>(i)].first);
    });
}

QLabel* monoLabel(const QString& text, qreal size, const QColor& colour, QWidget* parent) {
    return textLabel(text, Theme::mono(size, FontWeight::regular), colour, parent);
}

QVBoxLayout* section(QBoxLayout* into, const QString& title, const QString& hint,
                     QLabel** hintLabel) {
    auto* column = new QVBoxLayout;
    column->setSpacing(7);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->setContentsMargins(0, 0, 0, 0);
    addByContent(header, new FieldLabel(title));
    // A caller that passes hintLabel gets a label even for an empty hint, so it can set the text
    // later.
    if (!hint.isEmpty() || hintLabel) {
        QLabel* label = monoLabel(hint, 12, Theme::tertiary(), nullptr);
        header->addWidget(label);
        if (hintLabel) *hintLabel = label;
    }
    // Takes the spare width, keeping title and hint together at the left.
    header->addStretch(1);
    column->addLayout(header);
    into->addLayout(column);
    return column;
}

QHBoxLayout* sectionRow(QBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    into->addLayout(row);
    return row;
}

// `text` must not be null: it receives the label. The box starts hidden, and setting the label's
// text does not show it, so the caller has to show the box too.
QWidget* message(QWidget* parent, QLabel** text) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* mark = new QLabel(box);
    mark->setPixmap(Symbols::pixmap(u"diamond.fill", 10, Theme::warn(), box->devicePixelRatioF()));
    mark->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Lowers the mark towards the middle of the first text line; top alignment keeps it there when
    // the message wraps.
    mark->setContentsMargins(0, 3, 0, 0);
    row->addWidget(mark, 0, Qt::AlignTop);
    QLabel* label = monoLabel(QString(), 12, Theme::warn(), box);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("message"));
    row->addWidget(label, 1);
    box->hide();
    *text = label;
    return box;
}

}  // namespace marrowby::sheet
