// The menu bars: enablement per active window, page and market keys, card items, find, undo,
// sign-in and refresh.
#include "ShellFixture.h"

#include "MarrowbyCore/API/DemoCatalogue.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/DesktopRootView.h"
#include "MarrowbyFeatures/RootView/MarrowbyCommands.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/RootView/SettingsWindow.h"

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>

namespace marrowby::test {
namespace {

using Item = MarrowbyCommands::Item;
using Commands = ShellFixture;

// Items that act on a page or on the shown card. With the settings window active every one of them
// has to be off. The array takes its size from the list, so an item added here is picked up by the
// loop below.
constexpr std::array kWindowItems{Item::explore, Item::sets, Item::collection,  Item::watchlist,
                                  Item::alerts,  Item::find, Item::add,         Item::watch,
                                  Item::alert,   Item::buy,  Item::openInWindow};
// Items that stay on whichever window is active, the settings window included. `checkForUpdates`
// is in neither list because it depends on the fixture's `updater` flag and is checked by itself.
constexpr std::array kAlwaysItems{Item::signIn,    Item::usMarket,   Item::euMarket,
                                  Item::refresh,   Item::settings,   Item::quit,
                                  Item::newWindow, Item::closeWindow};

// Opens one window of each kind and compares the whole list of titles, so a missing, extra or
// reordered menu fails as well as a renamed one.
TEST_F(Commands, EveryWindowHasItsOwnMenuBar) {
    AppContext& app = context();
    RootView* main = app.windows()->newWindow();
    CardWindow* card = app.windows()->openCard(5);
    SettingsWindow* settings = app.windows()->openSettings();
    // The element type is spelled out because the three pointers have different types, and a bare
    // braced list could not be deduced.
    for (QMainWindow* window : std::initializer_list<QMainWindow*>{main, card, settings}) {
        QMenuBar* bar = window->menuBar();
        // A bar that is not native is drawn inside its own window instead of being handed to the
        // desktop's shared menu.
        EXPECT_FALSE(bar->isNativeMenuBar());
        QStringList titles;
        for (QAction* menu : bar->actions()) titles << menu->text();
        EXPECT_EQ(titles, (QStringList{"Tesmira", "File", "Edit", "View", "Cards"}));
    }
    // Two distinct actions for the same item: enabling or renaming one window's item leaves the
    // other window's alone.
    EXPECT_NE(main->commands()->action(Item::find), card->commands()->action(Item::find));
}

// A main window showing a card stays open behind the settings window, so the disabled items prove
// that the menu goes by its own window and does not borrow a card from another.
TEST_F(Commands, TheSettingsWindowTurnsOffPageFindAndCardItems) {
    AppContext& app = context();
    RootView* main = app.windows()->newWindow();
    main->view()->stack()->push(CardRoute{5});
    SettingsWindow* settings = app.windows()->openSettings();
    // Shortcuts are delivered to the active window only, so the test stops here if activation
    // fails instead of reporting misleading key results.
    ASSERT_TRUE(activate(settings));
    MarrowbyCommands* commands = settings->commands();
    for (Item item : kWindowItems) {
        EXPECT_FALSE(commands->action(item)->isEnabled()) << static_cast<int>(item);
    }
    for (Item item : kAlwaysItems) {
        EXPECT_TRUE(commands->action(item)->isEnabled()) << static_cast<int>(item);
    }
    EXPECT_FALSE(commands->action(Item::checkForUpdates)->isEnabled());
    QTest::keyClick(settings, Qt::Key_3, Qt::ControlModifier);
    // A page switch can arrive in a later turn of the event loop. Without this turn the next check
    // would pass even if the key had reached the main window.
    QCoreApplication::processEvents();
    EXPECT_EQ(main->tab(), AppTab::explore);
    // The market belongs to the model all windows share, so the same window that ignored the page
    // key still switches US to EU.
    QTest::keyClick(settings, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->market(), Market::eu);
}

// Each window keeps a page of its own. After each key both windows are checked: the pressed one
// has moved and the other stands where it was, first at Explore and later at Watchlist.
TEST_F(Commands, PageKeysSwitchOnlyTheActiveMainWindow) {
    AppContext& app = context();
    RootView* first = app.windows()->newWindow();
    RootView* second = app.windows()->newWindow();
    ASSERT_TRUE(activate(second));
    QTest::keyClick(second, Qt::Key_4, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(second->tab(), AppTab::watchlist);
    EXPECT_EQ(first->tab(), AppTab::explore);
    ASSERT_TRUE(activate(first));
    QTest::keyClick(first, Qt::Key_2, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->tab(), AppTab::sets);
    EXPECT_EQ(second->tab(), AppTab::watchlist);
}

// Walks one stack from Explore to card 5, to card 6, back to 5 and back to Explore, checking the
// items at each stop. The fixture counts calls per card id, so a key that reached the wrong page
// shows up under the wrong id.
TEST_F(Commands, CardItemsFollowTheShownCard) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    MarrowbyCommands* commands = main->commands();
    const auto enabled = [&](Item item) { return commands->action(item)->isEnabled(); };
    EXPECT_FALSE(enabled(Item::add));
    // Card 6 is marked before its page is pushed, so that page offers no purchase: Buy goes off
    // while Add stays on. Card 5 is not in the set and keeps both.
    calls.withoutBuy.insert(6);
    main->view()->stack()->push(CardRoute{5});
    EXPECT_TRUE(enabled(Item::add));
    EXPECT_TRUE(enabled(Item::buy));
    main->view()->stack()->push(CardRoute{6});
    EXPECT_TRUE(enabled(Item::add));
    EXPECT_FALSE(enabled(Item::buy));
    QTest::keyClick(main, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    // Qt does not fire the shortcut of a disabled action, so the key press must leave the count at
    // 0.
    EXPECT_EQ(calls.buy[6], 0);
    QTest::keyClick(main, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QTest::keyClick(main, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.add[6], 1);
    EXPECT_EQ(calls.alert[6], 1);
    // Card 5 still lies under card 6 on the stack; a covered page must not receive the key.
    EXPECT_EQ(calls.add[5], 0);

    // The text names what the next press will do, so it flips with the state: "Watch Price", then
    // "Stop Watching" after the key, then "Watch Price" again after the direct trigger.
    EXPECT_EQ(commands->action(Item::watch)->text(), QStringLiteral("Watch Price"));
    QTest::keyClick(main, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands->action(Item::watch)->text(), QStringLiteral("Stop Watching"));
    commands->action(Item::watch)->trigger();
    EXPECT_EQ(commands->action(Item::watch)->text(), QStringLiteral("Watch Price"));

    main->view()->stack()->pop();
    // Popping card 6 uncovers card 5, whose page offers its actions again, so Buy is back on and
    // the next press counts for 5.
    EXPECT_TRUE(enabled(Item::buy));
    QTest::keyClick(main, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.buy[5], 1);
    main->view()->stack()->pop();
    // Only Explore's root is left, no card is shown, and all five card items have to be off again.
    for (Item item : {Item::add, Item::watch, Item::alert, Item::buy, Item::openInWindow}) {
        EXPECT_FALSE(enabled(item));
    }
}

// The two windows get different numbers of presses, one for card 6 and two for card 5, so a key
// that went to the wrong window cannot produce the expected 2 and 1.
TEST_F(Commands, CardWindowsDriveTheirOwnCard) {
    AppContext& app = context();
    CardWindow* five = app.windows()->openCard(5);
    CardWindow* six = app.windows()->openCard(6);
    ASSERT_TRUE(activate(six));
    QTest::keyClick(six, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    ASSERT_TRUE(activate(five));
    QTest::keyClick(five, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QTest::keyClick(five, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.add[5], 2);
    EXPECT_EQ(calls.add[6], 1);
    // Open in a window brings the same window forward.
    QTest::keyClick(five, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    // Had the item opened a second window for the card, the lookup by id would no longer be
    // certain to give this pointer.
    EXPECT_EQ(app.windows()->cardWindow(5), five);
    // Page items change a card window's state and show nothing.
    QTest::keyClick(five, Qt::Key_2, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(five->windowState()->tab(), AppTab::sets);
    EXPECT_EQ(five->windowState()->card()->cardId, 5);
}

// Card 9 is only a page in the main window at first, so finding a card window for it afterwards
// shows that the item opened one.
TEST_F(Commands, OpenInWindowOpensTheShownCard) {
    AppContext& app = context();
    RootView* main = app.windows()->newWindow();
    ASSERT_TRUE(activate(main));
    main->view()->stack()->push(CardRoute{9});
    QTest::keyClick(main, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    CardWindow* nine = app.windows()->cardWindow(9);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->cardId(), 9);
}

// The model decides and the check marks follow it. The steps are US to US, which changes nothing,
// then US to EU, then Japan, which has no item among these two.
TEST_F(Commands, MarketItemsFollowTheModelAndIgnoreTheCheckedOne) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    QAction* us = main->commands()->action(Item::usMarket);
    QAction* eu = main->commands()->action(Item::euMarket);
    // Connected once the window stands, so it counts only the changes the keys below cause.
    QSignalSpy changes(model.get(), &AppModel::marketChanged);
    EXPECT_TRUE(us->isChecked());
    QTest::keyClick(main, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->market(), Market::us);
    EXPECT_TRUE(us->isChecked());
    // A shortcut on the item that is already checked must neither clear its mark nor announce a
    // change.
    EXPECT_EQ(changes.count(), 0);
    QTest::keyClick(main, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->market(), Market::eu);
    EXPECT_TRUE(eu->isChecked());
    EXPECT_FALSE(us->isChecked());
    model->setMarket(Market::jp);
    EXPECT_FALSE(us->isChecked());
    EXPECT_FALSE(eu->isChecked());
    // Setting the mark from code emits `toggled` but not `triggered`. The market has to stay at
    // Japan, so only a user's trigger may write to the model; otherwise refreshing the marks would
    // feed back into it.
    us->setChecked(true);
    EXPECT_EQ(model->market(), Market::jp);
}

// Find pressed on Sets only leaves a request in the window state. The page then switches to
// Explore, which serves the request after a wait of 150 ms and clears the flag.
TEST_F(Commands, FindFromAnotherPageIsServedWhenExploreAppears) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    main->setTab(AppTab::sets);
    QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->tab(), AppTab::explore);
    // The stack is fetched after the switch, because `stack()` gives the stack of the page now
    // shown.
    auto* explore = dynamic_cast<StubExplorePage*>(main->view()->stack()->root());
    ASSERT_NE(explore, nullptr);
    EXPECT_TRUE(main->windowState()->pendingSearchFocus());
    // The fixture's delays move only when told to, so the limit is pinned from both sides: nothing
    // at 149 ms, exactly one focus at 150 ms.
    delays.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(explore->focusCount, 0);
    delays.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(explore->focusCount, 1);
    EXPECT_FALSE(main->windowState()->pendingSearchFocus());
    EXPECT_TRUE(explore->field->hasFocus());
}

// With Explore already on screen the focus needs no delay, so `delays` is not advanced here. The
// pending flag stays set, since it is the delayed serving that clears it.
TEST_F(Commands, FindOnExploreFocusesAtOnceAndKeepsThePendingFlag) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    auto* explore = dynamic_cast<StubExplorePage*>(main->view()->stack()->root());
    ASSERT_NE(explore, nullptr);
    QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(explore->focusCount, 1);
    EXPECT_TRUE(main->windowState()->pendingSearchFocus());
    // The focused field does not take Ctrl+F from the menu.
    QTest::keyClick(explore->field, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // Two presses, two requests: the one sent to the text field reached the menu as well.
    EXPECT_EQ(main->windowState()->searchRequest(), 2);
}

// Starts with card 6 over card 5 over Explore. No turn of the event loop runs between the key and
// the checks, so emptying the stack and focusing the field must both happen within the key press.
TEST_F(Commands, FindOverPushedPagesReturnsToExploreAndFocusesAtOnce) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    NavStack* stack = main->view()->stack();
    stack->push(CardRoute{5});
    stack->push(CardRoute{6});
    // Connected after both pushes, so it counts only what unwinding the stack publishes. Popping
    // page by page would show card 5 on the way and raise the count.
    QSignalSpy cards(main->windowState(), &WindowState::cardChanged);
    QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(stack->path().empty());
    EXPECT_FALSE(main->view()->backAction()->isEnabled());
    auto* explore = dynamic_cast<StubExplorePage*>(stack->topPage());
    ASSERT_NE(explore, nullptr);
    EXPECT_EQ(explore->focusCount, 1);
    EXPECT_TRUE(explore->field->hasFocus());
    // Only the top card left the screen; the covered one never came back to publish.
    EXPECT_EQ(cards.count(), 1);
    EXPECT_FALSE(main->windowState()->card());
    // Back on screen with the request pending: it is served once more after the wait.
    delays.advance(std::chrono::milliseconds(150));
    EXPECT_EQ(explore->focusCount, 2);
    EXPECT_FALSE(main->windowState()->pendingSearchFocus());
}

// Each closure registers the other as its inverse while it runs, which is how an undo becomes
// something to redo. The value goes 0 to 1 by the first call, back to 0 by Ctrl+Z and to 1 again
// by Ctrl+Shift+Z.
TEST_F(Commands, UndoAndRedoUseTheWindowsManagerAndName) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    MarrowbyCommands* commands = main->commands();
    EXPECT_FALSE(commands->action(Item::undo)->isEnabled());
    int value = 0;
    // Declared empty first because the two closures refer to each other. `setZero` holds it by
    // reference and reads it only when run, by which time it has been assigned.
    std::function<void()> setOne;
    std::function<void()> setZero = [&] {
        value = 0;
        main->undoManager()->registerUndo(setOne);
    };
    setOne = [&] {
        value = 1;
        main->undoManager()->registerUndo(setZero);
    };
    setOne();
    // The name is set after the registration it describes, and the menu puts it behind "Undo".
    main->undoManager()->setActionName(QStringLiteral("Add Card"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(commands->action(Item::undo)->isEnabled());
    EXPECT_EQ(commands->action(Item::undo)->text(), QStringLiteral("Undo Add Card"));
    QTest::keyClick(main, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(commands->action(Item::redo)->isEnabled());
    QTest::keyClick(main, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(value, 1);
}

// Every holding removed, then the file exported before imported again: Undo of the removal would
// put the removed holdings back beside the imported ones. After the import it is gone, in every
// window, and so is the removal toast's Undo.
TEST_F(Commands, AnImportLeavesNoUndoOfWhatCameBefore) {
    // The model is replaced before `context()` is called, so the windows opened below work on this
    // one and its demo catalogue.
    model.reset();
    makeModel(std::make_shared<DemoCatalogue>(std::string(DemoAPI::placeholderBaseURL), clock));
    RootView* main = context().windows()->newWindow();
    CardWindow* cardWindow = shell->windows()->openCard(124);
    ASSERT_TRUE(activate(main));
    CardSummary emberwing = card(124, "Emberwing");
    CollectionItem held = holding("h1", 124, 2);
    // No undo manager is passed, so this holding leaves nothing to undo. The next one goes through
    // the card window's manager, which gives that second window an undo of its own for the import
    // to clear.
    model->add(held, emberwing, nullptr, false);
    model->add(holding("h2", 124, 1), emberwing, cardWindow->undoManager(), true);
    ASSERT_EQ(model->items().size(), 2u);
    // Taken while both holdings are still there; exported after the removal, the file would hold
    // nothing to import.
    const std::string exported = model->exportCSV();
    model->removeAll(model->items(), main->undoManager(), true);
    QCoreApplication::processEvents();
    // Proves that there is an undo before the import. Without this, finding the item disabled
    // later would say nothing about the import.
    ASSERT_TRUE(main->commands()->action(Item::undo)->isEnabled());
    ASSERT_EQ(main->commands()->action(Item::undo)->text(),
              QStringLiteral("Undo Remove from Collection"));

    // Gives each imported row a fixed, distinct id ending in 0, 1 and so on. One digit completes
    // the last group of twelve, so the pattern holds for ten rows.
    std::int64_t next = 0;
    auto done = model->importCSV(CollectionCSV::importHoldings(exported, Date{}, [&] {
        return "00000000-0000-4000-8000-00000000000" + std::to_string(next++);
    }));
    // The import finishes asynchronously: the future has to be complete before its result or the
    // holdings are read.
    ASSERT_TRUE(waitFor(done));
    ASSERT_TRUE(done.result().ok());
    ASSERT_EQ(model->items().size(), 2u);
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->commands()->action(Item::undo)->isEnabled());
    EXPECT_FALSE(cardWindow->undoManager()->canUndo());
    for (const auto& toast : model->toasts()->items()) EXPECT_FALSE(toast.hasUndo);
    QTest::keyClick(main, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // The key must do nothing at all. An undo of the removal would put two holdings beside the two
    // imported ones and make four.
    EXPECT_EQ(model->items().size(), 2u);
    EXPECT_TRUE(waitIdle(*model));
}

// Triggers Refresh twice without waiting. Each run makes three calls, so six are expected.
TEST_F(Commands, RefreshRunsSyncThenValuationThenServerState) {
    RootView* main = context().windows()->newWindow();
    // Work begun at start-up has to end before recording starts, or its calls would be counted
    // too.
    ASSERT_TRUE(waitIdle(*model));
    std::vector<std::string> recorded;
    AppModelTestPeer::recordCalls(*model, recorded);
    main->commands()->action(Item::refresh)->trigger();
    main->commands()->action(Item::refresh)->trigger();
    EXPECT_TRUE(main->commands()->action(Item::refresh)->isEnabled());
    ASSERT_TRUE(waitIdle(*model));
    std::vector<std::string> chain;
    for (const auto& call : recorded) {
        // Calls other than the three steps are dropped, so the count does not depend on what else
        // the model does.
        if (call == "syncNow" || call == "refreshValuation" || call == "refreshServerState") {
            chain.push_back(call);
        }
    }
    ASSERT_EQ(chain.size(), 6u);
    EXPECT_EQ(chain.front(), "syncNow");
    EXPECT_EQ(std::count(chain.begin(), chain.end(), "refreshServerState"), 2);
    // Compares the first of each kind, leaving open how the two runs interleave. If no valuation
    // was recorded the search gives `end()`, which lies after the server call, and the check
    // fails.
    const auto valuation = std::find(chain.begin(), chain.end(), "refreshValuation");
    const auto server = std::find(chain.begin(), chain.end(), "refreshServerState");
    EXPECT_LT(valuation, server);
}

TEST_F(Commands, SignInWithoutAnAccountModelDoesNothing) {
    RootView* main = context().windows()->newWindow();
    QAction* signIn = main->commands()->action(Item::signIn);
    EXPECT_EQ(signIn->text(), QStringLiteral("Sign In…"));
    signIn->trigger();
    // Waiting for the model to go idle lets anything the trigger might have started finish before
    // the text is compared.
    EXPECT_TRUE(waitIdle(*model));
    EXPECT_EQ(signIn->text(), QStringLiteral("Sign In…"));
}

// Asks for settings by key and then by menu item. The same pointer both times means the open
// window is reused.
TEST_F(Commands, SettingsKeyOpensOneSettingsWindow) {
    AppContext& app = context();
    RootView* main = app.windows()->newWindow();
    ASSERT_TRUE(activate(main));
    EXPECT_EQ(app.windows()->settingsWindow(), nullptr);
    QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
    SettingsWindow* settings = app.windows()->settingsWindow();
    ASSERT_NE(settings, nullptr);
    // Brings the main window back in front, so that the second request comes from it and not from
    // the settings window.
    ASSERT_TRUE(activate(main));
    main->commands()->action(Item::settings)->trigger();
    EXPECT_EQ(app.windows()->settingsWindow(), settings);
}

TEST_F(Commands, CheckForUpdatesFollowsTheUpdater) {
    // Raised before the window is made; left alone, as in the settings window test, the item is
    // disabled.
    updater = true;
    RootView* main = context().windows()->newWindow();
    EXPECT_TRUE(main->commands()->action(Item::checkForUpdates)->isEnabled());
    main->commands()->action(Item::checkForUpdates)->trigger();
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(Commands, ShortcutsComeFromTheKeyTable) {
    RootView* main = context().windows()->newWindow();
    const std::array expected{std::pair{Item::explore, ShellKey::explore},
                              std::pair{Item::alerts, ShellKey::alerts},
                              std::pair{Item::find, ShellKey::find},
                              std::pair{Item::usMarket, ShellKey::usMarket},
                              std::pair{Item::buy, ShellKey::buy},
                              std::pair{Item::refresh, ShellKey::refresh},
                              std::pair{Item::settings, ShellKey::settings},
                              std::pair{Item::redo, ShellKey::redo}};
    for (const auto& [item, key] : expected) {
        EXPECT_EQ(main->commands()->action(item)->shortcut(), shellKey(key));
        // Window scope lets every window's menu bar carry the same keys without Qt finding them
        // ambiguous.
        EXPECT_EQ(main->commands()->action(item)->shortcutContext(), Qt::WindowShortcut);
    }
    EXPECT_TRUE(main->commands()->action(Item::signIn)->shortcut().isEmpty());
}

}  // namespace
}  // namespace marrowby::test

namespace marrowby::test {
namespace {

// The Edit menu's delete item has no target of its own: when the menu opens it looks at the
// focused widget, and it is enabled only if that widget carries a delete action.
TEST_F(Commands, EditDeleteRunsTheFocusedViewsDeleteOnly) {
    RootView* main = context().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    QMenu* edit = nullptr;
    for (QAction* menu : main->menuBar()->actions())
        if (menu->text() == QStringLiteral("Edit")) edit = menu->menu();
    ASSERT_NE(edit, nullptr);
    QAction* menuDelete = main->commands()->action(Item::deleteSelection);
    // With no shortcut the menu item cannot take the Delete key away from the focused widget.
    EXPECT_TRUE(menuDelete->shortcut().isEmpty());

    auto* list = new QWidget(main->view()->stack()->root());
    list->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QWidget(main->view()->stack()->root());
    other->setFocusPolicy(Qt::StrongFocus);
    auto* remove = new QAction(list);
    // The menu item knows the action by this object name, so a view has to use the same constant
    // to be found.
    remove->setObjectName(QLatin1String(MarrowbyCommands::deleteActionName));
    list->addAction(remove);
    QSignalSpy removed(remove, &QAction::triggered);
    list->show();
    other->show();

    other->setFocus();
    // Emits the signal by hand, so the item looks at the focus again without a popup on screen. It
    // has to be repeated after each change of focus.
    QMetaObject::invokeMethod(edit, "aboutToShow");
    EXPECT_FALSE(menuDelete->isEnabled());
    list->setFocus();
    QMetaObject::invokeMethod(edit, "aboutToShow");
    EXPECT_TRUE(menuDelete->isEnabled());
    menuDelete->trigger();
    // Triggering the menu item runs the list's own action, exactly once.
    EXPECT_EQ(removed.count(), 1);
}

}  // namespace
}  // namespace marrowby::test
