// The destinations of the two navigation values, and their registration on a root's stack.
#pragma once

#include "MarrowbyFeatures/RootView/AppContext.h"

namespace marrowby {

class NavStack;

// The card page for the route.
[[nodiscard]] NavPage* cardRouteDestination(const PageEnv& env, const CardRoute& route);
// The set page for the route, its name the title until the set has loaded.
[[nodiscard]] NavPage* setRouteDestination(const PageEnv& env, const SetRoute& route);

// Registers both destinations, through the context's page builders, on the stack of a root page
// (Explore, Sets, the compact set list, the collection pages). Pushed pages register nothing:
// the root's registrations serve every page above it.
void registerRouteDestinations(NavStack& stack, const PageEnv& env);

}  // namespace marrowby
