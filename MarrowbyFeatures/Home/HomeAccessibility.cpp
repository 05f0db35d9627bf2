#include "MarrowbyFeatures/Home/HomeAccessibility.h"

#include "MarrowbyFeatures/Home/HomeHero.h"
#include "MarrowbyFeatures/Home/MapLegend.h"
#include "MarrowbyFeatures/Home/StationButton.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace marrowby {

namespace {

// One element: its children are not exposed.
class ElementAccessible : public QAccessibleWidget {
public:
    ElementAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

class StationAccessible final : public ElementAccessible {
public:
    explicit StationAccessible(StationButton* button)
        : ElementAccessible(button, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = ElementAccessible::state();
        s.checkable = true;
        s.checked = static_cast<const StationButton*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<StationButton*>(widget())->click();
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (auto* station = qobject_cast<StationButton*>(widget)) return new StationAccessible(station);
    if (qobject_cast<MapLegend*>(widget))
        return new ElementAccessible(widget, QAccessible::StaticText);
    if (qobject_cast<HomeTitle*>(widget))
        return new ElementAccessible(widget, QAccessible::Heading);
    return nullptr;
}

}  // namespace

void installHomeAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace marrowby
