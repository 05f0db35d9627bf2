/*
 * Turns a set route into a page titled with its name, or "Set" where that is empty, carrying the
 * route's id.
 */
#include "MarrowbyFeatures/Sets/SetPageFactory.h"

#include "MarrowbyFeatures/RootView/PlaceholderPages.h"

namespace marrowby {

NavPage* makeSetPage(const PageEnv&, const SetRoute& route) {
    const QString name = QString::fromStdString(route.name);
    return new PlaceholderPage(name.isEmpty() ? QStringLiteral("Set") : name,
                               QStringLiteral("Set %1").arg(route.id));
}

}  // namespace marrowby
