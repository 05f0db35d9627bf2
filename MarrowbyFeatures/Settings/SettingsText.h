// The plain texts of the settings tabs: a label in one of the theme's fonts and colours.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

namespace marrowby {

// A verbatim (plain-text) label; `wrap` lets it take as many lines as its width needs.
inline QLabel* settingsText(const QString& text, const QFont& font, const QColor& colour,
                            bool wrap = false, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(wrap);
    return label;
}

}  // namespace marrowby
