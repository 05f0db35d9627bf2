// The sidebar: arrow keys, choosing rows, the footer, the rows' colours, pixels and names.
#include "ShellFixture.h"

#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyFeatures/RootView/Sidebar.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QSignalSpy>

namespace marrowby::test {
namespace {

// Drives a Sidebar on its own, outside any shell window, with key presses, clicks and hover
// events. Each test builds a fresh one on the fixture's model, binds a tab with setTab where the
// starting one will not do, and then looks at two things: what tabChosen emits, and what the rows
// paint and announce. The key cases are parameterised by bound tab and key; the other tests stand
// alone.
struct KeyCase {
    const char* name;
    AppTab bound;
    Qt::Key key;
    // Empty means that tabChosen must not be emitted at all, not that it repeats the bound tab.
    std::optional<AppTab> chosen;
};

class SidebarKeys : public ShellFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SidebarKeys, MoveTheSelectionWithinTheFiveRows) {
    Sidebar sidebar(*model);
    sidebar.setTab(GetParam().bound);
    // The spy is attached after setTab, so only what the key press emits is counted.
    QSignalSpy chosen(&sidebar, &Sidebar::tabChosen);
    QTest::keyClick(&sidebar, GetParam().key);
    if (GetParam().chosen) {
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.front().front().value<AppTab>(), *GetParam().chosen);
    } else {
        EXPECT_EQ(chosen.count(), 0);
    }
}

// The walk stops at both ends instead of wrapping: Up on Explore and Down on Alerts choose
// nothing. Settings is bound but is not one of the rows, so both keys lead back into them: Up
// chooses Explore and Down chooses Sets. Left and Right are covered because they must not act as
// Up and Down.
INSTANTIATE_TEST_SUITE_P(
    Keys, SidebarKeys,
    ::testing::Values(KeyCase{"upOnExplore", AppTab::explore, Qt::Key_Up, std::nullopt},
                      KeyCase{"downOnExplore", AppTab::explore, Qt::Key_Down, AppTab::sets},
                      KeyCase{"upOnSets", AppTab::sets, Qt::Key_Up, AppTab::explore},
                      KeyCase{"downOnWatchlist", AppTab::watchlist, Qt::Key_Down, AppTab::alerts},
                      KeyCase{"downOnAlerts", AppTab::alerts, Qt::Key_Down, std::nullopt},
                      KeyCase{"upFromSettings", AppTab::settings, Qt::Key_Up, AppTab::explore},
                      KeyCase{"downFromSettings", AppTab::settings, Qt::Key_Down, AppTab::sets},
                      KeyCase{"left", AppTab::sets, Qt::Key_Left, std::nullopt},
                      KeyCase{"right", AppTab::sets, Qt::Key_Right, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

using SidebarTest = ShellFixture;

TEST_F(SidebarTest, ChoosingTheSelectedRowChangesNothing) {
    Sidebar sidebar(*model);
    sidebar.resize(230, 600);
    sidebar.show();
    QSignalSpy chosen(&sidebar, &Sidebar::tabChosen);
    // No setTab came before this, so the sidebar is still on its starting tab, Explore, and this
    // click lands on the row already selected.
    QTest::mouseClick(sidebar.row(AppTab::explore), Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 0);
    QTest::mouseClick(sidebar.row(AppTab::alerts), Qt::LeftButton);
    // The spy keeps counting from the start, so exactly one emission here also proves that the
    // first click stayed silent.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front().value<AppTab>(), AppTab::alerts);
}

TEST_F(SidebarTest, WithSettingsBoundNoRowIsSelected) {
    Sidebar sidebar(*model);
    sidebar.setTab(AppTab::settings);
    for (AppTab tab : Sidebar::walk) EXPECT_FALSE(sidebar.row(tab)->isSelected());
}

TEST_F(SidebarTest, RowsNameTheirPageAndKey) {
    Sidebar sidebar(*model);
    sidebar.setTab(AppTab::sets);
    sidebar.show();
    for (AppTab tab : Sidebar::walk) {
        SidebarRow* row = sidebar.row(tab);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), title(tab));
        EXPECT_EQ(accessible->text(QAccessible::Description), spokenPageKey(tab));
        EXPECT_EQ(accessible->state().selected, tab == AppTab::sets);
        EXPECT_EQ(row->keyText(), pageKey(tab).toString(QKeySequence::NativeText));
    }
    // The loop compares each row with pageKey itself and would pass if both were wrong together;
    // this fixed text would not.
    EXPECT_EQ(sidebar.row(AppTab::explore)->keyText(), QStringLiteral("Ctrl+1"));
    EXPECT_EQ(sidebar.focusPolicy(), Qt::StrongFocus);
}

TEST_F(SidebarTest, SelectedColoursWinOverHover) {
    Sidebar sidebar(*model);
    sidebar.resize(230, 600);
    sidebar.show();
    SidebarRow* selected = sidebar.row(AppTab::explore);
    SidebarRow* other = sidebar.row(AppTab::sets);
    // Both pictures must be taken before the enter events, as they are the baseline for the
    // comparisons that follow.
    const QImage selectedBefore = selected->grab().toImage();
    const QImage otherBefore = other->grab().toImage();
    EXPECT_EQ(other->contentColour(), Theme::secondary());
    for (SidebarRow* row : {selected, other}) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // The event is sent straight to the row, so the real pointer's position does not matter,
        // and sendEvent returns only after the row has handled it.
        QApplication::sendEvent(row, &enter);
    }
    EXPECT_EQ(selected->grab().toImage(), selectedBefore);
    EXPECT_NE(other->grab().toImage(), otherBefore);
    EXPECT_EQ(other->contentColour(), Theme::text());
    EXPECT_EQ(other->fillColour(), Theme::raised());
    EXPECT_EQ(selected->contentColour(), Theme::accent());
    // Inside the cut corners, the fill shows: the raised colour for hover, the tinted accent
    // over the canvas for the selection.
    const QImage hovered = other->grab().toImage();
    // Taken from the picture's own size, so it holds at any pixel ratio. In a picture of 200 by 36
    // this is the pixel at (100, 24).
    const QColor hoverPixel = hovered.pixelColor(hovered.width() / 2, 2 * hovered.height() / 3);
    EXPECT_EQ(hoverPixel.rgb(), Theme::raised().rgb());
    const QColor selectedPixel = selectedBefore.pixelColor(selectedBefore.width() / 2, 3);
    // The selection's fill is a blend and equals no single theme colour, so only a clear rise in
    // green is asked for: over a canvas green of 20, the pixel needs at least 31.
    EXPECT_GT(selectedPixel.green(), Theme::canvas().green() + 10);
}

TEST_F(SidebarTest, FooterOffersSignInWhileSignedOut) {
    Sidebar sidebar(*model);
    EXPECT_FALSE(sidebar.footerShowsSignedIn());
    auto* button = sidebar.footer()->findChild<GlassButtonStyle*>(QStringLiteral("signIn"));
    ASSERT_NE(button, nullptr);
    // The accessible name wins when one is set; otherwise the button's text is what gets
    // announced.
    EXPECT_EQ(button->accessibleName().isEmpty() ? button->text() : button->accessibleName(),
              QStringLiteral("Sign in to sync"));
    // Without an account model the button does nothing.
    button->click();
    // Waiting for the model first means that work the click might have started would have ended
    // before the footer is read again.
    EXPECT_TRUE(waitIdle(*model));
    EXPECT_FALSE(sidebar.footerShowsSignedIn());
}

}  // namespace
}  // namespace marrowby::test
