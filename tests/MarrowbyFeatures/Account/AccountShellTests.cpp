// The account views in the shell: the toolbar's account button and the settings window's tab.
#include "../RootView/ShellFixture.h"

#include "MarrowbyFeatures/Account/AccountSettings.h"
#include "MarrowbyFeatures/Account/AccountToolbarButton.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/RootView/SettingsWindow.h"
#include "MarrowbyFeatures/Settings/DesktopSettingsView.h"

#include <QTabWidget>

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

class AccountShell : public ShellFixture {};

TEST_F(AccountShell, AccountSettingsSwitchesAnOpenSettingsWindowToItsTab) {
    WindowManager* windows = context().windows();
    RootView* main = windows->newWindow();
    auto* button = main->findChild<AccountToolbarButton*>();
    ASSERT_NE(button, nullptr);

    SettingsWindow* settings = windows->openSettings();
    auto* view = settings->findChild<DesktopSettingsView*>();
    ASSERT_NE(view, nullptr);
    view->tabs()->setCurrentIndex(0);
    model->setSettingsTab(SettingsTab::general);
    QWidget* tab = view->tabs()->widget(1);
    EXPECT_TRUE(qobject_cast<AccountSettings*>(tab) || tab->findChild<AccountSettings*>());

    button->perform(AccountPopover::Action::settings);
    EXPECT_EQ(windows->settingsWindow(), settings);  // the open one, not a new one
    EXPECT_EQ(view->tabs()->currentIndex(), 1);
}

}  // namespace
}  // namespace marrowby::test
