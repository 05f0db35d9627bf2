// What a main window draws: the sidebar and the detail column in a splitter, the page's stack
// on the night background with the toasts over it, and the window toolbar (Back, the title,
// the page's items, the market picker and the account button).
#pragma once

#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <QSplitter>

#include <vector>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QToolBar;

namespace marrowby {

class NightBackground;
class Sidebar;
class ToastOverlay;

class DesktopRootView final : public QSplitter {
    Q_OBJECT
public:
    DesktopRootView(const PageEnv& env, QWidget* parent = nullptr);

    // Destroys the shown stack and builds the tab's, pushing `path` without animation.
    void showTab(AppTab tab, const QString& query, const std::vector<NavRoute>& path);

    [[nodiscard]] Sidebar* sidebar() const { return m_sidebar; }
    [[nodiscard]] NavStack* stack() const { return m_stack; }
    [[nodiscard]] QToolBar* toolbar() const { return m_toolbar; }
    [[nodiscard]] QAction* backAction() const { return m_back; }
    [[nodiscard]] QAbstractButton* marketButton(Market market) const;
    [[nodiscard]] QString toolbarTitle() const;
    [[nodiscard]] ToastOverlay* toasts() const { return m_toasts; }

    static constexpr int sidebarMinimum = 200;
    static constexpr int sidebarInitial = 230;
    static constexpr int sidebarMaximum = 300;

signals:
    // The shown stack's path changed (a push or a pop inside it).
    void pathChanged(AppTab tab, const std::vector<NavRoute>& path);

private:
    void buildToolbar();
    void followTop();
    void followMarket();

    PageEnv m_env;
    Sidebar* m_sidebar;
    NightBackground* m_detail;
    NavStack* m_stack = nullptr;
    AppTab m_tab = AppTab::explore;
    ToastOverlay* m_toasts = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_items = nullptr;
    QList<std::pair<QPointer<QWidget>, QPointer<NavPage>>> m_shownItems;
    QButtonGroup* m_picker = nullptr;
};

}  // namespace marrowby
