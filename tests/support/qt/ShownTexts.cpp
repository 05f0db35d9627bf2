/*
 * Works out from geometry and text how widgets show what they were given. A label is laid out
 * again to measure its lines, that size becomes the rectangle it draws in, and the rectangle is
 * mapped into the root's coordinates. There shownIn() holds it against the edges of the widgets
 * around it, and overlapsIn() against the other rectangles. Sizes are read as they stand, so the
 * tree must have been laid out before either is called.
 */
#include "ShownTexts.h"

#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ElidedLabel.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Components/WrappingLabel.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace marrowby::test {

namespace {

// `root` must be the widget itself or one of its ancestors, as mapTo() requires; the mapping moves
// the rectangle and keeps its size.
QRect inRoot(const QWidget* root, const QWidget* widget, const QRect& rect) {
    return QRect(widget->mapTo(root, rect.topLeft()), rect.size());
}

// Drops all whitespace, so that texts differing just in where their lines break compare equal.
QString squeezed(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

struct Lines {
    int widest = 0;
    int height = 0;
};

// The label's text as QLabel lays it out at its contents width.
Lines linesOf(const QLabel* label) {
    QString text = label->text();
    // QTextLayout starts a new line at a line separator, not at '\n'; without this the text would
    // be measured as one long line.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    // The wrap mode decides whether a line can outgrow the width: a WrappingLabel may break inside
    // a word, while the other modes let a long word or an unbroken line run past it.
    if (qobject_cast<const WrappingLabel*>(label))
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    else
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const int width = label->contentsRect().width();
    Lines lines;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The natural width is what the text takes up, even beyond the line width set above, so
        // overflow shows here. It is rounded up: 80.2 counts as 81.
        lines.widest = std::max(lines.widest, int(std::ceil(line.naturalTextWidth())));
        height += line.height();
    }
    layout.endLayout();
    lines.height = int(std::ceil(height));
    return lines;
}

// Where the widget draws its text or itself, in its own coordinates.
QRect drawnRect(const QWidget* widget) {
    // An ElidedLabel may draw less than its text(), so measuring that text would give too wide a
    // rectangle; it falls through to its content rectangle.
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label && !qobject_cast<const ElidedLabel*>(widget)) {
        const Lines lines = linesOf(label);
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                   QSize(lines.widest, lines.height), label->contentsRect());
    }
    if (const auto* neon = qobject_cast<const NeonLabel*>(widget)) return neon->textRect();
    return contentRectOf(widget);
}

// The label's lines fit its box.
bool fitsItsBox(const QLabel* label) {
    const Lines lines = linesOf(label);
    const QRect box = label->contentsRect();
    return lines.widest <= box.width() && lines.height <= box.height() + 1;
}

// An empty label draws nothing that could overlap; buttons and line edits count even when empty,
// since they are controls.
bool isText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return !label->text().isEmpty();
    return qobject_cast<const NeonLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QLineEdit*>(widget);
}

QString describe(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    const QString text = shownText(widget);
    if (!text.isEmpty()) name += QStringLiteral(" \"") + text.left(48) + QStringLiteral("\"");
    return name;
}

}  // namespace

const char* nameOf(Shown shown) {
    switch (shown) {
        case Shown::whole:
            return "whole";
        case Shown::elided:
            return "elided";
        case Shown::cut:
            return "cut";
    }
    return "?";
}

QString shownText(const QWidget* widget) {
    // Asked before QLabel, because qobject_cast also succeeds for a base class and would return
    // the full text here.
    if (const auto* elided = qobject_cast<const ElidedLabel*>(widget)) return elided->shownText();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().split(QLatin1Char('\n')).join(QLatin1Char(' '));
    if (const auto* chip = qobject_cast<const Chip*>(widget)) return chip->shownText();
    if (const auto* neon = qobject_cast<const NeonLabel*>(widget)) return neon->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    return {};
}

Shown shownIn(const QWidget* root, const QWidget* widget) {
    // Past the left or right edge of anything around it.
    const QRect drawn = inRoot(root, widget, drawnRect(widget));
    // Starts at the widget itself, so its own edges count too, and runs before the checks by type:
    // an elided label that sticks out of a parent is cut, not elided. QRect::right() is the last
    // pixel inside, so a box 100 wide from 0 ends at 99, and a text reaching 100 is cut.
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        const QRect box = inRoot(root, up, up->rect());
        if (drawn.left() < box.left() || drawn.right() > box.right()) return Shown::cut;
        if (up == root) break;
    }
    if (const auto* elided = qobject_cast<const ElidedLabel*>(widget))
        return elided->shownText() == elided->text() ? Shown::whole : Shown::elided;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (!fitsItsBox(label)) return Shown::cut;
        // A label given a longer text keeps it as its accessible name.
        const QString given =
            label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        // Line breaks put in place of spaces do not count as a change: "Foil\nCard" still shows
        // "Foil Card" whole. A text that was shortened without an ellipsis is cut.
        if (squeezed(label->text()) == squeezed(given)) return Shown::whole;
        return label->text().contains(QStringLiteral("…")) ? Shown::elided : Shown::cut;
    }
    if (const auto* chip = qobject_cast<const Chip*>(widget))
        return chip->shownText() == chip->text() ? Shown::whole : Shown::elided;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const NeonLabel*>(widget)) {
        // The bleed is taken off the hint so that it compares with the content rectangle: a hint
        // of 140 with a bleed of 10 on each side wants 120, and a content width of 119 is cut.
        // Height is not considered.
        const QSize wanted = widget->sizeHint().shrunkBy(bleedOf(widget));
        return contentRectOf(widget).width() >= wanted.width() ? Shown::whole : Shown::cut;
    }
    return Shown::whole;
}

QWidget* widgetGiven(const QWidget* root, const QString& text) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // isVisibleTo() asks whether the widget would show if `root` did, so this works on a root
        // that is not on screen.
        if (!widget->isVisibleTo(root)) continue;
        QString own;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            own = label->text();
        else if (const auto* neon = qobject_cast<const NeonLabel*>(widget))
            own = neon->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            own = button->text();
        else
            continue;
        // Compares the full text, not the shown one, so a label that elides itself is still found
        // by what it was given.
        if (own == text || widget->accessibleName() == text) return widget;
    }
    return nullptr;
}

QStringList overlapsIn(const QWidget* root) {
    struct Item {
        const QWidget* widget;
        QRect rect;
        QString name;
        bool plate = false;  // painted by its widget, beside the widget's children
    };
    std::vector<Item> items;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root)) continue;
        if (isText(widget))
            items.push_back({widget, inRoot(root, widget, drawnRect(widget)), describe(widget)});
        // A plate is an item of its own, next to any text item of the same header. Being exempt
        // from the ancestor rule below, it is also held against the header's own children, so a
        // title running onto the plate is reported.
        if (const auto* header = qobject_cast<const SignHeader*>(widget);
            header && header->hasPlate())
            items.push_back({header, inRoot(root, header, header->plateRect()),
                             QStringLiteral("the plate of ") + describe(header->titleLabel()),
                             true});
    }
    QStringList found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Starting after `i` reports each pair once and keeps an item from meeting itself.
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const Item& a = items[i];
            const Item& b = items[j];
            // A widget holds its children: a button its label, a header its title.
            if (!a.plate && !b.plate &&
                (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)))
                continue;
            // Rectangles that merely touch do not intersect: one covering 0 to 99 and one starting
            // at 100 pass, while a single shared pixel is reported.
            if (a.rect.intersects(b.rect)) found << a.name + QStringLiteral(" and ") + b.name;
        }
    }
    return found;
}

}  // namespace marrowby::test
