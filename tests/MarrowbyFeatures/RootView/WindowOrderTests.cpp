// The order in which the shell's windows were activated: the sign-in's anchor and the window a
// second launch brings forward.
#include "ShellFixture.h"

#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/RootView.h"

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

class WindowOrder : public ShellFixture {};

TEST_F(WindowOrder, TheLastActivatedWindowComesForwardElseANewOne) {
    WindowManager* windows = context().windows();
    RootView* first = windows->newWindow();
    RootView* second = windows->newWindow();
    CardWindow* card = windows->openCard(7);
    EXPECT_EQ(windows->pageWindows(), (QList<QWidget*>{first, second, card}));

    ASSERT_TRUE(activate(first));
    EXPECT_EQ(windows->lastActivated(), first);
    ASSERT_TRUE(activate(card));
    EXPECT_EQ(windows->lastActivated(), card);

    // A card window is an anchor, but a second launch brings the last main window forward.
    windows->bringMainWindowForward();
    EXPECT_TRUE(QTest::qWaitForWindowActive(first));
    EXPECT_EQ(windows->mainWindows().size(), 2);

    delete first;
    delete second;
    delete card;
    EXPECT_EQ(windows->lastActivated(), nullptr);
    windows->bringMainWindowForward();
    ASSERT_EQ(windows->mainWindows().size(), 1);
    EXPECT_TRUE(windows->mainWindows().front()->isVisible());
}

}  // namespace
}  // namespace marrowby::test
