// Whether text from a file, the service or the user reaches the screen as it is, never read as
// markup.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace marrowby::test {

// The label shows its text literally: as plain text, or in the automatic format with a text that
// Qt does not take for markup.
[[nodiscard]] inline bool showsLiterally(const QLabel& label) {
    return label.textFormat() == Qt::PlainText ||
           (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
}

// The text a tooltip shows: Qt reads a tooltip that might be markup as rich text.
[[nodiscard]] inline QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The first label under `root` whose text is `text`, or null.
[[nodiscard]] inline const QLabel* labelWithText(const QWidget& root, const QString& text) {
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

}  // namespace marrowby::test
