// A glowing heading that glitches once, shortly after it comes on screen.
#pragma once

#include "MarrowbyUI/Components/NeonLabel.h"

#include <functional>

namespace marrowby {

class GlitchText final : public NeonLabel {
    Q_OBJECT

public:
    GlitchText(const QString& text, const QFont& font, const QColor& colour, bool uppercase,
               QWidget* parent = nullptr);

    // 0 at rest, 1 while the slices show.
    [[nodiscard]] int phase() const { return m_phase; }

    // Runs `fire` once after `delayMs`; the default is a single-shot timer. Tests step the
    // phases by hand with their own.
    using Timer = std::function<void(int delayMs, std::function<void()> fire)>;
    void setTimer(Timer timer) { m_timer = std::move(timer); }

    static constexpr int startDelayMs = 200;
    static constexpr int glitchMs = 180;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void schedule(int delayMs, void (GlitchText::*step)());
    void startGlitch();
    void endGlitch();
    void setPhase(int phase);

    int m_phase = 0;
    // Bumped when the view leaves the screen, so that pending steps of that appearance expire.
    quint64 m_appearance = 0;
    Timer m_timer;
};

}  // namespace marrowby
