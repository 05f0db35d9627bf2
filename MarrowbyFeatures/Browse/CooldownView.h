// The full-page and the in-panel presentations of a rate-limit cooldown with its countdown.
#pragma once

#include "MarrowbyFeatures/AppModel/LoadFailure.h"

#include <QBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace marrowby {

class Clock;
class ChromeButton;
class CountdownText;
class HUDPanel;
class NeonLabel;

// What a cooldown shows at one moment; both views derive every text from `remaining`, read from
// the clock on each tick, so nothing is counted down in memory.
namespace CooldownText {
// Whole seconds from `now` to `until`, rounded up, never negative.
[[nodiscard]] std::int64_t remaining(LoadFailure::SteadyTime until, LoadFailure::SteadyTime now);
[[nodiscard]] bool isLong(std::int64_t seconds);
[[nodiscard]] QString message(bool longWait, std::int64_t remaining);
[[nodiscard]] QString countdown(std::int64_t remaining);
[[nodiscard]] QString countdownSpoken(std::int64_t remaining);
[[nodiscard]] QString button(std::int64_t remaining);
[[nodiscard]] QString stripLine(const QString& what, std::int64_t remaining);
[[nodiscard]] QString stripSpoken(const QString& what, std::int64_t remaining);
}  // namespace CooldownText

// The full-page form: a bracketed amber panel at most 560 wide, centred in the page's width. The
// wording (short or long wait) is chosen by `seconds` once, for the view's whole life. It never
// calls `retry` by itself: only a press of the enabled button does.
class CooldownView final : public QWidget {
    Q_OBJECT
public:
    CooldownView(std::shared_ptr<const Clock> clock, LoadFailure::SteadyTime until,
                 std::int64_t seconds, std::optional<QString> note, std::function<void()> retry,
                 QWidget* parent = nullptr);
    ~CooldownView() override;

    // Recomputes every text from the clock (the ticker's slot).
    void refresh();

    [[nodiscard]] std::int64_t remaining() const { return m_remaining; }
    [[nodiscard]] bool isLongWait() const { return m_long; }
    [[nodiscard]] QString message() const;
    [[nodiscard]] QString countdown() const;
    [[nodiscard]] QString countdownAccessibleName() const;
    [[nodiscard]] qreal countdownSize() const;
    [[nodiscard]] ChromeButton* button() const { return m_button; }
    [[nodiscard]] QLabel* noteLabel() const { return m_note; }

    static constexpr int maxWidth = 560;
    static constexpr int padding = 30;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::shared_ptr<const Clock> m_clock;
    LoadFailure::SteadyTime m_until;
    std::int64_t m_seconds;
    bool m_long;
    std::function<void()> m_retry;
    std::int64_t m_remaining = 0;
    bool m_ticking = false;
    HUDPanel* m_panel;
    QLabel* m_message;
    CountdownText* m_countdown;
    ChromeButton* m_button;
    QLabel* m_note = nullptr;
};

// The compact form inside a panel: the "Cooling down" tag, one line on what waits and for how
// long, and "Try again". Side by side when the row fits the width, else stacked.
class CooldownStrip final : public QWidget {
    Q_OBJECT
public:
    CooldownStrip(std::shared_ptr<const Clock> clock, LoadFailure failure, QString what,
                  std::function<void()> retry, QWidget* parent = nullptr);
    ~CooldownStrip() override;

    void refresh();

    [[nodiscard]] std::int64_t remaining() const { return m_remaining; }
    [[nodiscard]] QString line() const;
    [[nodiscard]] QString lineAccessibleName() const;
    [[nodiscard]] ChromeButton* button() const { return m_button; }
    [[nodiscard]] bool isHorizontal() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(int width);
    void arrange(QBoxLayout::Direction direction) const;
    [[nodiscard]] QBoxLayout::Direction directionFor(int width) const;
    [[nodiscard]] int rowWidth() const;

    std::shared_ptr<const Clock> m_clock;
    LoadFailure m_failure;
    QString m_what;
    std::function<void()> m_retry;
    std::int64_t m_remaining = 0;
    bool m_ticking = false;
    QWidget* m_body;
    QBoxLayout* m_layout;
    QWidget* m_tag;
    QLabel* m_line;
    ChromeButton* m_button;
};

}  // namespace marrowby
