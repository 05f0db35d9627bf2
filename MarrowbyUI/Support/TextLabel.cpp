#include "MarrowbyUI/Support/TextLabel.h"

#include <QLabel>
#include <QTextDocument>

namespace marrowby {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    return textLabel(new QLabel(parent), text, font, colour);
}

QLabel* textLabel(QLabel* label, const QString& text, const QFont& font, const QColor& colour) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QString literalText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

}  // namespace marrowby
