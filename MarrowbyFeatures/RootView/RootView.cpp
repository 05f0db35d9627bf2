#include "MarrowbyFeatures/RootView/RootView.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/DesktopRootView.h"
#include "MarrowbyFeatures/RootView/LoginWallSheet.h"
#include "MarrowbyFeatures/RootView/MarrowbyCommands.h"
#include "MarrowbyFeatures/RootView/Sidebar.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyFeatures/Support/FirstFrame.h"

#include <QGuiApplication>
#include <QIcon>
#include <QShowEvent>
#include <QToolBar>

namespace marrowby {

namespace {

// A window that is not exposed by then (started hidden, say) makes its page anyway.
constexpr std::chrono::seconds kLatestPage{1};

}  // namespace

RootView::RootView(AppContext& context, std::optional<LaunchRoute> route, FirstPage firstPage,
                   QWidget* parent)
    : QMainWindow(parent), m_context(context) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tesmira"));
    resize(defaultSize);
    setMinimumSize(smallestSize);
    if (route) {
        m_tab = route->tab();
        if (auto set = route->setRoute()) m_setsPath.emplace_back(*set);
        if (auto card = route->cardRoute()) m_explorePath.emplace_back(*card);
        if (auto text = route->searchText()) m_initialQuery = QString::fromStdString(*text);
    }
    m_state = new WindowState(m_tab, this);
    m_undo = new UndoManager(this);
    m_view = new DesktopRootView(PageEnv{&context, m_state, m_undo}, this);
    setCentralWidget(m_view);
    addToolBar(Qt::TopToolBarArea, m_view->toolbar());
    m_commands = new MarrowbyCommands(context, this, m_state, m_undo);
    // Connected before any Explore page is: the page then finds itself back on screen when the
    // same request reaches it, and focuses its field at once.
    connect(m_state, &WindowState::searchRequestChanged, this, &RootView::returnToSearch);
    if (firstPage == FirstPage::afterFirstFrame) {
        // The first frame shows the sidebar and toolbar on the page's background.
        m_view->sidebar()->setTab(m_tab);
        m_pagePending = true;
        afterFirstFrame(
            *this,
            [this] {
                if (!m_pagePending) return;
                m_pagePending = false;
                m_view->showTab(m_tab, m_initialQuery, keptPath(m_tab));
            },
            kLatestPage);
    } else {
        m_view->showTab(m_tab, m_initialQuery, keptPath(m_tab));
    }

    connect(m_view->sidebar(), &Sidebar::tabChosen, this, &RootView::setTab);
    // The menu switches pages through the state; only a real difference goes either way.
    // Queued, so a request that also switches the page (Find) is complete before the new page
    // appears and finds it pending.
    connect(
        m_state, &WindowState::tabChanged, this,
        [this] {
            if (m_state->tab() != m_tab) setTab(m_state->tab());
        },
        Qt::QueuedConnection);
    connect(m_view, &DesktopRootView::pathChanged, this,
            [this](AppTab tab, const std::vector<NavRoute>& path) {
                if (tab == AppTab::explore) m_explorePath = path;
                if (tab == AppTab::sets) m_setsPath = path;
            });
    m_wall = new LoginWallSheet(*context.model(), this, context.urls());
}

RootView::~RootView() {
    if (m_walkTimer != 0) m_context.scheduler()->cancel(m_walkTimer);
}

std::vector<NavRoute> RootView::keptPath(AppTab tab) const {
    if (tab == AppTab::explore) return m_explorePath;
    if (tab == AppTab::sets) return m_setsPath;
    return {};
}

void RootView::setTab(AppTab tab) {
    if (tab == m_tab) return;
    m_tab = tab;
    m_pagePending = false;
    m_view->showTab(tab, m_initialQuery, keptPath(tab));
    if (m_state->tab() != tab) m_state->setTab(tab);
}

void RootView::returnToSearch() {
    // A page pushed on Explore would cover the search field: Find always ends on its root.
    if (m_tab == AppTab::explore && m_view->stack()) {
        m_view->stack()->popToRoot();
    } else {
        m_explorePath.clear();
    }
}

void RootView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_walkStarted && !event->spontaneous()) {
        m_walkStarted = true;
        startWalk();
    }
}

void RootView::startWalk() {
    // A copy: the walk never changes the list.
    std::vector<std::int64_t> ids = m_context.autoBrowse();
    if (ids.empty()) return;
    setTab(AppTab::explore);
    m_walkTimer = m_context.scheduler()->after(
        walkStart, [this, ids = std::move(ids)]() mutable { walkTo(std::move(ids), 0); });
}

void RootView::walkTo(std::vector<std::int64_t> ids, std::size_t next) {
    m_walkTimer = 0;
    if (next >= ids.size()) return;
    if (m_context.model()->loginWall() || m_context.autoBrowse().empty()) return;
    pushCard(ids[next]);
    m_walkTimer = m_context.scheduler()->after(
        walkStep,
        [this, ids = std::move(ids), next]() mutable { walkTo(std::move(ids), next + 1); });
}

void RootView::pushCard(std::int64_t cardId) {
    if (m_tab == AppTab::explore && m_view->stack()) {
        m_view->stack()->push(CardRoute{cardId});
    } else {
        m_explorePath.emplace_back(CardRoute{cardId});
    }
}

}  // namespace marrowby
