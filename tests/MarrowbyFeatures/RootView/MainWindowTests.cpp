// Main, card and settings windows: sizes, launch routes, the page mirror, the stacks, the
// market picker, the sign-in sheet across windows, the card walk and the dark palette.
#include "ShellFixture.h"
#include "qt/PlainText.h"

#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/DesktopRootView.h"
#include "MarrowbyFeatures/RootView/LoginWallSheet.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/RootView/SettingsWindow.h"
#include "MarrowbyFeatures/RootView/Sidebar.h"
#include "MarrowbyFeatures/RootView/SignInSheet.h"
#include "MarrowbyFeatures/Support/FirstFrame.h"
#include "MarrowbyUI/Components/EmptyState.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace marrowby::test {
namespace {

using MainWindow = ShellFixture;

// Pins the opening and smallest sizes of the three window kinds, since nothing else in these tests
// would notice a change to them.
TEST_F(MainWindow, OpensAtItsSizesAndTitles) {
    AppContext& app = context();
    RootView* main = app.windows()->newWindow();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Tesmira"));
    EXPECT_EQ(main->size(), QSize(1280, 820));
    EXPECT_EQ(main->minimumSize(), QSize(860, 560));
    Sidebar* sidebar = main->view()->sidebar();
    EXPECT_EQ(sidebar->minimumWidth(), 200);
    EXPECT_EQ(sidebar->maximumWidth(), 300);
    // The first splitter section is the sidebar: it opens at 230, within its limits of 200 and
    // 300, and cannot be collapsed to nothing.
    EXPECT_EQ(main->view()->sizes().front(), 230);
    EXPECT_FALSE(main->view()->childrenCollapsible());
    EXPECT_FALSE(main->view()->toolbar()->isMovable());

    CardWindow* card = app.windows()->openCard(5);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Card"));
    EXPECT_EQ(card->size(), QSize(980, 760));
    EXPECT_EQ(card->minimumSize(), QSize(760, 560));

    SettingsWindow* settings = app.windows()->openSettings();
    // Measured on the central widget, so the height of the menu bar does not count.
    EXPECT_EQ(settings->centralWidget()->size(), QSize(600, 620));
    EXPECT_EQ(app.windows()->openSettings(), settings);
}

// The toolbar shows the top page's title, a set's or a card's name, as it is.
TEST_F(MainWindow, TheToolbarTitleShowsAPageTitleAsItIs) {
    LaunchOptions launch;
    // Starts on Sets with set 7 on its stack, so the named set below is pushed over another set
    // page.
    launch.route = LaunchRoute::set(7);
    RootView* main = context(launch).windows()->newWindow();
    const QString name = QStringLiteral("<b>Ember</b> Tide<img src=\"x.png\">");
    main->view()->stack()->push(SetRoute{8, name.toStdString()});
    EXPECT_EQ(main->view()->toolbarTitle(), name);
    const QLabel* title = labelWithText(*main->view()->toolbar(), name);
    ASSERT_NE(title, nullptr);
    // A `QLabel` left to detect the format by itself would take these tags for rich text and
    // swallow them, so equal text is not enough and the way it is shown is checked too.
    EXPECT_TRUE(showsLiterally(*title));
}

// Imitates a change of desktop theme: the application palette is replaced by a light one, then the
// window is told that the theme changed.
TEST_F(MainWindow, KeepsItsOwnPaletteAfterADesktopChange) {
    AppContext& app = context();
    RootView* main = app.windows()->newWindow();
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    // Checked before the theme event is sent, so the style's palette has to come back in answer to
    // the palette change alone.
    EXPECT_EQ(QApplication::palette(), MarrowbyStyle::palette());
    QEvent theme(QEvent::ThemeChange);
    QApplication::sendEvent(main, &theme);
    EXPECT_EQ(main->palette().color(QPalette::Window),
              MarrowbyStyle::palette().color(QPalette::Window));
}

// One launch route and the window it must lead to. The two paths are kept apart because a set
// opens on the Sets stack and a card on the Explore stack, and each case has to leave the other
// one empty.
struct RouteCase {
    const char* name;
    std::optional<LaunchRoute> route;
    AppTab tab;
    std::vector<NavRoute> explorePath;
    std::vector<NavRoute> setsPath;
    const char* query;
    const char* title;
};

class LaunchRoutes : public ShellFixture, public ::testing::WithParamInterface<RouteCase> {};

// The page is kept in three places, the window, its state and the sidebar, and all of them must
// agree from the start.
TEST_P(LaunchRoutes, ChooseTheStartingPageAndPath) {
    const RouteCase& c = GetParam();
    LaunchOptions launch;
    launch.route = c.route;
    RootView* main = context(launch).windows()->newWindow();
    EXPECT_EQ(main->tab(), c.tab);
    EXPECT_EQ(main->windowState()->tab(), c.tab);
    EXPECT_EQ(main->explorePath(), c.explorePath);
    EXPECT_EQ(main->setsPath(), c.setsPath);
    EXPECT_EQ(main->initialQuery().toStdString(), c.query);
    EXPECT_EQ(main->view()->toolbarTitle().toStdString(), c.title);
    EXPECT_EQ(main->view()->sidebar()->tab(), c.tab);
}

// The launch's window shows before its page: on the first frame the sidebar marks the route's
// page and nothing else stands; in the turn after it, the page and path are the same as above.
TEST_P(LaunchRoutes, AfterTheFirstFrameMakeTheSamePageAndPath) {
    const RouteCase& c = GetParam();
    LaunchOptions launch;
    launch.route = c.route;
    RootView* main = context(launch).windows()->newWindow(FirstPage::afterFirstFrame);
    // These checks run before the event loop does, so no frame has been drawn. `stack()` is null
    // at this stage, and code that can run this early has to allow for that.
    EXPECT_TRUE(main->isPagePending());
    EXPECT_EQ(main->view()->stack(), nullptr);
    EXPECT_EQ(main->view()->sidebar()->tab(), c.tab);
    EXPECT_EQ(main->view()->toolbarTitle(), QString());
    EXPECT_EQ(main->windowState()->tab(), c.tab);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->isPagePending(); }));
    // By the time the page exists the window must have been exposed, which shows that the page did
    // not come before the first frame.
    EXPECT_TRUE(main->windowHandle()->isExposed());
    ASSERT_NE(main->view()->stack(), nullptr);
    EXPECT_EQ(main->tab(), c.tab);
    EXPECT_EQ(main->explorePath(), c.explorePath);
    EXPECT_EQ(main->setsPath(), c.setsPath);
    // The visible stack holds the path of its own page: the Sets path on Sets, the Explore path on
    // Explore, and nothing on other pages.
    EXPECT_EQ(main->view()->stack()->path(), c.tab == AppTab::sets      ? c.setsPath
                                             : c.tab == AppTab::explore ? c.explorePath
                                                                        : std::vector<NavRoute>{});
    EXPECT_EQ(main->view()->toolbarTitle().toStdString(), c.title);
    EXPECT_EQ(main->view()->sidebar()->tab(), c.tab);
}

// A set route carries only an id, so its name and the title are empty, while card 7 gets "Card 7".
// A search adds no page to the path; it only fills the query.
INSTANTIATE_TEST_SUITE_P(
    Routes, LaunchRoutes,
    ::testing::Values(
        RouteCase{"none", std::nullopt, AppTab::explore, {}, {}, "", "Explore"},
        RouteCase{"set", LaunchRoute::set(7), AppTab::sets, {}, {SetRoute{7, ""}}, "", ""},
        RouteCase{"card", LaunchRoute::card(7), AppTab::explore, {CardRoute{7}}, {}, "", "Card 7"},
        RouteCase{
            "search", LaunchRoute::search("pika"), AppTab::explore, {}, {}, "pika", "Explore"},
        RouteCase{"settings",
                  LaunchRoute::tab(AppTab::settings),
                  AppTab::settings,
                  {},
                  {},
                  "",
                  "Settings"},
        RouteCase{
            "alerts", LaunchRoute::tab(AppTab::alerts), AppTab::alerts, {}, {}, "", "Alerts"}),
    [](const auto& info) { return std::string(info.param.name); });

// Choosing a page ends the wait and makes that page at once. When the first frame comes later, the
// work planned for it must not make a second page.
TEST_F(MainWindow, APageChosenBeforeTheFirstFrameIsTheOnlyOneMade) {
    RootView* main = context().windows()->newWindow(FirstPage::afterFirstFrame);
    main->setTab(AppTab::alerts);
    EXPECT_FALSE(main->isPagePending());
    NavStack* alerts = main->view()->stack();
    ASSERT_NE(alerts, nullptr);
    bool framed = false;
    // A second callback for the first frame tells the test when that moment has passed. The stack
    // pointer must then be the same as before it.
    afterFirstFrame(
        *main, [&] { framed = true; }, std::chrono::hours(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed; }));
    EXPECT_EQ(main->view()->stack(), alerts);
    EXPECT_EQ(main->tab(), AppTab::alerts);
    EXPECT_EQ(main->view()->toolbarTitle(), QStringLiteral("Alerts"));
}

// The guarded pointer turns null when the closed window is destroyed, and the event loop keeps
// running until then. Page making still pending for the window must not touch it in that time.
TEST_F(MainWindow, AWindowClosedBeforeItsFirstFrameNeverMakesItsPage) {
    AppContext& app = context();
    QPointer<RootView> main = app.windows()->newWindow(FirstPage::afterFirstFrame);
    main->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isNull(); }));
    EXPECT_TRUE(app.windows()->mainWindows().isEmpty());
}

TEST_F(MainWindow, SearchRouteStartsTheExploreField) {
    LaunchOptions launch;
    launch.route = LaunchRoute::search("pika");
    RootView* main = context(launch).windows()->newWindow();
    auto* explore = dynamic_cast<StubExplorePage*>(main->view()->stack()->root());
    ASSERT_NE(explore, nullptr);
    // The route test above reads only the window's stored query; here the text has to arrive in
    // the field itself.
    EXPECT_EQ(explore->field->text(), QStringLiteral("pika"));
}

// Pushes one page on each of three tabs and visits them again. Explore still has card 3 and Sets
// has set 9, but Collection comes back empty. The stack is fetched again after every switch,
// because `stack()` follows the tab.
TEST_F(MainWindow, KeepsExploreAndSetsPathsAcrossTabsButNotOthers) {
    RootView* main = context().windows()->newWindow();
    main->view()->stack()->push(CardRoute{3});
    main->setTab(AppTab::sets);
    main->view()->stack()->push(SetRoute{9, "Base"});
    main->setTab(AppTab::collection);
    main->view()->stack()->push(CardRoute{4});
    main->setTab(AppTab::explore);
    EXPECT_EQ(main->view()->stack()->path(), std::vector<NavRoute>{CardRoute{3}});
    main->setTab(AppTab::sets);
    EXPECT_EQ(main->view()->stack()->path(), std::vector<NavRoute>{(SetRoute{9, "Base"})});
    main->setTab(AppTab::collection);
    EXPECT_TRUE(main->view()->stack()->path().empty());
}

// Changes the page first through the window state and then through the window, and expects the
// other side to follow each time.
TEST_F(MainWindow, MirrorsThePageBothWaysOnlyOnChange) {
    RootView* main = context().windows()->newWindow();
    QSignalSpy stateTab(main->windowState(), &WindowState::tabChanged);
    main->windowState()->setTab(AppTab::watchlist);
    // Needed in this direction only: the window follows its state in a later turn, whereas the
    // state follows the window at once.
    QCoreApplication::processEvents();
    EXPECT_EQ(main->tab(), AppTab::watchlist);
    EXPECT_EQ(main->view()->sidebar()->tab(), AppTab::watchlist);
    main->setTab(AppTab::sets);
    EXPECT_EQ(main->windowState()->tab(), AppTab::sets);
    main->setTab(AppTab::sets);
    // Two signals for three calls after the first frame of setup: Watchlist and Sets count, the
    // repeated Sets does not, and mirroring a change back must not announce it again.
    EXPECT_EQ(stateTab.count(), 2);
}

// The window state has to name the card on top after each step, and none when Explore's root is
// showing.
TEST_F(MainWindow, CardPagesPublishAndWithdrawAcrossPushAndPop) {
    RootView* main = context().windows()->newWindow();
    WindowState* state = main->windowState();
    NavStack* stack = main->view()->stack();
    EXPECT_FALSE(state->card());
    stack->push(CardRoute{5});
    ASSERT_TRUE(state->card());
    EXPECT_EQ(state->card()->cardId, 5);
    stack->push(CardRoute{6});
    EXPECT_EQ(state->card()->cardId, 6);
    // The same card pushed again keeps its actions: the old page withdraws first.
    stack->push(CardRoute{6});
    ASSERT_TRUE(state->card());
    EXPECT_EQ(state->card()->cardId, 6);
    // The stack holds 5, 6, 6. The first pop uncovers the other page of card 6, the second
    // uncovers card 5.
    stack->pop();
    stack->pop();
    EXPECT_EQ(state->card()->cardId, 5);
    stack->pop();
    EXPECT_FALSE(state->card());
    EXPECT_FALSE(main->view()->backAction()->isEnabled());
}

// A card page on a hidden tab must not stay published, or the card items would act on something
// the user cannot see. Coming back to Explore restores its path and publishes card 5 again.
TEST_F(MainWindow, LeavingATabWithdrawsTheCardPage) {
    RootView* main = context().windows()->newWindow();
    main->view()->stack()->push(CardRoute{5});
    ASSERT_TRUE(main->windowState()->card());
    main->setTab(AppTab::alerts);
    EXPECT_FALSE(main->windowState()->card());
    main->setTab(AppTab::explore);
    ASSERT_TRUE(main->windowState()->card());
    EXPECT_EQ(main->windowState()->card()->cardId, 5);
}

// Goes back by the keyboard, Alt+Left, and checks that the title returns with the page.
TEST_F(MainWindow, BackPopsThePushedPage) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    main->view()->stack()->push(CardRoute{5});
    EXPECT_TRUE(main->view()->backAction()->isEnabled());
    EXPECT_EQ(main->view()->toolbarTitle(), QStringLiteral("Card 5"));
    QTest::keyClick(main, Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main->view()->stack()->path().empty());
    EXPECT_EQ(main->view()->toolbarTitle(), QStringLiteral("Explore"));
}

// A pushed page with one toolbar button of its own.
class PageWithItem final : public NavPage {
public:
    // The button begins as a child of the page, which is also where it must return when the page
    // is covered.
    PageWithItem() : button(new QToolButton(this)) {
        setWindowTitle(QStringLiteral("With item"));
        button->setText(QStringLiteral("Filter"));
    }
    [[nodiscard]] QList<QWidget*> toolbarItems() const override { return {button}; }
    // A guarded pointer, because the button moves between the page and the toolbar and may be
    // destroyed with either.
    QPointer<QToolButton> button;
};

TEST_F(MainWindow, TheToolbarShowsTheTopPagesTitleAndItems) {
    RootView* main = context().windows()->newWindow();
    NavStack* stack = main->view()->stack();
    QPointer<PageWithItem> page;
    // Replaces the maker of set pages, so pushing any set route makes this page and stores it in
    // `page`.
    stack->registerDestination(NavStack::SetDestination([&](const SetRoute&) {
        page = new PageWithItem;
        return page.data();
    }));
    stack->push(SetRoute{1, ""});
    ASSERT_TRUE(page);
    EXPECT_EQ(main->view()->toolbarTitle(), QStringLiteral("With item"));
    // While its page is on top the button lives inside the toolbar.
    EXPECT_TRUE(main->view()->toolbar()->isAncestorOf(page->button));
    EXPECT_TRUE(page->button->isVisible());
    stack->push(CardRoute{2});
    EXPECT_FALSE(page->button->isVisible());
    // Once covered, the button belongs to its page again. It then goes when the page does, and is
    // not left behind in the toolbar.
    EXPECT_EQ(page->button->parentWidget(), page.data());
    stack->pop();
    EXPECT_TRUE(page->button->isVisible());
    stack->pop();
    // A popped page goes by deferred deletion, so those events are flushed before the pointer is
    // expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    EXPECT_EQ(main->view()->toolbarTitle(), QStringLiteral("Explore"));
}

// The buttons follow the model, whatever changes it. Japan has neither button, so both must be
// unchecked, and a click on US has to work from that state.
TEST_F(MainWindow, MarketPickerFollowsTheModelIncludingJapan) {
    RootView* main = context().windows()->newWindow();
    QAbstractButton* us = main->view()->marketButton(Market::us);
    QAbstractButton* eu = main->view()->marketButton(Market::eu);
    EXPECT_EQ(us->text(), QStringLiteral("US"));
    model->setMarket(Market::eu);
    EXPECT_TRUE(eu->isChecked());
    EXPECT_FALSE(us->isChecked());
    model->setMarket(Market::jp);
    EXPECT_FALSE(us->isChecked());
    EXPECT_FALSE(eu->isChecked());
    us->click();
    EXPECT_EQ(model->market(), Market::us);
    EXPECT_TRUE(us->isChecked());
    // Clicking the button that is already checked must leave the market as it is.
    us->click();
    EXPECT_EQ(model->market(), Market::us);
    EXPECT_TRUE(us->toolTip().endsWith(QStringLiteral("(Ctrl+Alt+U, Ctrl+Alt+E)")));
    EXPECT_EQ(us->parentWidget()->accessibleName(), QStringLiteral("Market"));
}

// One wall in the model shows as one dialog per window. Rejecting any of them clears the wall in
// the model, and that in turn closes the others.
TEST_F(MainWindow, SignInWallShowsInEveryWindowAndClosingOneClearsAll) {
    AppContext& app = context();
    RootView* first = app.windows()->newWindow();
    RootView* second = app.windows()->newWindow();
    CardWindow* card = app.windows()->openCard(5);
    model->setLoginWall(LoginWall(LoginWall::Reason::account));
    const std::string firstWall = model->loginWall()->id;
    for (QDialog* dialog : {first->loginWall()->dialog(), second->loginWall()->dialog(),
                            card->loginWall()->dialog()}) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // A window-modal dialog blocks only its own window, which is why each window needs one.
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    }
    QDialog* kept = first->loginWall()->dialog();
    // A second wall has a new id but keeps the dialog that is already open; only the sheet inside
    // it changes.
    model->setLoginWall(LoginWall(LoginWall::Reason::account, "collection"));
    EXPECT_EQ(first->loginWall()->dialog(), kept);
    EXPECT_NE(model->loginWall()->id, firstWall);
    // A new wall gets a sheet of its own in the same dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto sheets = kept->findChildren<SignInSheet*>();
    // The replaced sheet has to be gone, not just hidden, so exactly one is found, and it carries
    // the new wall's kind.
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.front()->wall().kind, std::optional<std::string>("collection"));

    second->loginWall()->dialog()->reject();
    EXPECT_FALSE(model->loginWall());
    EXPECT_EQ(first->loginWall()->dialog(), nullptr);
    EXPECT_EQ(second->loginWall()->dialog(), nullptr);
    EXPECT_EQ(card->loginWall()->dialog(), nullptr);
}

// Each card is pushed over the one before it: the first after 2000 ms, the second at 5000 ms and
// the third at 8000 ms, counted from the start.
TEST_F(MainWindow, WalksTheCardsAfterTwoSecondsThenEveryThree) {
    LaunchOptions launch;
    launch.route = LaunchRoute::tab(AppTab::alerts);
    launch.walk = {11, 12, 13};
    RootView* main = context(launch).windows()->newWindow();
    // The walk overrides the Alerts route, as its cards are pushed on Explore.
    EXPECT_EQ(main->tab(), AppTab::explore);
    const auto path = [&] { return main->view()->stack()->path().size(); };
    delays.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(path(), 0u);
    delays.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(path(), 1u);
    delays.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(path(), 1u);
    delays.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(path(), 2u);
    delays.advance(std::chrono::milliseconds(3000));
    EXPECT_EQ(main->view()->stack()->path(),
              (std::vector<NavRoute>{CardRoute{11}, CardRoute{12}, CardRoute{13}}));
    // Time enough for three more steps, but the list is used up and the path stays at three.
    delays.advance(std::chrono::milliseconds(10000));
    EXPECT_EQ(path(), 3u);
    EXPECT_EQ(shell->autoBrowse().size(), 3u);
}

// The wall comes and goes between two steps, so none is showing when the next card would be due.
// The walk must still have ended, which a check made only at the time of a step would miss.
TEST_F(MainWindow, ASignInWallStopsTheWalkBeforeTheNextCard) {
    LaunchOptions launch;
    launch.walk = {11, 12, 13};
    RootView* main = context(launch).windows()->newWindow();
    delays.advance(std::chrono::milliseconds(2000));
    ASSERT_EQ(main->view()->stack()->path().size(), 1u);
    model->setLoginWall(LoginWall(LoginWall::Reason::account));
    model->setLoginWall(std::nullopt);
    // Longer than the two remaining steps would take, so a walk that was still alive would have
    // added both cards.
    delays.advance(std::chrono::milliseconds(9000));
    EXPECT_EQ(main->view()->stack()->path().size(), 1u);
}

TEST_F(MainWindow, WithoutAWalkNothingIsPushed) {
    RootView* main = context().windows()->newWindow();
    delays.advance(std::chrono::milliseconds(10000));
    EXPECT_TRUE(main->view()->stack()->path().empty());
    // Nothing is even scheduled when the launch has no walk.
    EXPECT_EQ(delays.pendingCount(), 0u);
}

// Card windows are looked up by id, so asking twice for card 5 gives one window.
TEST_F(MainWindow, OneCardWindowPerIdAndNoCardWithoutOne) {
    AppContext& app = context();
    CardWindow* five = app.windows()->openCard(5);
    EXPECT_EQ(app.windows()->openCard(5), five);
    CardWindow* six = app.windows()->openCard(6);
    EXPECT_NE(six, five);
    ASSERT_TRUE(five->windowState()->card());
    EXPECT_EQ(five->windowState()->card()->cardId, 5);

    CardWindow* none = app.windows()->openCard(std::nullopt);
    // Without an id there is nothing to look up, so each request makes another window, with a hint
    // in place of a card.
    EXPECT_NE(app.windows()->openCard(std::nullopt), none);
    auto* empty = none->findChild<EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->messageLabel()->text(),
              QStringLiteral("Open a card from a grid with Ctrl+Alt+O or its context menu."));
    EXPECT_FALSE(none->windowState()->card());

    five->close();
    // A closed window goes by deferred deletion, which is flushed before the lookup is expected to
    // find nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.windows()->cardWindow(5), nullptr);
    // Compared with null and not with `five`: that window is gone, and a new one could be given
    // the same address.
    EXPECT_NE(app.windows()->openCard(5), nullptr);
}

}  // namespace
}  // namespace marrowby::test
