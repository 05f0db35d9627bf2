/*
 * Checks the full cooldown view and the compact strip, both of which turn an end time on a manual
 * clock into texts and a retry button. The remaining time is worked out from the clock at each
 * refresh, so nothing drifts when ticks are late. A shared ticker triggers the refreshes while a
 * view is shown. The button becomes enabled at zero, but the retry itself always needs a press.
 */
#include "MarrowbyFeatures/Browse/CooldownTicker.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"

#include "ManualClock.h"
#include "MarrowbyUI/Components/ChromeButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

class CooldownTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    int retries = 0;
    std::function<void()> retry = [this] { ++retries; };

    // The two times are independent: ahead is how far off the end is now, seconds is the length of
    // the whole wait. A view can therefore be built as if part of its wait had already passed.
    std::unique_ptr<CooldownView> view(std::chrono::milliseconds ahead, std::int64_t seconds,
                                       std::optional<QString> note = std::nullopt) {
        return std::make_unique<CooldownView>(clock, clock->steadyNow() + ahead, seconds, note,
                                              retry);
    }
};

// The countdown and button follow the time left, while the layout and message follow the whole
// wait. With 599 s left of 3600 the clock reads "9:59", yet the view stays in its long form. Time
// left rounds up, so 200 ms still shows one second and "Ready" appears only at the end.
TEST_F(CooldownTest, ViewTextsFollowTheRemainingSecondsAndTheWaitLength) {
    struct Case {
        const char* name;
        std::chrono::milliseconds ahead;
        std::int64_t seconds;
        QString countdown;
        QString spoken;
        QString button;
        bool enabled;
        bool longWait;
    };
    const Case cases[] = {
        {"short, just made", 90s, 90, "1:30", "1 minute 30 seconds left", "Try again in 1:30",
         false, false},
        {"short, 45 left", 45s, 90, "0:45", "45 seconds left", "Try again in 45 s", false, false},
        {"0.2 s ahead rounds up", 200ms, 5, "0:01", "1 second left", "Try again in 1 s", false,
         false},
        {"at the end", 0ms, 30, "0:00", "Ready", "Try again", true, false},
        {"end in the past", -5000ms, 30, "0:00", "Ready", "Try again", true, false},
        {"599 is short", 599s, 599, "9:59", "9 minutes 59 seconds left", "Try again in 9:59", false,
         false},
        {"long, just made", 3600s, 3600, "1 h", "1 hour left", "Try again in about an hour", false,
         true},
        {"long, under 600 left", 599s, 3600, "9:59", "9 minutes 59 seconds left",
         "Try again in 9:59", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = view(c.ahead, c.seconds, QStringLiteral("A note."));
        EXPECT_EQ(v->countdown(), c.countdown);
        EXPECT_EQ(v->countdownAccessibleName(), c.spoken);
        EXPECT_EQ(v->button()->text(), c.button);
        EXPECT_EQ(v->button()->isEnabled(), c.enabled);
        EXPECT_EQ(v->isLongWait(), c.longWait);
        EXPECT_EQ(v->countdownSize(), c.longWait ? 44 : 56);
        // Every case passes a note, but the long form leaves it out.
        EXPECT_EQ(v->noteLabel() != nullptr, !c.longWait);
        if (c.longWait) {
            EXPECT_TRUE(v->message().startsWith("Tesmira has had more requests from this network"));
        } else {
            EXPECT_EQ(v->message(),
                      "Tesmira got more requests from this computer than it can answer at once. "
                      "Wait for the timer, then try again.");
        }
    }
    // The long message ends with an estimate of the wait, which the prefix check in the loop does
    // not cover.
    auto longWait = view(3600s, 3600);
    EXPECT_TRUE(longWait->message().endsWith("It opens again in about an hour."));
}

TEST_F(CooldownTest, ViewCountsDownFromTheClockAndRetriesOnlyOnAnEnabledPress) {
    auto v = view(2s, 2);
    v->button()->click();  // disabled: nothing
    EXPECT_EQ(retries, 0);
    clock->advance(1s);
    // The view is never shown in this test, so no tick reaches it and the texts move only on an
    // explicit refresh.
    v->refresh();
    EXPECT_EQ(v->countdown(), "0:01");
    clock->advance(1s);
    EXPECT_EQ(retries, 0);  // reaching 0 calls nothing by itself
    v->refresh();
    EXPECT_EQ(v->countdown(), "0:00");
    EXPECT_TRUE(v->button()->isEnabled());
    EXPECT_EQ(retries, 0);
    v->button()->click();
    // A press does not disable the button, so two presses call retry twice; whoever supplies the
    // callback has to cope with that.
    v->button()->click();
    EXPECT_EQ(retries, 2);
}

TEST_F(CooldownTest, TickerRunsOnlyWhileAViewIsShown) {
    CooldownTicker& ticker = CooldownTicker::shared();
    // The ticker is shared by the whole process, so counts are compared with this starting value
    // instead of zero.
    const int before = ticker.attached();
    auto v = view(10s, 10);
    EXPECT_EQ(ticker.attached(), before);
    v->show();
    EXPECT_EQ(ticker.attached(), before + 1);
    EXPECT_TRUE(ticker.isRunning());
    clock->advance(3s);
    // Emitted by hand to avoid waiting for a real second. The view reads the clock, so one tick
    // after 3 s goes straight from 10 to 7.
    emit ticker.tick();
    EXPECT_EQ(v->countdown(), "0:07");
    v->hide();
    EXPECT_EQ(ticker.attached(), before);
    v->show();
    // A view destroyed without being hidden first must still detach, or the ticker would keep
    // running for nobody.
    v.reset();  // destroyed while shown
    EXPECT_EQ(ticker.attached(), before);
    EXPECT_EQ(ticker.isRunning(), before > 0);
}

// The visible line is approximate while the spoken one is exact: 75 s reads "about a minute" and
// "1 minute 15 seconds". A failure that is only a message has no end to wait for, so the strip is
// ready at once.
TEST_F(CooldownTest, StripLinesAndButton) {
    struct Case {
        const char* name;
        LoadFailure failure;
        QString line;
        QString spoken;
        bool enabled;
    };
    const auto now = clock->steadyNow();
    const Case cases[] = {
        {"75 s left", LoadFailure::ofCooldown(now + 75s, 75), "Prices in about a minute",
         "Prices in 1 minute 15 seconds", false},
        {"at 0", LoadFailure::ofCooldown(now, 75), "Prices now", "Prices now", true},
        {"a message", LoadFailure::ofMessage("Offline"), "Prices now", "Prices now", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CooldownStrip strip(clock, c.failure, QStringLiteral("Prices"), retry);
        EXPECT_EQ(strip.line(), c.line);
        EXPECT_EQ(strip.lineAccessibleName(), c.spoken);
        EXPECT_EQ(strip.button()->text(), QStringLiteral("Try again"));
        EXPECT_EQ(strip.button()->isEnabled(), c.enabled);
        // The counter runs on across the cases, so each one checks the increase: one press when
        // enabled, none when disabled.
        const int before = retries;
        strip.button()->click();
        EXPECT_EQ(retries, before + (c.enabled ? 1 : 0));
    }
}

// Orientation depends on the width and must change both ways. At 220 the strip stacks and needs
// more height; back at 900 it returns to a single row, even with a height that was not asked from
// heightForWidth().
TEST_F(CooldownTest, StripStacksWhenTheRowDoesNotFit) {
    CooldownStrip strip(clock, LoadFailure::ofCooldown(clock->steadyNow() + 75s, 75),
                        QStringLiteral("Price loading"), retry);
    strip.show();
    strip.resize(900, strip.heightForWidth(900));
    EXPECT_TRUE(strip.isHorizontal());
    const int wide = strip.heightForWidth(900);
    strip.resize(220, strip.heightForWidth(220));
    EXPECT_FALSE(strip.isHorizontal());
    EXPECT_GT(strip.heightForWidth(220), wide);
    strip.resize(900, 60);
    EXPECT_TRUE(strip.isHorizontal());
}

}  // namespace
}  // namespace marrowby
