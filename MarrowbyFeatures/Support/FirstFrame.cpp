#include "MarrowbyFeatures/Support/FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace marrowby {

namespace {

class FirstFrameWatch final : public QObject {
public:
    // Watches `window`'s exposure, or any top-level window's without one. Owned by the window
    // when there is one, so that it goes with it.
    FirstFrameWatch(QCoreApplication& app, QWidget* window, std::function<void()> then,
                    std::chrono::milliseconds latest)
        : QObject(window != nullptr ? static_cast<QObject*>(window) : &app),
          m_window(window),
          m_then(std::move(then)) {
        app.installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() && isWatched(watched)) {
            // The window paints while it handles this event: run after it.
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    [[nodiscard]] bool isWatched(QObject* window) const {
        if (m_window == nullptr) return static_cast<QWindow*>(window)->isTopLevel();
        return window == m_window->windowHandle();
    }

    void fire() {
        if (!m_then) return;
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }

    QWidget* m_window;
    std::function<void()> m_then;
};

}  // namespace

void afterFirstFrame(QCoreApplication& app, std::function<void()> then,
                     std::chrono::milliseconds latest) {
    new FirstFrameWatch(app, nullptr, std::move(then), latest);
}

void afterFirstFrame(QWidget& window, std::function<void()> then,
                     std::chrono::milliseconds latest) {
    new FirstFrameWatch(*QCoreApplication::instance(), &window, std::move(then), latest);
}

}  // namespace marrowby
