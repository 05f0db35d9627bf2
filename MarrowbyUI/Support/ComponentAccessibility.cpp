#include "MarrowbyUI/Support/ComponentAccessibility.h"

#include "MarrowbyUI/Cards/CardImage.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/NoScanCard.h"
#include "MarrowbyUI/Cards/OwnedPlate.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Prices/PriceText.h"
#include "MarrowbyUI/Prices/SourceLine.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace marrowby {

namespace {

// One element with a fixed role and the widget's accessible name and description; its children
// are not exposed.
class ElementAccessible : public QAccessibleWidget {
public:
    ElementAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

class ChipAccessible final : public ElementAccessible {
public:
    explicit ChipAccessible(Chip* chip) : ElementAccessible(chip, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = ElementAccessible::state();
        s.checkable = true;
        s.checked = static_cast<const Chip*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<Chip*>(widget())->click();
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (qobject_cast<NoScanCard*>(widget) || qobject_cast<CardImage*>(widget)) {
        return new ElementAccessible(widget, QAccessible::Graphic);
    }
    if (auto* chip = qobject_cast<Chip*>(widget)) return new ChipAccessible(chip);
    if (qobject_cast<PriceChart*>(widget)) return new ElementAccessible(widget, QAccessible::Chart);
    if (qobject_cast<CardTile*>(widget) || qobject_cast<PriceTag*>(widget) ||
        qobject_cast<ChangeBadge*>(widget) || qobject_cast<SourceLine*>(widget) ||
        qobject_cast<PriceText*>(widget) || qobject_cast<OwnedPlate*>(widget) ||
        qobject_cast<EmptyState*>(widget)) {
        return new ElementAccessible(widget, QAccessible::StaticText);
    }
    return nullptr;
}

}  // namespace

void installComponentAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace marrowby
