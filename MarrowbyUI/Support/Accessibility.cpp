#include "MarrowbyUI/Support/Accessibility.h"

#include "MarrowbyUI/Components/BrandMark.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameTag.h"

#include "MarrowbyUI/Support/AccessibleElement.h"

namespace marrowby {

namespace {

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

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (auto* label = qobject_cast<NeonLabel*>(widget)) return new LabelAccessible(label);
    if (auto* chip = qobject_cast<GameChip*>(widget)) return new ToggleAccessible<GameChip>(chip);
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
    installAccessibleFactoryOnce<factory>();
}

}  // namespace marrowby
