// Building blocks for the accessible-interface factories of painted widgets.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

namespace marrowby {

// One element with a fixed role and the widget's accessible name and description; its children
// are not exposed.
class ElementAccessible : public QAccessibleWidget {
public:
    ElementAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// A checkable button for a painted toggle with `isSelected()` and `click()`.
template <typename Toggle>
class ToggleAccessible final : public ElementAccessible {
public:
    explicit ToggleAccessible(Toggle* toggle) : ElementAccessible(toggle, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = ElementAccessible::state();
        s.checkable = true;
        s.checked = static_cast<const Toggle*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<Toggle*>(widget())->click();
    }
};

// Installs `factory` the first time it is called for it; widgets call it when they are made.
template <QAccessible::InterfaceFactory factory>
void installAccessibleFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace marrowby
