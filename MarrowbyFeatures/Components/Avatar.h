// The user's initial in a glowing circle.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

namespace marrowby {

// A circle of `size` on the second raised fill with a thin accent ring and glow, the initial
// centred in it. Decorative: hidden from assistive technology. The glow lies in the bleed.
class Avatar final : public QWidget, public Bleed {
    Q_OBJECT

public:
    Avatar(const QString& text, qreal size, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& initial() const { return m_initial; }
    [[nodiscard]] qreal diameter() const { return m_size; }

    // The first character of the text without its blanks (never line breaks), fully
    // upper-cased: "ß" gives "SS"; empty for an empty or blank text.
    [[nodiscard]] static QString initialOf(const QString& text);
    // The letter's point size for a circle: max(12, size × 15 / 32 rounded, halves away).
    [[nodiscard]] static int letterSize(qreal size);

    static constexpr qreal glowRadius = 4;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    qreal m_size;
};

}  // namespace marrowby
