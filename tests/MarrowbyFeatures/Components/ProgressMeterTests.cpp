/*
 * Checks the meter's numbers and then the motion of its fill. A table of owned and total pairs
 * runs through the static fraction, countsText and accessibleLabel, and a widget given the same
 * values through setValues must carry the same spoken label. The motion test works on the shared
 * Appearance, so it resets that state at both ends and keeps each meter in a block of its own.
 */
#include "MarrowbyFeatures/Components/ProgressMeter.h"

#include "MarrowbyUI/Theme/Appearance.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

TEST(ProgressMeter, CountsPercentAndLabelFollowTheEdgeCases) {
    struct Case {
        int owned;
        int total;
        std::optional<QString> toFinish;
        // The fraction is not rounded, only the percent in the texts is: 199 of 200 stays 0.995
        // here while both texts say 100.
        double fraction;
        QString counts;
        QString label;
    };
    const Case cases[] = {
        {12, 50, std::nullopt, 0.24, "12 / 50 · 24%", "12 of 50 collected, 24 percent"},
        // No cards: nothing to divide by.
        {3, 0, std::nullopt, 0, "3 / 0 · 0%", "3 of 0 collected, 0 percent"},
        // More owned than the set holds: full, never past it.
        {60, 50, std::nullopt, 1, "60 / 50 · 100%", "60 of 50 collected, 100 percent"},
        // Halves round away from zero; 199 of 200 rounds up to 100 % with a card missing.
        {1, 8, std::nullopt, 0.125, "1 / 8 · 13%", "1 of 8 collected, 13 percent"},
        {2, 3, std::nullopt, 2.0 / 3, "2 / 3 · 67%", "2 of 3 collected, 67 percent"},
        {1, 200, std::nullopt, 0.005, "1 / 200 · 1%", "1 of 200 collected, 1 percent"},
        {199, 200, std::nullopt, 0.995, "199 / 200 · 100%", "199 of 200 collected, 100 percent"},
        {5, 10, QStringLiteral("$12.50"), 0.5, "5 / 10 · 50%",
         "5 of 10 collected, 50 percent, $12.50 to finish"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its counts text, since the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(c.counts.toStdString());
        EXPECT_DOUBLE_EQ(ProgressMeter::fraction(c.owned, c.total), c.fraction);
        EXPECT_EQ(ProgressMeter::countsText(c.owned, c.total), c.counts);
        EXPECT_EQ(ProgressMeter::accessibleLabel(c.owned, c.total, c.toFinish), c.label);
        ProgressMeter meter;
        meter.setValues(c.owned, c.total, c.toFinish);
        EXPECT_EQ(meter.accessibleName(), c.label);
    }
    EXPECT_EQ(ProgressMeter::toFinishText(QStringLiteral("$3.00")), "· to finish $3.00");
}

TEST(ProgressMeter, FillGrowsOnFirstShowOnlyUnlessMotionIsReduced) {
    Appearance::shared().reset();
    {
        ProgressMeter meter;
        meter.setValues(1, 2, std::nullopt);
        // The size is set by hand because no layout holds the meter.
        meter.resize(300, meter.sizeHint().height());
        EXPECT_EQ(meter.displayedFraction(), 0) << "built, not shown yet";
        meter.show();
        EXPECT_LT(meter.displayedFraction(), 0.5) << "the fill starts its growth";
        // The growth has to end exactly on 1 / 2, which a double holds without error, so == is
        // fine. Ten seconds is only the limit of the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return meter.displayedFraction() == 0.5; }, 10'000));
        // Later changes move the fill at once.
        meter.setValues(2, 2, std::nullopt);
        EXPECT_EQ(meter.displayedFraction(), 1);
    }
    // Set before the meter is built and shown, so that its first show already finds the setting
    // and jumps to 1 / 4.
    Appearance::shared().setReduceMotion(true);
    {
        ProgressMeter meter;
        meter.setValues(1, 4, std::nullopt);
        meter.show();
        EXPECT_EQ(meter.displayedFraction(), 0.25) << "no animation under Reduce Motion";
    }
    Appearance::shared().reset();
}

}  // namespace
}  // namespace marrowby
