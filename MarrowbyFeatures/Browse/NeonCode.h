// A glowing magenta box with a short code in capitals, in place of a missing set logo.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

namespace marrowby {

// Hidden from assistive technology: the set's name says what the code would.
class NeonCode final : public QWidget, public Bleed {
    Q_OBJECT
public:
    explicit NeonCode(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    // The text as drawn: upper-cased with the root locale's full case mapping.
    [[nodiscard]] QString shownText() const { return m_neon.format().text; }

    // The look for painters that draw the code without a widget (the set tile).
    [[nodiscard]] static NeonText::Format format(const QString& text);

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    NeonText m_neon;
};

}  // namespace marrowby
