// Core calls on the runner's pool, keyed page loads, and follow-up accounting.
#include "Gate.h"
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "qt/QtWaits.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>

namespace marrowby {
namespace {

using test::waitFor;

// A call that throws still finishes its future: run() turns the exception into a failed Result, so
// callers test ok() and need no catch.
TEST(TaskRunner, ValuesAndThrownErrorsArriveAsResults) {
    TaskRunner runner;
    auto value = runner.run([](std::stop_token) { return 42; });
    auto rateLimited = runner.run([](std::stop_token) -> int { throw APIError::rateLimited(7); });
    // A call that returns nothing gives a Result of std::monostate, so it can report a failure in
    // the same way as one with a value.
    auto store = runner.run([](std::stop_token) { throw StoreError("disk I/O error"); });
    ASSERT_TRUE(waitFor(value) && waitFor(rateLimited) && waitFor(store));

    ASSERT_TRUE(value.result().ok());
    EXPECT_EQ(value.result().value(), 42);
    ASSERT_FALSE(rateLimited.result().ok());
    EXPECT_EQ(rateLimited.result().failure().rateLimitSeconds(), 7);
    EXPECT_TRUE(rateLimited.result().failure().userFacingText().has_value());
    ASSERT_FALSE(store.result().ok());
    EXPECT_EQ(store.result().failure().userFacingText(), std::nullopt);  // never what()
    // The failure keeps the original exception type, so code can still tell a store error apart
    // even though there is no text to show the user.
    EXPECT_TRUE(store.result().failure().as<StoreError>().has_value());
}

// Lets every call on the pool end, then delivers what they posted to this thread.
void drain(TaskRunner& runner) {
    // The wait must come first, since events sent before it would miss answers posted by calls
    // still running. It has no time limit, so a call that never returns hangs the test here.
    runner.pool()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

TEST(TaskRunner, LaterNeverRunsInsideTheCallWhateverTheFuturesState) {
    TaskRunner runner;
    testsupport::Gate gate;
    QFuture<Result<int>> finished = runner.run([](std::stop_token) { return 1; });
    ASSERT_TRUE(waitFor(finished));
    // Held on the pool until its continuation is attached.
    QFuture<Result<int>> running = runner.run([&gate](std::stop_token) {
        gate.wait();
        return 3;
    });
    // Once the gate holds one call, that call is surely inside the pool and blocked, so its future
    // can't finish before later() is called on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.held() == 1; }, 10'000));
    struct Case {
        const char* name;
        QFuture<Result<int>> future;
        bool finished;  // when later() is called
    };
    const Case cases[] = {
        {"finished on the pool", finished, true},
        {"ready", QtFuture::makeReadyFuture(Result<int>(2)), true},
        {"running", running, false},
    };
    // The copied futures share their state with the originals, so opening the gate also finishes
    // the copy in the "running" row. Doubling gives 2, 4 and 6 for the three rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.future.isFinished(), c.finished);
        bool applied = false;
        Qt::HANDLE appliedOn = nullptr;
        QFuture<int> doubled = runner.later(c.future, [&](Result<int> result) {
            applied = true;
            appliedOn = QThread::currentThreadId();
            return result.value() * 2;
        });
        EXPECT_FALSE(applied);  // never inside later() itself
        // Opened only after later() has returned and the check above has passed, so this row
        // covers an answer that comes after its continuation is attached.
        if (!c.finished) gate.open();
        ASSERT_TRUE(waitFor(doubled));
        EXPECT_TRUE(applied);
        EXPECT_EQ(appliedOn, QThread::currentThreadId());
        EXPECT_EQ(doubled.result(), c.future.result().value() * 2);
    }
}

TEST(TaskRunner, LaterSkipsAGoneReceiverAndPassesCancellationOn) {
    TaskRunner runner;
    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> release{false};
    bool applied = false;
    // The call spins until the receiver is gone, which fixes the order: the answer can only arrive
    // after the receiver's destruction.
    auto chain = runner.later(runner.run([&](std::stop_token) {
        while (!release) std::this_thread::yield();
        return 1;
    }),
                              receiver.get(), [&](Result<int>) { applied = true; });
    receiver.reset();
    release = true;
    ASSERT_TRUE(waitFor(chain));
    EXPECT_FALSE(applied);
    // The chain ends cancelled instead of staying pending, so whoever waits on it is released.
    EXPECT_TRUE(chain.isCanceled());

    // A cancelled future skips a continuation of its value, not one of the future itself.
    QFuture<void> cancelled = [] {
        QPromise<void> promise;
        promise.start();
        return promise.future();  // the promise ends cancelled here
    }();
    bool valueRan = false;
    bool futureRan = false;
    // The parameter picks the form. A lambda that takes the value, here none for void, is skipped
    // on cancellation, while one that takes the future runs and has to check isCanceled() itself.
    auto skipped = runner.later(cancelled, [&] { valueRan = true; });
    auto seen =
        runner.later(cancelled, [&](const QFuture<void>& f) { futureRan = f.isCanceled(); });
    ASSERT_TRUE(waitFor(skipped) && waitFor(seen));
    EXPECT_FALSE(valueRan);
    EXPECT_TRUE(skipped.isCanceled());
    EXPECT_TRUE(futureRan);
}

// No receiver is given to later() here, so the continuation does run and has to guard itself. The
// QPointer is copied into it and turns null when the object is destroyed.
TEST(TaskRunner, ContinuationsRunOnTheGuiThreadAndSkipAGoneReceiver) {
    TaskRunner runner;
    auto receiver = std::make_unique<QObject>();
    QPointer<QObject> guard(receiver.get());
    std::atomic<bool> release{false};
    bool applied = false;
    Qt::HANDLE appliedOn = nullptr;
    auto chain = runner.later(runner.run([&](std::stop_token) {
        while (!release) std::this_thread::yield();
        return 1;
    }),
                              [&, guard](Result<int>) {
                                  // Recorded before the guard returns, which proves that the
                                  // continuation ran on this thread and that the guard alone kept
                                  // `applied` false.
                                  appliedOn = QThread::currentThreadId();
                                  if (!guard) return;
                                  applied = true;
                              });
    receiver.reset();
    release = true;
    ASSERT_TRUE(waitFor(chain));
    EXPECT_EQ(appliedOn, QThread::currentThreadId());
    EXPECT_FALSE(applied);
}

TEST(TaskRunner, TwelveBlockedCallsLeaveRoomForAnother) {
    TaskRunner runner;
    std::latch gate(1);
    std::vector<QFuture<Result<std::monostate>>> blocked;
    for (int i = 0; i < 12; ++i) {
        blocked.push_back(runner.run([&gate](std::stop_token) { gate.wait(); }));
    }
    // Finishes only if the pool runs a thirteenth call while the twelve still hold their threads.
    auto free = runner.run([](std::stop_token) { return 1; });
    // EXPECT and not ASSERT: returning early would skip the count_down() below and leave twelve
    // calls blocked on a latch that is going away.
    EXPECT_TRUE(waitFor(free));
    gate.count_down();
    for (auto& future : blocked) EXPECT_TRUE(waitFor(future));
}

TEST(TaskRunner, DestructionStopsRunningCallsAndDropsTheirContinuations) {
    auto runner = std::make_unique<TaskRunner>();
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    bool applied = false;
    runner->later(runner->run([&](std::stop_token stop) {
        // Lets the test destroy the runner only once the call is under way, so `sawStop` speaks of
        // a running call and not a queued one.
        started = true;
        while (!stop.stop_requested()) std::this_thread::yield();
        sawStop = true;
    }),
                  [&](Result<std::monostate>) { applied = true; });
    while (!started) std::this_thread::yield();
    runner.reset();  // requests stop, waits for the call
    EXPECT_TRUE(sawStop);
    // Gives a continuation that was already posted its chance to run; without this the check below
    // would pass even if the runner had not dropped it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(applied);
}

TEST(TaskRunner, TrackedChainsEndInIdle) {
    TaskRunner runner;
    QSignalSpy idle(&runner, &TaskRunner::idle);
    std::latch gate(1);
    runner.track(runner.run([&](std::stop_token) { gate.wait(); }));
    runner.track(runner.later(runner.run([](std::stop_token) {}), [](Result<std::monostate>) {}));
    // The second chain's call may already be over, but its continuation needs this thread's event
    // loop, which has not run since, so both chains still count.
    EXPECT_EQ(runner.inFlight(), 2);
    gate.count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.inFlight() == 0; }, 10'000));
    // The signal marks the fall to zero, not the end of each chain: the count goes from 2 through
    // 1 to 0 and idle comes once.
    EXPECT_EQ(idle.count(), 1);
}

TEST(TaskRunner, AReleasedValueIsFreedOnThePoolNotByTheCaller) {
    // Records the thread its last owner lets it go on.
    struct Witness {
        // A promise can be set only once, so the value must be built in place: destroying a copy
        // as well would set it a second time.
        std::promise<std::thread::id>* freedOn;
        ~Witness() { freedOn->set_value(std::this_thread::get_id()); }
    };
    TaskRunner runner;
    std::promise<std::thread::id> freedOn;
    auto freed = freedOn.get_future();
    // The test keeps no pointer of its own, so the runner receives the last reference and decides
    // which thread runs the destructor.
    runner.release(std::make_shared<const Witness>(&freedOn));
    // A bounded wait, so a value that is not freed fails the test instead of blocking in get().
    ASSERT_EQ(freed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(freed.get(), std::this_thread::get_id());
}

// Three starts, one answer: "pika" runs until stopped, the second "pika" is ignored, and "char"
// replaces the first, so only "fresh" is applied.
TEST(KeyedTask, ANewKeyStopsTheOldCallAndDropsItsAnswer) {
    TaskRunner runner;
    QObject page;
    KeyedTask<std::string, std::string> task(&runner);
    std::atomic<bool> firstStopped{false};
    std::vector<std::string> applied;
    task.start(
        "pika", &page,
        [&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::yield();
            firstStopped = true;
            return std::string("stale");
        },
        [&](Result<std::string> r) { applied.push_back(r.value()); });
    // An equal key leaves the running call alone.
    task.start(
        "pika", &page, [](std::stop_token) { return std::string("duplicate"); },
        [&](Result<std::string> r) { applied.push_back(r.value()); });
    // A different key requests stop on the running call, which ends its loop. That call still
    // returns "stale", so the task has to drop the answer as well as stop the work.
    task.start(
        "char", &page, [](std::stop_token) { return std::string("fresh"); },
        [&](Result<std::string> r) { applied.push_back(r.value()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task.isRunning(); }, 10'000));
    // The old call may end after the new one has: it has ended, stopped, once the pool is idle.
    drain(runner);  // the stale answer arrives too
    EXPECT_TRUE(firstStopped);
    EXPECT_EQ(applied, std::vector<std::string>{"fresh"});
}

TEST(KeyedTask, CancelAndDestructionDropTheAnswer) {
    TaskRunner runner;
    // Outlives both tasks, so an answer that goes missing was dropped by the task and not because
    // its receiver had gone.
    QObject page;
    bool applied = false;
    {
        KeyedTask<int, int> task(&runner);
        task.start(
            1, &page, [](std::stop_token) { return 1; }, [&](Result<int>) { applied = true; });
        // No events are processed between start() and here, so even a call that has already
        // finished can't have delivered its answer. The task stops counting as running at once.
        task.cancel();
        EXPECT_FALSE(task.isRunning());
        // Left uncancelled, so that leaving the scope tests the destructor.
        KeyedTask<int, int> gone(&runner);
        gone.start(
            2, &page, [](std::stop_token) { return 2; }, [&](Result<int>) { applied = true; });
    }
    // Delivers whatever both calls posted; otherwise `applied` could be false merely because no
    // event had been handled yet.
    drain(runner);
    EXPECT_FALSE(applied);
}

}  // namespace
}  // namespace marrowby
