// The one 1 Hz tick that every cooldown view on screen redraws from.
#pragma once

#include <QObject>

class QTimer;

namespace marrowby {

// Runs only while a cooldown view is visible: views attach when shown and detach when hidden.
class CooldownTicker final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static CooldownTicker& shared();

    void attach();
    void detach();
    [[nodiscard]] int attached() const { return m_attached; }
    [[nodiscard]] bool isRunning() const;

    static constexpr int intervalMs = 1000;

signals:
    void tick();

private:
    CooldownTicker();

    QTimer* m_timer;
    int m_attached = 0;
};

}  // namespace marrowby
