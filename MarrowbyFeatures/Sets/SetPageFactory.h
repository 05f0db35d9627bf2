// The builder of a set's page, pushed onto a stack by a SetRoute.
#pragma once

#include "MarrowbyFeatures/RootView/AppContext.h"

namespace marrowby {

// The set page for the route: its id, and its name as the title until the set has loaded.
[[nodiscard]] NavPage* makeSetPage(const PageEnv& env, const SetRoute& route);

}  // namespace marrowby
