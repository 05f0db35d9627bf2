// Core calls off the GUI thread. A TaskRunner owns a pool of its own (the core's calls block:
// paged fetches, the valuation coalescer's wait), runs each call with a stop token and catches
// whatever it throws into a Result, so continuations see values, never exceptions.
//
// Results come back through `later()`, the one way back to the GUI thread: never through
// `QFuture::then(context, fn)`, which runs fn inside the caller when the future has already
// finished, so that "state set, request started, answer applied" would depend on timing.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace marrowby {

// What a call threw.
class Failure {
public:
    Failure() = default;
    explicit Failure(std::exception_ptr error) : m_error(std::move(error)) {}

    [[nodiscard]] const std::exception_ptr& error() const { return m_error; }
    // The wait of a rate-limited answer, as the service gave it.
    [[nodiscard]] std::optional<std::int64_t> rateLimitSeconds() const;
    // The text a user may see, or none (store, decoding and other internal failures).
    [[nodiscard]] std::optional<std::string> userFacingText() const;
    // A stop request ended the call.
    [[nodiscard]] bool isCancellation() const;

    // The thrown object when it is an E (or derived from it).
    template <class E>
    [[nodiscard]] std::optional<E> as() const {
        if (!m_error) return std::nullopt;
        try {
            std::rethrow_exception(m_error);
        } catch (const E& error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }

    [[noreturn]] void rethrow() const { std::rethrow_exception(m_error); }

private:
    std::exception_ptr m_error;
};

// A call's value, or its failure. Calls without a value give Result<std::monostate>.
template <class T>
class Result {
public:
    Result() : m_state(Failure{}) {}
    Result(T value) : m_state(std::in_place_index<1>, std::move(value)) {}  // NOLINT(implicit)
    Result(Failure failure) : m_state(std::in_place_index<0>, std::move(failure)) {}  // NOLINT

    [[nodiscard]] bool ok() const { return m_state.index() == 1; }
    [[nodiscard]] const T& value() const& { return std::get<1>(m_state); }
    [[nodiscard]] T& value() & { return std::get<1>(m_state); }
    [[nodiscard]] T&& value() && { return std::get<1>(std::move(m_state)); }
    [[nodiscard]] const Failure& failure() const { return std::get<0>(m_state); }

private:
    std::variant<Failure, T> m_state;
};

// What a finished call brought, moved out of its future rather than copied (no other copy of the
// future may still need it); an empty failure when it brought nothing.
template <class T>
Result<T> takeResult(QFuture<Result<T>>& done) {
    return done.resultCount() > 0 ? done.takeResult() : Result<T>();
}

template <class F>
using TaskValue = std::conditional_t<std::is_void_v<std::invoke_result_t<F&, std::stop_token>>,
                                     std::monostate, std::invoke_result_t<F&, std::stop_token>>;

namespace detail {

// What a continuation of a QFuture<T> gives: it takes the future itself, T, or nothing.
template <class F, class T>
auto continuationResult() {
    if constexpr (std::is_invocable_v<F&, QFuture<T>>) {
        return std::type_identity<std::invoke_result_t<F&, QFuture<T>>>{};
    } else if constexpr (std::is_void_v<T>) {
        return std::type_identity<std::invoke_result_t<F&>>{};
    } else {
        return std::type_identity<std::invoke_result_t<F&, T>>{};
    }
}
template <class F, class T>
using ContinuationResult = typename decltype(continuationResult<F, T>())::type;

// Runs fn on what `done` brought and settles `promise` with its value. A continuation that does
// not take the future is skipped for a cancelled or failed one, which passes that on.
template <class R, class T, class F>
void settle(QPromise<R>& promise, QFuture<T> done, F& fn) {
    try {
        auto call = [&]() -> R {
            if constexpr (std::is_invocable_v<F&, QFuture<T>>) {
                return fn(done);
            } else if constexpr (std::is_void_v<T>) {
                return fn();
            } else {
                return fn(done.result());
            }
        };
        if (!std::is_invocable_v<F&, QFuture<T>> && done.isCanceled()) {
            done.waitForFinished();  // rethrows a failure
            promise.future().cancel();
        } else if constexpr (std::is_void_v<R>) {
            call();
        } else {
            promise.addResult(call());
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

}  // namespace detail

class TaskRunner final : public QObject {
    Q_OBJECT
public:
    // Enough threads that coalesced valuations and paged fetches never starve other calls.
    static constexpr int minimumThreads = 16;

    explicit TaskRunner(QObject* parent = nullptr, int threads = minimumThreads);
    // Requests stop, then waits for every running call; continuations still queued die with
    // the runner.
    ~TaskRunner() override;

    // Runs fn(stop) on the pool. The token stops with the runner, and with `own` when given.
    template <class F>
    QFuture<Result<TaskValue<F>>> run(F fn, std::optional<std::stop_source> own = std::nullopt) {
        using Value = TaskValue<F>;
        QFuture<Result<Value>> call = QtConcurrent::run(
            &m_pool,
            [fn = std::move(fn), shutdown = m_stop.get_token(),
             own = std::move(own)]() mutable -> Result<Value> {
                try {
                    std::stop_source local = own ? *own : std::stop_source{};
                    std::stop_callback forward(shutdown, [&local] { local.request_stop(); });
                    if constexpr (std::is_void_v<std::invoke_result_t<F&, std::stop_token>>) {
                        fn(local.get_token());
                        return Result<Value>(std::monostate{});
                    } else {
                        return Result<Value>(fn(local.get_token()));
                    }
                } catch (...) {
                    return Result<Value>(Failure(std::current_exception()));
                }
            });
        if (m_finishBeforeReturning) call.waitForFinished();
        return call;
    }

    // Lets `value` go on the pool: freeing a big structure is then no work of the caller's thread.
    template <class T>
    void release(T value) {
        (void)run([value = std::move(value)](std::stop_token) mutable {
            // Freed here, not wherever the finished call is destroyed.
            [[maybe_unused]] T gone = std::move(value);
        });
    }

    // For tests: every call has ended before run() returns, the order in which an answer is
    // already there when its continuation is attached.
    void setFinishBeforeReturning(bool on) { m_finishBeforeReturning = on; }

    // Runs fn with what `future` brings on the GUI thread, always in a later turn of the event
    // loop, even when the future has already finished: never inside this call. fn takes the
    // value, the future itself (then it also runs for a cancelled one), or nothing for a
    // QFuture<void>. Nothing runs once `receiver` or the runner is gone; the returned future of
    // fn's value is then cancelled. Call it on the GUI thread; `receiver` lives there too.
    template <class T, class F>
    QFuture<detail::ContinuationResult<F, T>> later(const QFuture<T>& future, QObject* receiver,
                                                    F fn) {
        using R = detail::ContinuationResult<F, T>;
        Q_ASSERT(QThread::currentThread() == thread());
        auto promise = std::make_shared<QPromise<R>>();
        promise->start();
        // A watcher reports through posted events even for a future that has already finished.
        auto* watcher = new QFutureWatcher<T>(this);
        QObject::connect(
            watcher, &QFutureWatcherBase::finished, this,
            [watcher, guard = QPointer<QObject>(receiver), promise, fn = std::move(fn)]() mutable {
                watcher->deleteLater();
                if (!guard) return;  // the promise ends cancelled with this lambda
                detail::settle(*promise, watcher->future(), fn);
            });
        watcher->setFuture(future);
        return promise->future();
    }
    // The same, for continuations that need nothing but the runner.
    template <class T, class F>
    QFuture<detail::ContinuationResult<F, T>> later(const QFuture<T>& future, F fn) {
        return later(future, this, std::move(fn));
    }

    // Counts a chain that nobody waits for (a follow-up task); idle() follows the last one.
    template <class T>
    void track(const QFuture<T>& chain) {
        if (chain.isFinished()) return;
        ++m_inFlight;
        later(chain, [this](const QFuture<T>&) { finishTracked(); });
    }

    [[nodiscard]] int inFlight() const { return m_inFlight; }
    // Stops with the runner: for calls made outside run(), such as the Secret Service stores.
    [[nodiscard]] std::stop_token shutdownToken() const { return m_stop.get_token(); }
    [[nodiscard]] QThreadPool* pool() { return &m_pool; }

signals:
    void idle();

private:
    void finishTracked();

    std::stop_source m_stop;
    QThreadPool m_pool;
    int m_inFlight = 0;
    bool m_finishBeforeReturning = false;
};

// A page's load keyed by its inputs: a new key stops the running call and drops its answer; an
// equal key leaves a running call alone.
template <class Key, class T>
class KeyedTask {
public:
    explicit KeyedTask(TaskRunner* runner) : m_runner(runner) {}
    ~KeyedTask() { cancel(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // fn(stop) -> T runs on the pool; apply(Result<T>) runs on the GUI thread while this start is
    // still the current one. `receiver` guards apply: nothing runs once it is gone.
    template <class F, class Apply>
    void start(const Key& key, QObject* receiver, F fn, Apply apply) {
        if (m_running && m_key == key) return;
        if (m_running) m_source.request_stop();
        m_key = key;
        m_source = std::stop_source{};
        m_running = true;
        const std::uint64_t generation = ++*m_generation;
        auto current = m_generation;
        // An answer never lands inside start() itself, and cancel() right after start() always
        // drops it.
        m_runner->later(
            m_runner->run(std::move(fn), m_source), receiver,
            [this, generation, current, apply = std::move(apply)](Result<T> result) mutable {
                // The counter outlives the task (cancel() bumps it on destruction),
                // so a late answer reads it safely and finds itself stale first.
                if (*current != generation) return;
                m_running = false;
                apply(std::move(result));
            });
    }

    // Stops the running call and drops its answer.
    void cancel() {
        if (m_running) m_source.request_stop();
        m_running = false;
        ++*m_generation;
    }

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const std::optional<Key>& key() const { return m_key; }

private:
    TaskRunner* m_runner;
    std::optional<Key> m_key;
    std::stop_source m_source;
    bool m_running = false;
    std::shared_ptr<std::uint64_t> m_generation = std::make_shared<std::uint64_t>(0);
};

}  // namespace marrowby
