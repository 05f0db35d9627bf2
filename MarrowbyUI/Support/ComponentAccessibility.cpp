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

#include "MarrowbyUI/Support/AccessibleElement.h"

namespace marrowby {

namespace {

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (qobject_cast<NoScanCard*>(widget) || qobject_cast<CardImage*>(widget)) {
        return new ElementAccessible(widget, QAccessible::Graphic);
    }
    if (auto* chip = qobject_cast<Chip*>(widget)) return new ToggleAccessible<Chip>(chip);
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
    installAccessibleFactoryOnce<factory>();
}

}  // namespace marrowby
