#include "MarrowbyFeatures/Support/FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace marrowby {

namespace {

class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QCoreApplication& app, std::function<void()> then,
                    std::chrono::milliseconds latest)
        : QObject(&app), m_then(std::move(then)) {
        app.installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isTopLevel()) {
            // The window paints while it handles this event: run after it.
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire() {
        if (!m_then) return;
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }

    std::function<void()> m_then;
};

}  // namespace

void afterFirstFrame(QCoreApplication& app, std::function<void()> then,
                     std::chrono::milliseconds latest) {
    new FirstFrameWatch(app, std::move(then), latest);
}

}  // namespace marrowby
