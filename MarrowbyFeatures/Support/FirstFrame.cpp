#include "MarrowbyFeatures/Support/FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <map>
#include <utility>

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
          m_then(std::move(then)),
          m_asked(s_asked++) {
        app.installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() && isWatched(watched) &&
            !s_due.contains(m_asked)) {
            // The window paints while it handles this event: run after it, in the order the
            // work was asked for (an event filter installed later would see the frame first).
            if (s_due.empty()) QTimer::singleShot(0, QCoreApplication::instance(), &runDue);
            s_due.emplace(m_asked, this);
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

    static void runDue() {
        const auto due = std::exchange(s_due, {});
        for (const auto& [asked, watch] : due) {
            if (watch) watch->fire();
        }
    }

    QWidget* m_window;
    std::function<void()> m_then;
    std::uint64_t m_asked;
    // GUI thread only.
    static inline std::uint64_t s_asked = 0;
    static inline std::map<std::uint64_t, QPointer<FirstFrameWatch>> s_due;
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
