/*
 * Shows one page at a time and keeps two parallel lists, the routes and their live pages, which
 * must grow and shrink together. push asks the registered destination for a page and covers the
 * current one; pop deletes the top page and uncovers the one below. Each of these changes updates
 * the lists before it emits topChanged, so listeners read the new top and path.
 */
#include "MarrowbyFeatures/RootView/NavStack.h"

#include <QEvent>

namespace marrowby {

NavStack::NavStack(NavPage* root, QWidget* parent) : QWidget(parent), m_root(root) {
    adopt(root);
    root->show();
}

NavStack::~NavStack() {
    if (NavPage* top = topPage()) top->hide();
}

void NavStack::registerDestination(CardDestination destination) {
    m_card = std::move(destination);
}

void NavStack::registerDestination(SetDestination destination) {
    m_set = std::move(destination);
}

NavPage* NavStack::topPage() const {
    // Null if the top page was deleted elsewhere, as the QPointer clears itself; callers test for
    // that.
    return m_pages.empty() ? m_root : m_pages.back().data();
}

void NavStack::adopt(NavPage* page) {
    page->setParent(this);
    page->setGeometry(rect());
    connect(page, &QWidget::windowTitleChanged, this, [this, page] {
        // A covered page may change its title too, but that does not concern the toolbar.
        if (page == topPage()) emit topChanged();
    });
}

NavStack* NavStack::enclosing(const QWidget* widget) {
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* stack = qobject_cast<NavStack*>(up)) return stack;
    return nullptr;
}

void NavStack::pushFrom(const QWidget* from, const NavRoute& route) {
    if (NavStack* stack = enclosing(from)) stack->push(route);
}

void NavStack::push(const NavRoute& route) {
    // The route's type picks the destination. Without a page the push ends before either list is
    // touched.
    NavPage* page = std::visit(
        [this](const auto& value) -> NavPage* {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, CardRoute>) {
                return m_card ? m_card(value) : nullptr;
            } else {
                return m_set ? m_set(value) : nullptr;
            }
        },
        route);
    if (!page) return;
    // Read before the lists grow, because afterwards topPage is the new page.
    NavPage* below = topPage();
    adopt(page);
    m_path.push_back(route);
    m_pages.emplace_back(page);
    // The leaving page withdraws before the new one publishes.
    if (below) below->hide();
    page->show();
    emit topChanged();
}

void NavStack::pop() {
    if (m_pages.empty()) return;
    // Held apart so the entry can leave both lists first; topPage below then finds the uncovered
    // page. Hiding before deletion lets the page receive its hide event while it is still a
    // complete object.
    QPointer<NavPage> top = m_pages.back();
    m_pages.pop_back();
    m_path.pop_back();
    if (top) {
        top->hide();
        delete top.data();
    }
    if (NavPage* below = topPage()) below->show();
    emit topChanged();
}

void NavStack::popToRoot() {
    if (m_pages.empty()) return;
    if (NavPage* top = topPage()) top->hide();
    while (!m_pages.empty()) {
        delete m_pages.back().data();
        m_pages.pop_back();
    }
    m_path.clear();
    m_root->show();
    emit topChanged();
}

void NavStack::setPath(const std::vector<NavRoute>& path) {
    popToRoot();
    // Routes that yield no page are skipped, so the resulting path can be shorter than the one
    // given.
    for (const NavRoute& route : path) push(route);
}

void NavStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_root) m_root->setGeometry(rect());
    // Covered pages are resized as well, so they already fit when a pop shows them.
    for (const auto& page : m_pages) {
        if (page) page->setGeometry(rect());
    }
}

}  // namespace marrowby
