// Core calls on the runner's pool, keyed page loads, and follow-up accounting.
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "qt/QtWaits.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

namespace marrowby {
namespace {

using test::waitFor;

TEST(TaskRunner, ValuesAndThrownErrorsArriveAsResults) {
    TaskRunner runner;
    auto value = runner.run([](std::stop_token) { return 42; });
    auto rateLimited = runner.run([](std::stop_token) -> int { throw APIError::rateLimited(7); });
    auto store = runner.run([](std::stop_token) { throw StoreError("disk I/O error"); });
    ASSERT_TRUE(waitFor(value) && waitFor(rateLimited) && waitFor(store));

    ASSERT_TRUE(value.result().ok());
    EXPECT_EQ(value.result().value(), 42);
    ASSERT_FALSE(rateLimited.result().ok());
    EXPECT_EQ(rateLimited.result().failure().rateLimitSeconds(), 7);
    EXPECT_TRUE(rateLimited.result().failure().userFacingText().has_value());
    ASSERT_FALSE(store.result().ok());
    EXPECT_EQ(store.result().failure().userFacingText(), std::nullopt);  // never what()
    EXPECT_TRUE(store.result().failure().as<StoreError>().has_value());
}

TEST(TaskRunner, ContinuationsRunOnTheGuiThreadAndSkipAGoneReceiver) {
    TaskRunner runner;
    auto receiver = std::make_unique<QObject>();
    QPointer<QObject> guard(receiver.get());
    std::atomic<bool> release{false};
    bool applied = false;
    Qt::HANDLE appliedOn = nullptr;
    auto chain = runner
                     .run([&](std::stop_token) {
                         while (!release) std::this_thread::yield();
                         return 1;
                     })
                     .then(&runner, [&, guard](Result<int>) {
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
    auto free = runner.run([](std::stop_token) { return 1; });
    EXPECT_TRUE(waitFor(free));
    gate.count_down();
    for (auto& future : blocked) EXPECT_TRUE(waitFor(future));
}

TEST(TaskRunner, DestructionStopsRunningCallsAndDropsTheirContinuations) {
    auto runner = std::make_unique<TaskRunner>();
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    bool applied = false;
    runner
        ->run([&](std::stop_token stop) {
            started = true;
            while (!stop.stop_requested()) std::this_thread::yield();
            sawStop = true;
        })
        .then(runner.get(), [&](Result<std::monostate>) { applied = true; });
    while (!started) std::this_thread::yield();
    runner.reset();  // requests stop, waits for the call
    EXPECT_TRUE(sawStop);
    QCoreApplication::processEvents();
    EXPECT_FALSE(applied);
}

TEST(TaskRunner, TrackedChainsEndInIdle) {
    TaskRunner runner;
    QSignalSpy idle(&runner, &TaskRunner::idle);
    std::latch gate(1);
    runner.track(runner.run([&](std::stop_token) { gate.wait(); }));
    runner.track(runner.run([](std::stop_token) {}).then(&runner, [](Result<std::monostate>) {}));
    EXPECT_EQ(runner.inFlight(), 2);
    gate.count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.inFlight() == 0; }, 10'000));
    EXPECT_EQ(idle.count(), 1);
}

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
    task.start(
        "char", &page, [](std::stop_token) { return std::string("fresh"); },
        [&](Result<std::string> r) { applied.push_back(r.value()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task.isRunning(); }, 10'000));
    EXPECT_TRUE(firstStopped);
    QTest::qWait(20);  // let the stale answer arrive too
    EXPECT_EQ(applied, std::vector<std::string>{"fresh"});
}

TEST(KeyedTask, CancelAndDestructionDropTheAnswer) {
    TaskRunner runner;
    QObject page;
    bool applied = false;
    {
        KeyedTask<int, int> task(&runner);
        task.start(
            1, &page, [](std::stop_token) { return 1; }, [&](Result<int>) { applied = true; });
        task.cancel();
        EXPECT_FALSE(task.isRunning());
        KeyedTask<int, int> gone(&runner);
        gone.start(
            2, &page, [](std::stop_token) { return 2; }, [&](Result<int>) { applied = true; });
    }
    QTest::qWait(50);
    EXPECT_FALSE(applied);
}

}  // namespace
}  // namespace marrowby
