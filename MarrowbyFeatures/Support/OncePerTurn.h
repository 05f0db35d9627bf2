// One call per event-loop turn, however often it is asked for: a page that redraws from several
// model signals redraws once after all of them.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace marrowby {

class OncePerTurn final {
public:
    // `context` owns this object; a queued call dies with it.
    OncePerTurn(QObject* context, std::function<void()> call)
        : m_context(context), m_call(std::move(call)) {}
    OncePerTurn(const OncePerTurn&) = delete;
    OncePerTurn& operator=(const OncePerTurn&) = delete;

    // Queues the call unless one is queued already.
    void request() {
        if (m_queued) return;
        m_queued = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (!m_queued) return;
                m_queued = false;
                m_call();
            },
            Qt::QueuedConnection);
    }
    // The call ran directly: the queued one has nothing left to do.
    void settle() { m_queued = false; }

private:
    QObject* m_context;
    std::function<void()> m_call;
    bool m_queued = false;
};

}  // namespace marrowby
