// How much of a set the user holds: a thin bar, the counts with the percentage and, when the
// caller has it, the cost of the cards still missing.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace marrowby {

// Computes nothing beyond the fraction and the percentage. The fill grows from the leading edge
// over 0.7 s the first time the meter is shown (at once under Reduce Motion); later changes of
// the counts move it without an animation. One accessible element.
class ProgressMeter final : public QWidget {
    Q_OBJECT

public:
    explicit ProgressMeter(QWidget* parent = nullptr);

    void setValues(int owned, int total, std::optional<QString> toFinish);
    // The fill's colour and glow; cyan until a caller sets another.
    void setTint(const QColor& tint);

    [[nodiscard]] int owned() const { return m_owned; }
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] const std::optional<QString>& toFinish() const { return m_toFinish; }
    [[nodiscard]] const QColor& tint() const { return m_tint; }
    [[nodiscard]] bool isShownOnce() const { return m_shown; }
    // The fraction the fill stands at now: 0 before the first showing, then growing to fraction().
    [[nodiscard]] qreal displayedFraction() const;

    // 0 without cards; owned / total capped at 1 from above only.
    [[nodiscard]] static double fraction(int owned, int total);
    // The fraction in per cent, halves away from zero, at most 100.
    [[nodiscard]] static int percent(int owned, int total);
    // "12 / 50 · 24%"
    [[nodiscard]] static QString countsText(int owned, int total);
    // "· to finish $12.00"
    [[nodiscard]] static QString toFinishText(const QString& toFinish);
    // "12 of 50 collected, 24 percent, $12.00 to finish"
    [[nodiscard]] static QString accessibleLabel(int owned, int total,
                                                 const std::optional<QString>& toFinish);

    static constexpr int barHeight = 8;
    static constexpr int spacing = 6;
    static constexpr int glowRadius = 5;
    static constexpr int growMs = 700;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    int m_owned = 0;
    int m_total = 0;
    std::optional<QString> m_toFinish;
    QColor m_tint;
    bool m_shown = false;
    qreal m_grow = 0;  // 0 → 1 over the first showing
    QVariantAnimation* m_animation = nullptr;
    QString m_counts;
    QString m_finish;
};

}  // namespace marrowby
