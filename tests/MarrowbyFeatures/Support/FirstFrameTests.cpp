#include "MarrowbyFeatures/Support/FirstFrame.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

TEST(FirstFrame, RunsOnceInTheTurnAfterTheFirstWindowIsExposed) {
    int runs = 0;
    bool exposedWhenRun = false;
    QWidget window;
    window.resize(200, 100);
    afterFirstFrame(
        *qApp,
        [&] {
            ++runs;
            exposedWhenRun = window.windowHandle() && window.windowHandle()->isExposed();
        },
        1h);
    QTest::qWait(0);
    EXPECT_EQ(runs, 0);  // nothing exposed yet, and the hour is far

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    EXPECT_TRUE(exposedWhenRun);
    // Later exposures run nothing more.
    window.hide();
    window.show();
    QWidget second;
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTest::qWait(0);
    EXPECT_EQ(runs, 1);
}

TEST(FirstFrame, AWindowsOwnWaitsForItsFrameAndGoesWithIt) {
    int runs = 0;
    QWidget window;
    window.resize(200, 100);
    afterFirstFrame(
        window, [&] { ++runs; }, 1h);
    // Another window's frame is not this one's.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QTest::qWait(0);
    EXPECT_EQ(runs, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    EXPECT_EQ(runs, 1);

    // A window gone before its frame runs nothing, not even at the latest.
    int gone = 0;
    {
        QWidget brief;
        afterFirstFrame(
            brief, [&] { ++gone; }, 1ms);
    }
    afterFirstFrame(
        *qApp, [&] { ++runs; }, 2ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 1; }));
    EXPECT_EQ(gone, 0);
}

// The launch orders its waiting work: what must not meet a library loading on a pool thread (the
// GUI's own plugin loads) is asked for first, so it has to run first.
TEST(FirstFrame, WorkAskedForOneFrameRunsInTheOrderItWasAsked) {
    std::vector<int> order;
    QWidget window;
    window.resize(200, 100);
    afterFirstFrame(
        *qApp, [&] { order.push_back(1); }, 1h);
    afterFirstFrame(
        window, [&] { order.push_back(2); }, 1h);
    afterFirstFrame(
        *qApp, [&] { order.push_back(3); }, 1h);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(FirstFrame, WithoutAWindowItRunsAtTheLatest) {
    int runs = 0;
    afterFirstFrame(
        *qApp, [&] { ++runs; }, 1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    QTest::qWait(0);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace marrowby
