#include "MarrowbyFeatures/Browse/ExploreHome.h"

#include "MarrowbyFeatures/RootView/PlaceholderPages.h"

namespace marrowby {

QWidget* makeExploreHome(const PageEnv&, std::function<void(const QString&)>) {
    // The transit-map home screen comes with its own work; until then a stand-in.
    auto* home = new PlaceholderPage(QStringLiteral("Home"),
                                     QStringLiteral("Search the catalogue from the field above."));
    home->setObjectName(QStringLiteral("exploreHome"));
    return home;
}

}  // namespace marrowby
