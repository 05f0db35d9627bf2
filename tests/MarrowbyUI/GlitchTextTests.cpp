/*
 * Steps a heading through its short glitch with timers that the test fires by hand. The timer is
 * set before show(), because showing the heading schedules the start step; firing that sets
 * phase() to 1 and schedules the end step, which sets it back to 0. Hiding ends the glitch at
 * once, and showing again schedules a new start.
 */
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace marrowby {
namespace {

using uitest::AppearanceGuard;

// Collects the scheduled steps so the test fires them itself.
struct Steps {
    // Delay and callback in the order they were scheduled. Entries stay after firing, so an index
    // keeps its meaning: 0 is the start, 1 the end, 2 the start after coming back.
    std::vector<std::pair<int, std::function<void()>>> pending;
    GlitchText::Timer timer() {
        // The callback holds this object's address, so the tests declare Steps before the heading
        // that uses it.
        return [this](int delay, std::function<void()> fire) {
            pending.emplace_back(delay, std::move(fire));
        };
    }
    std::vector<int> delays() const {
        std::vector<int> out;
        for (const auto& step : pending) out.push_back(step.first);
        return out;
    }
    void fire(size_t index) { pending.at(index).second(); }
};

std::unique_ptr<GlitchText> heading(const QColor& colour = Theme::text()) {
    return std::make_unique<GlitchText>(QStringLiteral("Update required"),
                                        Theme::display(28, FontWeight::bold), colour, true);
}

TEST(GlitchTextTest, GlitchesOnceFromTwoTenthsToThirtyEightHundredths) {
    AppearanceGuard guard;
    Steps steps;
    auto text = heading();
    text->setTimer(steps.timer());
    text->show();
    ASSERT_EQ(steps.delays(), std::vector<int>{200});
    EXPECT_EQ(text->phase(), 0);
    steps.fire(0);
    EXPECT_EQ(text->phase(), 1);
    // Each delay counts from the moment it is scheduled: the end comes 180 ms after the start at
    // 200, which is 380 ms after showing.
    ASSERT_EQ(steps.delays(), (std::vector<int>{200, 180}));
    steps.fire(1);
    EXPECT_EQ(text->phase(), 0);
    EXPECT_EQ(steps.pending.size(), 2u);  // nothing more while it stays on screen
}

TEST(GlitchTextTest, LeavingTheScreenEndsTheGlitchAndComingBackRunsItAgain) {
    AppearanceGuard guard;
    Steps steps;
    auto text = heading();
    text->setTimer(steps.timer());
    text->show();
    steps.fire(0);
    ASSERT_EQ(text->phase(), 1);
    text->hide();
    EXPECT_EQ(text->phase(), 0);
    steps.fire(1);  // the stale end step changes nothing
    EXPECT_EQ(text->phase(), 0);
    text->show();
    // Only the new start was added; the stale end step scheduled nothing.
    ASSERT_EQ(steps.pending.size(), 3u);
    steps.fire(2);
    EXPECT_EQ(text->phase(), 1);
}

TEST(GlitchTextTest, ReduceMotionNeverGlitches) {
    AppearanceGuard guard;
    // Set before show(), so that no step is scheduled at all.
    Appearance::shared().setReduceMotion(true);
    Steps steps;
    auto text = heading();
    text->setTimer(steps.timer());
    text->show();
    EXPECT_TRUE(steps.pending.empty());
    EXPECT_EQ(text->phase(), 0);
}

TEST(GlitchTextTest, RunsOnItsOwnTimersByDefault) {
    AppearanceGuard guard;
    auto text = heading();
    text->show();
    // Ten seconds is just a ceiling for a slow machine; each wait ends as soon as the phase is
    // seen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text->phase() == 1; }, 10'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return text->phase() == 0; }, 10'000));
}

TEST(GlitchTextTest, GlowsAccentForTextColourElseInItsColour) {
    EXPECT_EQ(heading(Theme::text())->neonText().format().glow, Theme::accent());
    EXPECT_EQ(heading(Theme::warn())->neonText().format().glow, Theme::warn());
    EXPECT_EQ(heading()->neonText().format().text, "UPDATE REQUIRED");
    EXPECT_EQ(heading()->text(), "Update required");
}

TEST(GlitchTextTest, SlicesShowOnlyInTheGlitchAndNeedNoBlur) {
    AppearanceGuard guard;
    Steps steps;
    auto text = heading();
    text->setTimer(steps.timer());
    text->show();
    const QImage rest = uitest::render(*text);
    // Counted after the resting image has been drawn, so its blur is already included and any
    // increase would come from the glitch.
    const quint64 before = NeonGlow::misses();
    steps.fire(0);
    const QImage glitch = uitest::render(*text);
    EXPECT_EQ(NeonGlow::misses(), before);
    EXPECT_NE(rest, glitch);
    // Only the two bands differ: above the first band the rows are unchanged.
    const QRect frame = text->textRect();
    for (int y = 0; y < frame.top() + 6; ++y) {
        for (int x = 0; x < rest.width(); ++x)
            ASSERT_EQ(rest.pixel(x, y), glitch.pixel(x, y)) << x << "," << y;
    }
    steps.fire(1);
    EXPECT_EQ(uitest::render(*text), rest);
}

}  // namespace
}  // namespace marrowby
