/*
 * Builds a window around a single card id: a navigation stack with the card's page, or an empty
 * state when no id is given. The window state and undo manager are made first because the page
 * environment and the menu commands both receive them. Stack and toasts share the background as
 * parent, so the toasts can float over the page.
 */
#include "MarrowbyFeatures/RootView/CardWindow.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/Browse/Routes.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/LoginWallSheet.h"
#include "MarrowbyFeatures/RootView/MarrowbyCommands.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/NightBackground.h"

#include <QVBoxLayout>

namespace marrowby {

CardWindow::CardWindow(AppContext& context, std::optional<std::int64_t> cardId, QWidget* parent)
    : QMainWindow(parent), m_cardId(cardId) {
    // Closing deletes the window, so it must live on the heap, and holders of a pointer must
    // expect it to go.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Card"));
    resize(defaultSize);
    setMinimumSize(smallestSize);
    // A card window never mirrors its page: the View items change the state and show nothing.
    m_state = new WindowState(AppTab::explore, this);
    m_undo = new UndoManager(this);
    auto* background = new NightBackground(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    if (cardId) {
        const PageEnv env{&context, m_state, m_undo};
        m_stack = new NavStack(context.pages().card(env, CardRoute{*cardId}), background);
        registerRouteDestinations(*m_stack, env);
        layout->addWidget(m_stack);
    } else {
        // m_stack stays null on this path, so users of stack() must check it before use.
        layout->addWidget(
            new EmptyState(QStringLiteral("No card"),
                           QStringLiteral("Open a card from a grid with %1 or its context menu.")
                               .arg(shellKeyText(ShellKey::openInWindow)),
                           QStringLiteral("rectangle.portrait"), background));
    }
    setCentralWidget(background);
    auto* toasts = new ToastOverlay(context.model()->toasts(), background);
    toasts->raise();
    m_commands = new MarrowbyCommands(context, this, m_state, m_undo);
    m_wall = new LoginWallSheet(*context.model(), this);
}

}  // namespace marrowby
