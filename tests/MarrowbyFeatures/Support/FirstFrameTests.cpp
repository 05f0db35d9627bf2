#include "MarrowbyFeatures/Support/FirstFrame.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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
