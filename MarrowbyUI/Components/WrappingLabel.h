// Plain text wrapped to the label's width, breaking inside a word only when the word is wider
// than a line.
#pragma once

#include <QLabel>

namespace marrowby {

// A long name from a file, which may be one word, breaks instead of widening what holds it; its
// height follows its width. text() and the accessible name keep the whole text.
class WrappingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    // The lines as drawn at a content width of `width`.
    [[nodiscard]] QStringList lines(int width) const;

    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace marrowby
