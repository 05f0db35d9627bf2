// A small selectable button drawn as a cut-corner plate, for filters and choices.
#pragma once

#include "MarrowbyUI/Components/ChipButton.h"

#include <functional>

namespace marrowby {

// Its owner keeps the selection: a click runs the action once and leaves `selected` as it is.
// Hover follows the pointer whatever the selection does. Assistive technology sees a checkable
// button, checked when selected.
class Chip final : public ChipButton {
    Q_OBJECT

public:
    Chip(const QString& title, bool selected, std::function<void()> action,
         QWidget* parent = nullptr);

    // A new title: the chip measures itself again.
    void setTitle(const QString& title);
    // The end of the title that stays whole (a count): given less than its width, the chip cuts
    // the rest of the title with "…", down to "…" and this end.
    void setKeptEnd(const QString& end);
    // The title as drawn at the current width.
    [[nodiscard]] QString shownText() const;

    static constexpr qreal padX = 11;
    static constexpr qreal minimumHeight = 28;
    static constexpr qreal cut = 6;
    static constexpr qreal outlineGlow = 6;
    static constexpr qreal outerGlow = 4;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QSize sizeFor(qreal textWidth) const;
    void refreshKeys();
    void paintPlate(QPainter& painter, const QSizeF& size) const;

    qreal m_textWidth = 0;
    QString m_keptEnd;
    QString m_outlineKey;
    QString m_chipKey;
};

}  // namespace marrowby
