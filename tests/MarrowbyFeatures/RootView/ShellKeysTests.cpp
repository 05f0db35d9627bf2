// The key table and every key text the shell shows.
#include "MarrowbyFeatures/RootView/ShellKeys.h"

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// Runs one test per key and text pair, so a failure points at a single key, and compares the whole
// string that shellKeyText returns. A separate test ties the page keys to the same table: pageKey
// must return the very sequence that shellKey holds, and spokenPageKey must put its modifier into
// words.
struct KeyText {
    ShellKey key;
    const char* text;
};

class ShellKeyTexts : public ::testing::TestWithParam<KeyText> {};

TEST_P(ShellKeyTexts, ReadAsTheDesktopWritesThem) {
    EXPECT_EQ(shellKeyText(GetParam().key).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellKeyTexts,
    ::testing::Values(
        KeyText{ShellKey::explore, "Ctrl+1"}, KeyText{ShellKey::alerts, "Ctrl+5"},
        KeyText{ShellKey::find, "Ctrl+F"}, KeyText{ShellKey::usMarket, "Ctrl+Alt+U"},
        KeyText{ShellKey::euMarket, "Ctrl+Alt+E"}, KeyText{ShellKey::add, "Ctrl+Shift+A"},
        KeyText{ShellKey::watch, "Ctrl+Shift+L"}, KeyText{ShellKey::alert, "Ctrl+Shift+P"},
        KeyText{ShellKey::buy, "Ctrl+Shift+B"}, KeyText{ShellKey::openInWindow, "Ctrl+Alt+O"},
        KeyText{ShellKey::refresh, "Ctrl+R"}, KeyText{ShellKey::settings, "Ctrl+,"},
        KeyText{ShellKey::quit, "Ctrl+Q"}, KeyText{ShellKey::newWindow, "Ctrl+N"},
        KeyText{ShellKey::closeWindow, "Ctrl+W"}, KeyText{ShellKey::undo, "Ctrl+Z"},
        KeyText{ShellKey::redo, "Ctrl+Shift+Z"}, KeyText{ShellKey::back, "Alt+Left"}));

TEST(ShellKeys, PageKeysFollowTheSidebarOrder) {
    EXPECT_EQ(pageKey(AppTab::explore), shellKey(ShellKey::explore));
    EXPECT_EQ(pageKey(AppTab::watchlist), shellKey(ShellKey::watchlist));
    // Settings is a tab without a page key, so callers must expect an empty sequence here. Its
    // shortcut, Ctrl+comma, is reached through ShellKey::settings instead.
    EXPECT_TRUE(pageKey(AppTab::settings).isEmpty());
    EXPECT_EQ(spokenPageKey(AppTab::explore), QStringLiteral("Control 1"));
    EXPECT_EQ(spokenPageKey(AppTab::alerts), QStringLiteral("Control 5"));
}

}  // namespace
}  // namespace marrowby
