// A plain amount in a monospaced face, or a dash when there is no price.
#pragma once

#include "MarrowbyCore/Models/Money.h"

#include <QFont>
#include <QWidget>

#include <optional>

namespace marrowby {

// The amount in the text colour, or "—" in the tertiary colour; read as the amount or as
// "No price yet".
class PriceText final : public QWidget {
    Q_OBJECT

public:
    // `font` gives the size and weight; the face is the system monospace.
    PriceText(std::optional<Money> money, const QFont& font, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QColor colour() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Money> m_money;
    QFont m_font;
    QString m_text;
};

}  // namespace marrowby
