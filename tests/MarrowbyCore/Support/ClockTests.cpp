#include "MarrowbyCore/Support/Clock.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using testsupport::ManualClock;

TEST(SystemClock, IsOneSharedInstance) {
    EXPECT_EQ(Clock::system(), Clock::system());
}

TEST(SystemClock, StopEndsASleepEarly) {
    const auto clock = Clock::system();

    std::stop_source already;
    already.request_stop();
    EXPECT_FALSE(clock->sleepUntil(clock->steadyNow() + 1h, already.get_token()));

    std::stop_source later;
    auto sleeper = std::async(std::launch::async, [&] {
        return clock->sleepUntil(clock->steadyNow() + 1h, later.get_token());
    });
    std::this_thread::sleep_for(20ms);
    later.request_stop();
    ASSERT_EQ(sleeper.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(sleeper.get());
}

TEST(SystemClock, SleepLastsUntilTheDeadline) {
    const auto clock = Clock::system();
    std::stop_source stop;
    const auto deadline = clock->steadyNow() + 20ms;
    EXPECT_TRUE(clock->sleepUntil(deadline, stop.get_token()));
    EXPECT_GE(clock->steadyNow(), deadline);
    // A deadline already passed, and a token that can never stop, are fine too.
    EXPECT_TRUE(clock->sleepUntil(deadline - 1s, {}));
}

TEST(ManualClock, StartsAtAFixedWallTime) {
    const ManualClock clock;
    using namespace std::chrono;
    EXPECT_EQ(clock.wallNow(), sys_days{2026y / December / 15} + 9h);
}

TEST(ManualClock, SleepRecordsTheWaitAndJumpsToTheDeadline) {
    ManualClock clock;
    const auto wall = clock.wallNow();
    const auto steady = clock.steadyNow();

    EXPECT_TRUE(clock.sleepUntil(steady + 5s, {}));
    EXPECT_EQ(clock.steadyNow(), steady + 5s);
    EXPECT_EQ(clock.wallNow(), wall + 5s);

    // A passed deadline is recorded as such and does not turn time back.
    EXPECT_TRUE(clock.sleepUntil(steady + 2s, {}));
    EXPECT_EQ(clock.steadyNow(), steady + 5s);

    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{5s, -3s}));
}

TEST(ManualClock, StoppedSleepLeavesTimeAndRecordAlone) {
    ManualClock clock;
    const auto steady = clock.steadyNow();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(clock.sleepUntil(steady + 5s, stop.get_token()));
    EXPECT_EQ(clock.steadyNow(), steady);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(ManualClock, AdvanceMovesBothTimesAndSetWallOnlyTheWall) {
    ManualClock clock;
    const auto wall = clock.wallNow();
    const auto steady = clock.steadyNow();

    clock.advance(90s);
    EXPECT_EQ(clock.wallNow(), wall + 90s);
    EXPECT_EQ(clock.steadyNow(), steady + 90s);

    clock.setWall(wall - 24h);
    EXPECT_EQ(clock.wallNow(), wall - 24h);
    EXPECT_EQ(clock.steadyNow(), steady + 90s);

    EXPECT_THROW(clock.advance(-1s), std::invalid_argument);
    EXPECT_EQ(clock.steadyNow(), steady + 90s);
}

TEST(ManualClock, ConcurrentAdvancesAddUp) {
    ManualClock clock;
    const auto steady = clock.steadyNow();
    constexpr int kThreads = 4;
    constexpr int kSteps = 1000;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kSteps; ++i) {
                    clock.advance(1ms);
                    clock.sleepUntil(clock.steadyNow(), {});
                }
            });
        }
    }
    EXPECT_EQ(clock.steadyNow(), steady + kThreads * kSteps * 1ms);
    EXPECT_EQ(clock.sleeps().size(), std::size_t{kThreads * kSteps});
}

}  // namespace
}  // namespace marrowby
