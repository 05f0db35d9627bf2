#include "MarrowbyFeatures/Sets/SetPageFactory.h"

#include "MarrowbyFeatures/Sets/DesktopSetDetailView.h"

namespace marrowby {

NavPage* makeSetPage(const PageEnv& env, const SetRoute& route) {
    return new DesktopSetDetailView(env, route.id, QString::fromStdString(route.name));
}

}  // namespace marrowby
