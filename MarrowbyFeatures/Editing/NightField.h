// The dark boxed text field of the sheets: a frameless line edit on the night colour, outlined in
// steel, or in cyan with a glow while it has the keyboard focus.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QFrame>

class QLineEdit;

namespace marrowby {

class NightField final : public QFrame, public Bleed {
    Q_OBJECT

public:
    // `mono` sets the text in the monospaced font. `width` is the content width; 0 lets the
    // field take the width offered.
    explicit NightField(bool mono, int width = 0, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* edit() const { return m_edit; }
    [[nodiscard]] bool isMono() const { return m_mono; }
    [[nodiscard]] bool isFocused() const { return m_focused; }
    // The outline's colour and the glow's (clear without focus).
    [[nodiscard]] QColor outline() const;
    [[nodiscard]] QColor glow() const;

    static constexpr qreal fontSize = 13;
    static constexpr int padX = 10;
    static constexpr int padY = 6;
    static constexpr int minimumHeight = 32;
    static constexpr qreal glowRadius = 5;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_mono;
    int m_width;
    bool m_focused = false;
    QLineEdit* m_edit;
};

}  // namespace marrowby
