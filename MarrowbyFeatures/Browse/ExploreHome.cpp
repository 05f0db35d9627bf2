#include "MarrowbyFeatures/Browse/ExploreHome.h"

#include "MarrowbyFeatures/Home/HomeView.h"

namespace marrowby {

QWidget* makeExploreHome(const PageEnv& env, std::function<void(const QString&)> setQuery) {
    auto* home =
        new HomeView({env.context->model(), env.context->images(), nullptr, std::move(setQuery)});
    home->setObjectName(QStringLiteral("exploreHome"));
    return home;
}

}  // namespace marrowby
