// One line of plain text that is cut with an ellipsis when its width runs out.
#pragma once

#include <QLabel>

namespace marrowby {

// text() and the accessible name keep the whole text; only the drawing is cut, where `mode`
// says. It asks for the whole text's width and accepts any narrower one.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    // The text as drawn at the current width.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};

}  // namespace marrowby
