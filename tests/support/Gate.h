// Holds the threads that wait at it (a fake's handler, a call on a pool) until the test opens it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace marrowby::testsupport {

// A thread held longer than the fail-safe goes on by itself, so that a test that failed before
// opening it still ends. Going out of scope opens it and waits until every thread held there has
// left, so none wakes up in a gate that is gone: declare it after the runner or fake whose
// threads wait here, so that it goes first.
class Gate final {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() {
        open();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting == 0; });
    }
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Holds the threads that come from now on again.
    void close() {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
        --m_waiting;
        m_changed.notify_all();
    }
    // How many threads wait here now: a test waits for its call to be held before it goes on.
    [[nodiscard]] int held() const {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

}  // namespace marrowby::testsupport
