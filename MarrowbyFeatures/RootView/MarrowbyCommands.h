// A window's menu bar: the application, File, Edit, View and Cards menus with their keys. Every
// main, card and settings window has its own; the items that concern a window act on that
// window's state, and the window's keys fire only while it is active.
#pragma once

#include "MarrowbyFeatures/RootView/ShellKeys.h"

#include <QObject>

#include <array>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenuBar;

namespace marrowby {

class AppContext;
class UndoManager;
class WindowState;

class MarrowbyCommands final : public QObject {
    Q_OBJECT
public:
    // Installs the menu bar on `window`. `state` and `undo` are null in the settings window.
    MarrowbyCommands(AppContext& context, QMainWindow* window, WindowState* state,
                     UndoManager* undo);

    enum class Item {
        checkForUpdates,
        signIn,
        settings,
        quit,
        newWindow,
        closeWindow,
        undo,
        redo,
        explore,
        sets,
        collection,
        watchlist,
        alerts,
        find,
        usMarket,
        euMarket,
        add,
        watch,
        alert,
        buy,
        openInWindow,
        refresh,
        deleteSelection,
    };
    static constexpr std::size_t itemCount = 23;

    [[nodiscard]] QAction* action(Item item) const {
        return m_actions[static_cast<std::size_t>(item)];
    }
    [[nodiscard]] QMenuBar* menuBar() const { return m_bar; }

    // Recomputes every title, checked and enabled state from the current inputs.
    void refresh();

    // A view that deletes its selection names its action so; the Edit menu's Delete runs the
    // one nearest the focus in this window.
    static constexpr const char* deleteActionName = "tesmira-delete";

private:
    [[nodiscard]] QAction* focusedDeleteAction() const;
    QAction* make(Item item, const QString& title, std::optional<ShellKey> key);
    void chooseMarket(bool us);
    void runCard(Item item);

    AppContext& m_context;
    QMainWindow* m_window;
    WindowState* m_state;
    UndoManager* m_undo;
    QMenuBar* m_bar;
    QActionGroup* m_markets;
    std::array<QAction*, itemCount> m_actions{};
};

}  // namespace marrowby
