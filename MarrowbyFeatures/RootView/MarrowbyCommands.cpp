/*
 * Builds a window's menus and keeps their actions current. The constructor creates each action
 * through make, connects what it does, then subscribes refresh to the signals of the account,
 * market, updater, undo stack and window state. Data flows one way: a triggered action changes the
 * model, the state or a window, and the resulting signal brings refresh back to recompute titles,
 * ticks and enabled states. The state and undo pointers may be null, so code that uses them checks
 * first.
 */
#include "MarrowbyFeatures/RootView/MarrowbyCommands.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/ShellActions.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyFeatures/RootView/WindowState.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace marrowby {

namespace {

using Item = MarrowbyCommands::Item;

// Pairs each View item with its tab, in menu order. Building the menu, connecting the items and
// enabling them all loop over this table, so a page added here gets all three. Settings is absent
// because it has an item in the application menu.
constexpr std::array kPages{
    std::pair{Item::explore, AppTab::explore}, std::pair{Item::sets, AppTab::sets},
    std::pair{Item::collection, AppTab::collection}, std::pair{Item::watchlist, AppTab::watchlist},
    std::pair{Item::alerts, AppTab::alerts}};

// The items that act on the card shown in the window. refresh disables them together when there is
// none, and runCard needs a case for each.
constexpr std::array kCardItems{Item::add, Item::watch, Item::alert, Item::buy, Item::openInWindow};

QString pageTitle(AppTab tab) {
    const std::string_view text = title(tab);
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MarrowbyCommands::MarrowbyCommands(AppContext& context, QMainWindow* window, WindowState* state,
                                   UndoManager* undo)
    : QObject(window), m_context(context), m_window(window), m_state(state), m_undo(undo) {
    // No global menu bar on Linux: each window carries its own.
    m_bar = new QMenuBar(window);
    m_bar->setNativeMenuBar(false);
    window->setMenuBar(m_bar);
    AppModel& model = *context.model();

    QMenu* app = m_bar->addMenu(QStringLiteral("Tesmira"));
    app->addAction(make(Item::checkForUpdates, QStringLiteral("Check for Updates…"), {}));
    app->addAction(make(Item::signIn, QStringLiteral("Sign In…"), {}));
    app->addSeparator();
    app->addAction(make(Item::settings, QStringLiteral("Settings…"), ShellKey::settings));
    app->addSeparator();
    app->addAction(make(Item::quit, QStringLiteral("Quit Tesmira"), ShellKey::quit));
    // Qt's default role guesses from an action's text and may move it to another menu on macOS.
    // NoRole keeps both items where they were added.
    action(Item::settings)->setMenuRole(QAction::NoRole);
    action(Item::quit)->setMenuRole(QAction::NoRole);

    QMenu* file = m_bar->addMenu(QStringLiteral("File"));
    file->addAction(make(Item::newWindow, QStringLiteral("New Window"), ShellKey::newWindow));
    file->addAction(make(Item::closeWindow, QStringLiteral("Close Window"), ShellKey::closeWindow));

    QMenu* edit = m_bar->addMenu(QStringLiteral("Edit"));
    edit->addAction(make(Item::undo, QStringLiteral("Undo"), ShellKey::undo));
    edit->addAction(make(Item::redo, QStringLiteral("Redo"), ShellKey::redo));
    edit->addSeparator();
    // No key of its own: the focused view's action holds Delete, and two would be ambiguous.
    edit->addAction(make(Item::deleteSelection, QStringLiteral("Delete"), {}));
    // Focus moves without any signal that refresh listens to, so this item's enabled state is
    // worked out each time the menu is about to open.
    connect(edit, &QMenu::aboutToShow, this, [this] {
        action(Item::deleteSelection)->setEnabled(focusedDeleteAction() != nullptr);
    });

    QMenu* view = m_bar->addMenu(QStringLiteral("View"));
    for (const auto& [item, tab] : kPages) {
        // The cast relies on ShellKey giving each of these tabs' keys the same number as the tab
        // has in AppTab. Reordering either enum alone would attach the wrong keys.
        view->addAction(make(item, pageTitle(tab), ShellKey(static_cast<int>(tab))));
    }
    view->addSeparator();

    QMenu* cards = m_bar->addMenu(QStringLiteral("Cards"));
    cards->addAction(make(Item::find, QStringLiteral("Find a Card…"), ShellKey::find));
    cards->addSeparator();
    m_markets = new QActionGroup(this);
    m_markets->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (auto [item, title, key] :
         {std::tuple{Item::usMarket, QStringLiteral("US Market"), ShellKey::usMarket},
          std::tuple{Item::euMarket, QStringLiteral("EU Market"), ShellKey::euMarket}}) {
        QAction* market = make(item, title, key);
        market->setCheckable(true);
        m_markets->addAction(market);
        cards->addAction(market);
    }
    cards->addSeparator();
    cards->addAction(make(Item::add, QStringLiteral("Add to Collection…"), ShellKey::add));
    cards->addAction(make(Item::watch, QStringLiteral("Watch Price"), ShellKey::watch));
    cards->addAction(make(Item::alert, QStringLiteral("Price Alert…"), ShellKey::alert));
    cards->addAction(make(Item::buy, QStringLiteral("Buy…"), ShellKey::buy));
    cards->addAction(make(Item::openInWindow, QStringLiteral("Open Card in New Window"),
                          ShellKey::openInWindow));
    cards->addSeparator();
    cards->addAction(make(Item::refresh, QStringLiteral("Refresh Prices"), ShellKey::refresh));

    // Actions re-read what they need when they run.
    connect(action(Item::signIn), &QAction::triggered, this, [this] {
        AppModel& m = *m_context.model();
        // One item serves both directions. The choice comes from the account's state at the moment
        // of the click, not from the item's text.
        if (isSignedIn(m)) {
            startSignOut(m);
        } else {
            startSignIn(m);
        }
    });
    connect(action(Item::checkForUpdates), &QAction::triggered, this,
            [this] { m_context.checkForUpdates(); });
    connect(action(Item::settings), &QAction::triggered, this,
            [this] { m_context.windows()->openSettings(); });
    // Queued, so the quit runs from the event loop after the menu or key event that triggered it
    // has finished.
    connect(action(Item::quit), &QAction::triggered, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    connect(action(Item::newWindow), &QAction::triggered, this,
            [this] { m_context.windows()->newWindow(); });
    connect(action(Item::closeWindow), &QAction::triggered, m_window, &QWidget::close);
    connect(action(Item::undo), &QAction::triggered, this, [this] {
        // Checked again here, since the pointer is null in a window without undo and the enabled
        // state is only as fresh as the last refresh.
        if (m_undo && m_undo->canUndo()) m_undo->undo();
    });
    connect(action(Item::redo), &QAction::triggered, this, [this] {
        if (m_undo && m_undo->canRedo()) m_undo->redo();
    });
    connect(action(Item::deleteSelection), &QAction::triggered, this, [this] {
        // Looked up anew, because the focus may have moved since the menu was opened. With no
        // match nothing happens.
        if (QAction* remove = focusedDeleteAction()) remove->trigger();
    });
    for (const auto& [item, tab] : kPages) {
        // The init-capture copies the tab: before C++20 a lambda cannot capture a structured
        // binding by its name.
        connect(action(item), &QAction::triggered, this, [this, tab = tab] {
            if (m_state) m_state->setTab(tab);
        });
    }
    connect(action(Item::find), &QAction::triggered, this, [this] {
        if (m_state) m_state->requestSearchFocus();
    });
    // setChecked never triggers, so only a user's choice reaches the model.
    connect(action(Item::usMarket), &QAction::triggered, this, [this](bool checked) {
        if (checked) chooseMarket(true);
    });
    connect(action(Item::euMarket), &QAction::triggered, this, [this](bool checked) {
        if (checked) chooseMarket(false);
    });
    for (Item item : kCardItems) {
        connect(action(item), &QAction::triggered, this, [this, item] { runCard(item); });
    }
    connect(action(Item::refresh), &QAction::triggered, this,
            [this] { refreshPrices(*m_context.model()); });

    // Each changing input that refresh reads has its signal connected here. A new input needs a
    // connection too, or the menu would go stale until some other change.
    if (m_state) connect(m_state, &WindowState::cardChanged, this, &MarrowbyCommands::refresh);
    if (m_undo) {
        connect(m_undo, &UndoManager::changed, this, &MarrowbyCommands::refresh);
        // An Undo recorded before an import would re-apply a change the import stands on.
        connect(&model, &AppModel::importCommitted, m_undo, &UndoManager::removeAllActions);
    }
    connect(&model, &AppModel::marketChanged, this, &MarrowbyCommands::refresh);
    connect(&context, &AppContext::updaterAvailableChanged, this, &MarrowbyCommands::refresh);
    onSignedInChanged(model, this, [this] { refresh(); });
    // The first run sets the starting state, after all actions exist; make leaves them enabled
    // with their default titles.
    refresh();
}

// Creates an action, with a window-wide shortcut if a key is given, and files it under its item.
// action(item) returns null until this has run, so items must be made before they are connected or
// refreshed.
QAction* MarrowbyCommands::make(Item item, const QString& title, std::optional<ShellKey> key) {
    auto* created = new QAction(title, this);
    if (key) {
        created->setShortcut(shellKey(*key));
        created->setShortcutContext(Qt::WindowShortcut);
    }
    // On the window too, so its keys work while the menus are closed.
    m_window->addAction(created);
    // The enum value is the array index. The last item, deleteSelection, is 22, which fits an
    // itemCount of 23; a new item needs the count raised with it.
    m_actions[static_cast<std::size_t>(item)] = created;
    return created;
}

// Climbs from the focused widget through its parents and returns the first enabled action with the
// agreed name. A disabled one is passed over, so an outer view's action can still answer. The
// window itself is not searched, and focus in another window gives null.
QAction* MarrowbyCommands::focusedDeleteAction() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != m_window) return nullptr;
    for (QWidget* widget = focus; widget && widget != m_window; widget = widget->parentWidget()) {
        for (QAction* candidate : widget->actions())
            if (candidate->objectName() == QLatin1String(deleteActionName) &&
                candidate->isEnabled())
                return candidate;
    }
    return nullptr;
}

// Safe to call at any time after construction, as it derives everything from current values and
// keeps nothing between calls.
void MarrowbyCommands::refresh() {
    AppModel& model = *m_context.model();
    action(Item::checkForUpdates)->setEnabled(m_context.updaterAvailable());
    action(Item::signIn)
        ->setText(isSignedIn(model) ? QStringLiteral("Sign Out") : QStringLiteral("Sign In…"));

    action(Item::undo)->setEnabled(m_undo && m_undo->canUndo());
    action(Item::redo)->setEnabled(m_undo && m_undo->canRedo());
    const QString undoName = m_undo ? m_undo->undoActionName() : QString();
    const QString redoName = m_undo ? m_undo->redoActionName() : QString();
    // With an action name of "Add Card" the item reads "Undo Add Card"; without a name it is plain
    // "Undo". Redo works the same way.
    action(Item::undo)
        ->setText(undoName.isEmpty() ? QStringLiteral("Undo")
                                     : QStringLiteral("Undo %1").arg(undoName));
    action(Item::redo)
        ->setText(redoName.isEmpty() ? QStringLiteral("Redo")
                                     : QStringLiteral("Redo %1").arg(redoName));

    const bool hasState = m_state != nullptr;
    for (const auto& [item, tab] : kPages) action(item)->setEnabled(hasState);
    action(Item::find)->setEnabled(hasState);

    const Market market = model.market();
    if (market == Market::us || market == Market::eu) {
        // Checking one item is enough, since the exclusive group unchecks the other.
        action(market == Market::us ? Item::usMarket : Item::euMarket)->setChecked(true);
    } else {
        // jp has no item: neither is checked.
        m_markets->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        action(Item::usMarket)->setChecked(false);
        action(Item::euMarket)->setChecked(false);
        m_markets->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }

    // Null both in a window without state and when no card is shown, so the lines below need a
    // single test.
    const CardActions* card = m_state && m_state->card() ? &*m_state->card() : nullptr;
    for (Item item : kCardItems) action(item)->setEnabled(card != nullptr);
    // Has to follow the loop, which enables all card items alike: a card without a buy action
    // turns this one off again.
    action(Item::buy)->setEnabled(card && card->buy);
    action(Item::watch)
        ->setText(card && card->watching ? QStringLiteral("Stop Watching")
                                         : QStringLiteral("Watch Price"));
}

// Only sets the model. The tick is corrected by refresh when the model reports the change.
void MarrowbyCommands::chooseMarket(bool us) {
    m_context.model()->setMarket(us ? Market::us : Market::eu);
}

void MarrowbyCommands::runCard(Item item) {
    // Covers a trigger that arrives when no card is published.
    if (!m_state || !m_state->card()) return;
    // A copy: the action may publish new actions while it runs.
    const CardActions card = *m_state->card();
    // A card may leave an action unset, and choosing that item then does nothing. Opening in a
    // window needs just the card's ID, so it goes to the window manager instead of a card action.
    switch (item) {
        case Item::add:
            if (card.add) card.add();
            break;
        case Item::watch:
            if (card.toggleWatch) card.toggleWatch();
            break;
        case Item::alert:
            if (card.alert) card.alert();
            break;
        case Item::buy:
            if (card.buy) card.buy();
            break;
        case Item::openInWindow:
            m_context.windows()->openCard(card.cardId);
            break;
        default:
            break;
    }
}

}  // namespace marrowby
