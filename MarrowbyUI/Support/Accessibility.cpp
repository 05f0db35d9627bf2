#include "MarrowbyUI/Support/Accessibility.h"

#include "MarrowbyUI/Components/BrandMark.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameTag.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace marrowby {

namespace {

// One element with a fixed role and the widget's accessible name; its children are not exposed.
class ElementAccessible : public QAccessibleWidget {
public:
    ElementAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// A glowing label reads as a heading or as static text, as it is set now.
class LabelAccessible final : public ElementAccessible {
public:
    explicit LabelAccessible(NeonLabel* label)
        : ElementAccessible(label, QAccessible::StaticText) {}
    QAccessible::Role role() const override {
        return static_cast<const NeonLabel*>(widget())->isHeading() ? QAccessible::Heading
                                                                    : QAccessible::StaticText;
    }
};

class DecorativeAccessible final : public ElementAccessible {
public:
    explicit DecorativeAccessible(QWidget* widget)
        : ElementAccessible(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = ElementAccessible::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

class ChipAccessible final : public ElementAccessible {
public:
    explicit ChipAccessible(GameChip* chip) : ElementAccessible(chip, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = ElementAccessible::state();
        s.checkable = true;
        s.checked = static_cast<const GameChip*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<GameChip*>(widget())->click();
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (auto* label = qobject_cast<NeonLabel*>(widget)) return new LabelAccessible(label);
    if (auto* chip = qobject_cast<GameChip*>(widget)) return new ChipAccessible(chip);
    if (qobject_cast<BrandMark*>(widget) || qobject_cast<GameTag*>(widget)) {
        return new ElementAccessible(widget, QAccessible::StaticText);
    }
    if (qobject_cast<KanaPlate*>(widget) || qobject_cast<Scanlines*>(widget)) {
        return new DecorativeAccessible(widget);
    }
    return nullptr;
}

}  // namespace

void installAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace marrowby
