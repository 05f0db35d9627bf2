// The GUI thread's longest stall while a benchmark's work runs.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace marrowby::bench {

// A 10 ms probe on the GUI thread: the longest gap between its ticks is the longest stall.
class StallProbe {
public:
    StallProbe() {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
        m_timer.start(10);
        m_sinceTick.start();
    }
    // The longest gap, counting the one still open.
    [[nodiscard]] double stop() {
        m_timer.stop();
        return static_cast<double>(std::max(m_longest, m_sinceTick.elapsed()));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

}  // namespace marrowby::bench
