#include "MarrowbyCore/API/Coalescer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using Job = std::function<std::string(std::stop_token)>;

static_assert(!std::is_copy_constructible_v<Coalescer<std::string>>);
static_assert(!std::is_copy_assignable_v<Coalescer<std::string>>);

// Long enough that thread start-up jitter stays well inside it; each coalescing test waits for it
// about once.
constexpr auto kDelay = 200ms;
// Long enough that only a stop ends the caller's wait.
constexpr auto kForever = std::chrono::hours{1};

Job returning(std::string label, std::atomic<int>& runs) {
    return [label = std::move(label), &runs](std::stop_token) {
        ++runs;
        return label;
    };
}

// Runs a call on its own thread and returns once that thread is about to enter run().
std::future<std::string> callAsync(Coalescer<std::string>& coalescer, Job job,
                                   std::stop_token stop = {}) {
    std::promise<void> entering;
    auto entered = entering.get_future();
    auto result = std::async(std::launch::async, [&coalescer, job = std::move(job), stop,
                                                  entering = std::move(entering)]() mutable {
        entering.set_value();
        return coalescer.run(std::move(job), std::move(stop));
    });
    entered.wait();
    return result;
}

TEST(Coalescer, LoneCallRunsItsJobOnceOnAnotherThread) {
    Coalescer<std::string> coalescer(10ms);
    std::atomic<int> runs = 0;
    std::thread::id jobThread;
    const std::string result = coalescer.run([&](std::stop_token) {
        ++runs;
        jobThread = std::this_thread::get_id();
        return std::string("alone");
    });
    EXPECT_EQ(result, "alone");
    EXPECT_EQ(runs, 1);
    EXPECT_NE(jobThread, std::this_thread::get_id());
}

TEST(Coalescer, CallsCloserThanTheDelayShareTheNewestRun) {
    struct Case {
        int calls;
        std::chrono::milliseconds gap;
    };
    const Case cases[] = {
        {2, kDelay * 3 / 10},
        {6, kDelay / 5},
    };
    for (const auto& [calls, gap] : cases) {
        SCOPED_TRACE(testing::Message() << calls << " calls " << gap.count() << " ms apart");
        Coalescer<std::string> coalescer(kDelay);
        std::atomic<int> runs = 0;
        std::vector<std::future<std::string>> results;
        for (int i = 0; i < calls; ++i) {
            if (i > 0) std::this_thread::sleep_for(gap);
            results.push_back(callAsync(coalescer, returning(std::to_string(i), runs)));
        }
        for (auto& result : results) EXPECT_EQ(result.get(), std::to_string(calls - 1));
        EXPECT_EQ(runs, 1);
    }
}

TEST(Coalescer, CallsFartherApartThanTheDelayRunSeparately) {
    Coalescer<std::string> coalescer(kDelay);
    std::atomic<int> runs = 0;
    std::promise<void> firstStarted;
    auto first = callAsync(coalescer, [&](std::stop_token) {
        ++runs;
        firstStarted.set_value();
        return std::string("first");
    });
    // The first job starting shows its wait is over, so the second call cannot overtake it.
    firstStarted.get_future().wait();
    std::this_thread::sleep_for(kDelay / 5);
    EXPECT_EQ(coalescer.run(returning("second", runs)), "second");
    EXPECT_EQ(first.get(), "first");
    EXPECT_EQ(runs, 2);
}

TEST(Coalescer, SupersededCallNeverTakesAnOlderRunsOutcome) {
    Coalescer<std::string> coalescer(kDelay);
    std::atomic<int> runs = 0;
    std::promise<void> aStarted;
    std::latch releaseA(1);
    std::latch releaseLater(1);
    auto a = callAsync(coalescer, [&](std::stop_token) {
        ++runs;
        aStarted.set_value();
        releaseA.wait();
        return std::string("A");
    });
    aStarted.get_future().wait();

    const auto later = [&](std::string label) -> Job {
        return [&, label](std::stop_token) {
            ++runs;
            releaseLater.wait();
            return label;
        };
    };
    auto b = callAsync(coalescer, later("B"));
    std::this_thread::sleep_for(kDelay / 5);
    auto c = callAsync(coalescer, later("C"));

    // A's run ends while B is still waiting; B must hold out for C's run.
    releaseA.count_down();
    EXPECT_EQ(a.get(), "A");
    releaseLater.count_down();
    EXPECT_EQ(b.get(), "C");
    EXPECT_EQ(c.get(), "C");
    EXPECT_EQ(runs, 2);
}

TEST(Coalescer, EveryCallerGetsTheNewestJobsException) {
    Coalescer<std::string> coalescer(kDelay);
    std::atomic<int> runs = 0;
    std::vector<std::future<std::string>> results;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) std::this_thread::sleep_for(kDelay / 5);
        results.push_back(callAsync(coalescer, [&runs, i](std::stop_token) -> std::string {
            ++runs;
            throw std::runtime_error("failure " + std::to_string(i));
        }));
    }

    std::vector<std::exception_ptr> errors;
    for (auto& result : results) {
        try {
            result.get();
            ADD_FAILURE() << "expected an exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "failure 2");
            errors.push_back(std::current_exception());
        }
    }
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], errors[2]);
    EXPECT_EQ(errors[1], errors[2]);
    EXPECT_EQ(runs, 1);
}

TEST(Coalescer, CallerStopStartsTheNewestJobAtOnce) {
    Coalescer<std::string> coalescer(kForever);
    std::stop_source callerStop;
    std::atomic<bool> jobSawStop = true;
    auto call = callAsync(
        coalescer,
        [&](std::stop_token jobStop) {
            jobSawStop = jobStop.stop_requested();
            return std::string("early");
        },
        callerStop.get_token());
    callerStop.request_stop();

    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(call.get(), "early");
    // The caller's stop only cut the wait short; the job runs under the coalescer's own token.
    EXPECT_FALSE(jobSawStop);
}

TEST(Coalescer, StoppedSupersededCallerWaitsQuietlyForTheNewestRun) {
    Coalescer<std::string> coalescer(kForever);
    std::atomic<int> runs = 0;
    std::stop_source bStop;
    std::stop_source cStop;
    auto b = callAsync(coalescer, returning("B", runs), bStop.get_token());
    std::this_thread::sleep_for(100ms);
    auto c = callAsync(coalescer, returning("C", runs), cStop.get_token());
    std::this_thread::sleep_for(100ms);

    // B's wait is over but C has not run yet: B must block, not spin, until C's run ends.
    bStop.request_stop();
    const std::clock_t cpuBefore = std::clock();
    EXPECT_EQ(b.wait_for(300ms), std::future_status::timeout);
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuSeconds, 0.15);

    cStop.request_stop();
    EXPECT_EQ(b.get(), "C");
    EXPECT_EQ(c.get(), "C");
    EXPECT_EQ(runs, 1);
}

// Marks its release only after a pause, so a job thread that was left running rather than joined
// is caught still holding it.
struct SlowRelease {
    std::atomic<bool>& released;
    ~SlowRelease() {
        std::this_thread::sleep_for(50ms);
        released = true;
    }
};

TEST(Coalescer, DestructionStopsAndJoinsARunningJob) {
    std::optional<Coalescer<int>> coalescer(std::in_place, 0ms);
    std::promise<void> started;
    std::atomic<bool> released = false;

    auto call = std::async(std::launch::async, [&] {
        return coalescer->run(
            [&, held = std::make_shared<SlowRelease>(released)](std::stop_token stop) {
                started.set_value();
                std::mutex mutex;
                std::condition_variable_any stopped;
                std::unique_lock lock(mutex);
                return stopped.wait(lock, stop, [] { return false; }) ? 1 : -1;
            });
    });
    started.get_future().wait();

    coalescer.reset();
    // The job saw the stop and its thread, which owns the job, has finished.
    EXPECT_TRUE(released);
    EXPECT_EQ(call.get(), -1);
}

TEST(Coalescer, DestroyingAnIdleCoalescerReturns) {
    std::atomic<int> runs = 0;
    {
        Coalescer<std::string> coalescer(10ms);
        EXPECT_EQ(coalescer.run(returning("x", runs)), "x");
    }
    { Coalescer<std::string> unused(kForever); }
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace marrowby
