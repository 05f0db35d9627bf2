// A main window: its selected page and the kept Explore and Sets paths, the launch route, the
// sign-in sheet, the card walk, its window state, undo manager and menu bar.
#pragma once

#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/AppModel/Scheduler.h"
#include "MarrowbyFeatures/RootView/NavStack.h"

#include <QMainWindow>

#include <cstdint>
#include <optional>
#include <vector>

namespace marrowby {

class AppContext;
class DesktopRootView;
class LoginWallSheet;
class MarrowbyCommands;
class UndoManager;
class WindowState;

// When a main window makes its page: with the window, or in the turn after the window's first
// frame, so that the window itself shows that much sooner.
enum class FirstPage { withWindow, afterFirstFrame };

class RootView final : public QMainWindow {
    Q_OBJECT
public:
    RootView(AppContext& context, std::optional<LaunchRoute> route,
             FirstPage firstPage = FirstPage::withWindow, QWidget* parent = nullptr);
    ~RootView() override;

    [[nodiscard]] AppTab tab() const { return m_tab; }
    // The page waits for the window's first frame.
    [[nodiscard]] bool isPagePending() const { return m_pagePending; }
    // Shows the page and mirrors it into the window state when the two differ.
    void setTab(AppTab tab);
    [[nodiscard]] const std::vector<NavRoute>& explorePath() const { return m_explorePath; }
    [[nodiscard]] const std::vector<NavRoute>& setsPath() const { return m_setsPath; }
    [[nodiscard]] const QString& initialQuery() const { return m_initialQuery; }

    [[nodiscard]] WindowState* windowState() const { return m_state; }
    [[nodiscard]] UndoManager* undoManager() const { return m_undo; }
    [[nodiscard]] DesktopRootView* view() const { return m_view; }
    [[nodiscard]] MarrowbyCommands* commands() const { return m_commands; }
    [[nodiscard]] LoginWallSheet* loginWall() const { return m_wall; }

    static constexpr QSize defaultSize{1280, 820};
    static constexpr QSize smallestSize{860, 560};
    static constexpr std::chrono::milliseconds walkStart{2000};
    static constexpr std::chrono::milliseconds walkStep{3000};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void returnToSearch();
    void startWalk();
    void walkTo(std::vector<std::int64_t> ids, std::size_t next);
    void pushCard(std::int64_t cardId);
    [[nodiscard]] std::vector<NavRoute> keptPath(AppTab tab) const;

    AppContext& m_context;
    AppTab m_tab = AppTab::explore;
    std::vector<NavRoute> m_explorePath;
    std::vector<NavRoute> m_setsPath;
    QString m_initialQuery;
    WindowState* m_state;
    UndoManager* m_undo;
    DesktopRootView* m_view;
    MarrowbyCommands* m_commands;
    LoginWallSheet* m_wall;
    bool m_pagePending = false;
    bool m_walkStarted = false;
    Scheduler::Handle m_walkTimer = 0;
};

}  // namespace marrowby
