#include "MarrowbyFeatures/Support/LaunchProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace marrowby::launchProbe {
namespace {

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

class Probe final : public QObject {
public:
    Probe(QApplication& app, int seconds) : QObject(&app), m_seconds(seconds) {
        app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A widget window paints and flushes while it handles its first expose: let it, then
        // say so.
        if (m_painted || m_inside || event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        auto* window = static_cast<QWindow*>(watched);
        if (window->type() != Qt::Window || !window->isVisible()) return false;
        m_inside = true;
        const bool handled = QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        if (!window->isExposed()) return handled;
        m_painted = true;
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        watchStalls();
        return true;
    }

private:
    // A 10 ms tick: the longest gap between ticks, less the period, is the longest stall.
    void watchStalls() {
        m_sinceTick.start();
        m_total.start();
        auto* tick = new QTimer(this);
        tick->setTimerType(Qt::PreciseTimer);
        tick->setInterval(10);
        connect(tick, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_sinceTick.restart());
            if (m_total.elapsed() < qint64(m_seconds) * 1000) return;
            std::printf("stall_ms=%lld peak_kb=%ld rest_kb=%ld\n",
                        static_cast<long long>(std::max<qint64>(0, m_longest - 10)),
                        statusKb("VmHWM"), statusKb("VmRSS"));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        tick->start();
    }

    int m_seconds;
    bool m_painted = false;
    bool m_inside = false;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_total;
    qint64 m_longest = 0;
};

}  // namespace

void installIfAsked(QApplication& app) {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TESMIRA_LAUNCH_PROBE", &ok);
    if (ok && seconds >= 0) new Probe(app, seconds);
}

}  // namespace marrowby::launchProbe
