#include "MarrowbyFeatures/Support/LaunchProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QVariant>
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

// A top-level widget or window: what paints and flushes a frame.
bool isTopLevel(const QObject* object) {
    return object->isWindowType() ||
           (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow());
}

// The collection page's value panel showing the value of the collection read. Asked by name, so
// that the programs the launch is measured against link nothing of the pages.
bool showsCollectionValue(const QObject* object) {
    return object->inherits("marrowby::CollectionHero") && object->property("showsValue").toBool();
}

class Probe final : public QObject {
public:
    Probe(QApplication& app, int seconds, std::FILE* out)
        : QObject(&app), m_seconds(seconds), m_out(out) {
        app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Paint:
                if (!m_valuePainted && showsCollectionValue(watched)) m_valueInFrame = true;
                return false;
            case QEvent::Expose:
            case QEvent::UpdateRequest:
                break;
            default:
                return false;
        }
        if (m_inside || (m_painted && m_valuePainted) || !isTopLevel(watched)) return false;
        // A window paints and flushes while it handles an exposure or an update request: let it,
        // then say what it showed.
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        if (!m_painted && event->type() == QEvent::Expose && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            if (window->type() == Qt::Window && window->isExposed()) {
                m_painted = true;
                say("painted");
                watchStalls();
            }
        }
        if (m_valueInFrame && !m_valuePainted) {
            m_valuePainted = true;
            say("value painted");
        }
        return true;
    }

private:
    void say(const char* line) {
        std::fputs(line, m_out);
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }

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
            std::fprintf(m_out, "stall_ms=%lld peak_kb=%ld rest_kb=%ld\n",
                         static_cast<long long>(std::max<qint64>(0, m_longest - 10)),
                         statusKb("VmHWM"), statusKb("VmRSS"));
            std::fflush(m_out);
            QCoreApplication::quit();
        });
        tick->start();
    }

    int m_seconds;
    std::FILE* m_out;
    bool m_painted = false;
    bool m_inside = false;
    // The collection's value was painted in the frame being made, or is painted.
    bool m_valueInFrame = false;
    bool m_valuePainted = false;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_total;
    qint64 m_longest = 0;
};

}  // namespace

QObject* installIfAsked(QApplication& app, std::FILE* out) {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TESMIRA_LAUNCH_PROBE", &ok);
    if (!ok || seconds < 0) return nullptr;
    return new Probe(app, seconds, out);
}

}  // namespace marrowby::launchProbe
