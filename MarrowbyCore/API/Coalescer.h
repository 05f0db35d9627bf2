// Collapses a burst of requests into one run of the newest: each call first waits `delay`; a call
// that a newer one overtook meanwhile takes the newer run's outcome instead of starting its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace marrowby {

template <class T>
class Coalescer final {
    static_assert(!std::is_void_v<T> && std::is_copy_constructible_v<T>,
                  "every coalesced caller gets its own copy of the value");

public:
    explicit Coalescer(std::chrono::steady_clock::duration delay) : m_delay(delay) {}

    Coalescer(const Coalescer&) = delete;
    Coalescer& operator=(const Coalescer&) = delete;

    // Asks running jobs to stop and cuts callers' waits short, waits for calls still inside run()
    // to return, then joins every job thread.
    ~Coalescer() {
        m_stop.request_stop();
        std::unique_lock lock(m_mutex);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_calls == 0; });
        auto threads = std::move(m_threads);
        lock.unlock();
        for (auto& [generation, thread] : threads) {
            if (thread.joinable()) thread.join();
        }
    }

    // Returns the value of, or rethrows what was thrown by, this call's own job or, when a newer
    // call arrived during the wait, a newer call's job. A stop on `callerStop` only cuts the wait
    // short; a job, once started, runs on its own thread with the coalescer's stop token and is
    // never abandoned.
    T run(std::function<T(std::stop_token)> job, std::stop_token callerStop = {}) {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        const Leave leave{*this, lock};

        const std::int64_t mine = ++m_generation;
        m_changed.wait_until(lock, std::move(callerStop),
                             std::chrono::steady_clock::now() + m_delay,
                             [this] { return m_stop.stop_requested(); });
        const auto outcome =
            mine == m_generation ? runOwn(lock, mine, std::move(job)) : follow(lock, mine);
        lock.unlock();

        if (outcome->error) std::rethrow_exception(outcome->error);
        return *outcome->value;
    }

private:
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    using OutcomePtr = std::shared_ptr<const Outcome>;

    struct Run {
        OutcomePtr outcome;  // set once, under m_mutex, when the job has returned or thrown
    };

    // Leaves the call count right on every way out of run(), throws included.
    struct Leave {
        Coalescer& self;
        std::unique_lock<std::mutex>& lock;

        ~Leave() {
            if (!lock.owns_lock()) lock.lock();
            --self.m_calls;
            if (self.m_calls == 0 && self.m_stop.stop_requested()) self.m_changed.notify_all();
        }
    };

    static OutcomePtr capture(const std::function<T(std::stop_token)>& job, std::stop_token stop) {
        try {
            return std::make_shared<const Outcome>(Outcome{job(std::move(stop)), nullptr});
        } catch (...) {
            return std::make_shared<const Outcome>(Outcome{std::nullopt, std::current_exception()});
        }
    }

    OutcomePtr runOwn(std::unique_lock<std::mutex>& lock, std::int64_t mine,
                      std::function<T(std::stop_token)> job) {
        const auto run = std::make_shared<Run>();
        m_running.emplace(mine, run);
        auto& thread = m_threads[mine];
        try {
            thread = std::thread([this, run, job = std::move(job), stop = m_stop.get_token()] {
                auto outcome = capture(job, stop);
                std::lock_guard lock(m_mutex);
                run->outcome = std::move(outcome);
                m_changed.notify_all();
            });
        } catch (...) {
            // Without a thread the failure is this run's outcome, so followers are not left
            // waiting for a run that never comes.
            m_threads.erase(mine);
            run->outcome =
                std::make_shared<const Outcome>(Outcome{std::nullopt, std::current_exception()});
        }
        m_changed.notify_all();

        m_changed.wait(lock, [&] { return run->outcome != nullptr; });
        m_running.erase(mine);
        if (!m_finished || mine > m_finished->first) m_finished.emplace(mine, run->outcome);
        m_changed.notify_all();

        // The thread has published its outcome and only has to exit, so this join is short.
        if (auto node = m_threads.extract(mine)) {
            lock.unlock();
            node.mapped().join();
            lock.lock();
        }
        return run->outcome;
    }

    // For a superseded call: the outcome of the first newer run to finish or to be running.
    // Older runs never answer it, and a caller's stop does not turn this wait into a spin.
    OutcomePtr follow(std::unique_lock<std::mutex>& lock, std::int64_t mine) {
        for (;;) {
            if (m_finished && mine < m_finished->first) return m_finished->second;
            if (!m_running.empty() && mine < m_running.rbegin()->first) {
                const auto run = m_running.rbegin()->second;
                m_changed.wait(lock, [&] { return run->outcome != nullptr; });
                return run->outcome;
            }
            m_changed.wait(lock);
        }
    }

    const std::chrono::steady_clock::duration m_delay;
    std::stop_source m_stop;

    std::mutex m_mutex;
    // Notified whenever a run starts or ends, and when the destructor starts waiting.
    std::condition_variable_any m_changed;
    std::int64_t m_generation = 0;
    std::map<std::int64_t, std::shared_ptr<Run>> m_running;
    std::optional<std::pair<std::int64_t, OutcomePtr>> m_finished;
    std::map<std::int64_t, std::thread> m_threads;
    int m_calls = 0;
};

}  // namespace marrowby
