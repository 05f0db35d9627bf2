// A narrow magenta sign that stacks a short text one character per row.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

#include <vector>

namespace marrowby {

// One row per user-perceived character, so a combining mark or an emoji sequence stays whole.
class VerticalSign final : public QWidget, public Bleed {
    Q_OBJECT
public:
    explicit VerticalSign(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    // The rows as drawn, top to bottom.
    [[nodiscard]] QStringList rows() const;

    // The text split into grapheme clusters.
    [[nodiscard]] static QStringList characters(const QString& text);

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int rowSpacing = 4;
    static constexpr int padX = 6;
    static constexpr int padY = 10;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    std::vector<NeonText> m_rows;
    QSizeF m_content;
    int m_margin = 0;
    QString m_key;
};

}  // namespace marrowby
