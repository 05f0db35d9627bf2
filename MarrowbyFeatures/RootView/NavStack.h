// A navigation stack: a root page and a path of routes, one live page per entry. Only the top
// page is shown; covered pages stay alive, hidden.
#pragma once

#include "MarrowbyFeatures/AppModel/Navigation.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <variant>
#include <vector>

namespace marrowby {

using NavRoute = std::variant<CardRoute, SetRoute>;

// A page of a stack. Its window title is the toolbar's title while it is on top. Appearing and
// leaving are its non-spontaneous show and hide events.
class NavPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Widgets the window toolbar shows while the page is on top; the page owns them.
    [[nodiscard]] virtual QList<QWidget*> toolbarItems() const { return {}; }
};

class NavStack final : public QWidget {
    Q_OBJECT
public:
    using CardDestination = std::function<NavPage*(const CardRoute&)>;
    using SetDestination = std::function<NavPage*(const SetRoute&)>;

    // Takes the root page.
    explicit NavStack(NavPage* root, QWidget* parent = nullptr);
    // Hides the top page before the pages go, so a leaving page always withdraws.
    ~NavStack() override;

    // The stack that shows `widget`, if any.
    [[nodiscard]] static NavStack* enclosing(const QWidget* widget);
    // Pushes `route` on the stack that shows `from`; nothing outside a stack.
    static void pushFrom(const QWidget* from, const NavRoute& route);

    void registerDestination(CardDestination destination);
    void registerDestination(SetDestination destination);

    // A route without a registered destination is ignored.
    void push(const NavRoute& route);
    void pop();
    // Back to the root in one step: the covered pages go without coming on screen again.
    void popToRoot();
    // Pops everything, then pushes the routes in order (no animation: the stack has none).
    void setPath(const std::vector<NavRoute>& path);

    [[nodiscard]] const std::vector<NavRoute>& path() const { return m_path; }
    [[nodiscard]] NavPage* root() const { return m_root; }
    [[nodiscard]] NavPage* topPage() const;

signals:
    // The top page changed (a push, a pop, or its title).
    void topChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void adopt(NavPage* page);

    NavPage* m_root;
    std::vector<QPointer<NavPage>> m_pages;  // one per path entry
    std::vector<NavRoute> m_path;
    CardDestination m_card;
    SetDestination m_set;
};

}  // namespace marrowby
