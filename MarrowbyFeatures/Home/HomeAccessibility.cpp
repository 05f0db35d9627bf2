/*
 * Gives a StationButton, a MapLegend and a HomeTitle their accessible interfaces by testing the
 * object's type in turn; HomeTitle's constructor asks for the installation.
 */
#include "MarrowbyFeatures/Home/HomeAccessibility.h"

#include "MarrowbyFeatures/Home/HomeHero.h"
#include "MarrowbyFeatures/Home/MapLegend.h"
#include "MarrowbyFeatures/Home/StationButton.h"

#include "MarrowbyUI/Support/AccessibleElement.h"

namespace marrowby {

namespace {

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (auto* station = qobject_cast<StationButton*>(widget))
        return new ToggleAccessible<StationButton>(station);
    if (qobject_cast<MapLegend*>(widget))
        return new ElementAccessible(widget, QAccessible::StaticText);
    if (qobject_cast<HomeTitle*>(widget))
        return new ElementAccessible(widget, QAccessible::Heading);
    // Null declines the object, which leaves Qt free to try the other factories installed.
    return nullptr;
}

}  // namespace

void installHomeAccessibleFactory() {
    installAccessibleFactoryOnce<factory>();
}

}  // namespace marrowby
