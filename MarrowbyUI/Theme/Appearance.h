// The accessibility settings that the components follow.
#pragma once

#include <QObject>

namespace marrowby {

// One process-wide instance. Qt cannot read these settings from the desktop, so they start
// false and are set by the application (or by tests and the gallery); components repaint on
// changed().
class Appearance final : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] static Appearance& shared();

    // Removes tilts, lifts, sweeps, flickers, glitches and press scaling.
    [[nodiscard]] bool reduceMotion() const { return m_reduceMotion; }
    // Removes sheens, glints, background glows, scan lines and noise.
    [[nodiscard]] bool reduceTransparency() const { return m_reduceTransparency; }
    // Removes the neon glows.
    [[nodiscard]] bool increasedContrast() const { return m_increasedContrast; }

    void setReduceMotion(bool on);
    void setReduceTransparency(bool on);
    void setIncreasedContrast(bool on);
    // Turns all three off, as at launch.
    void reset();

signals:
    void changed();

private:
    Appearance() = default;

    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    bool m_increasedContrast = false;
};

}  // namespace marrowby
