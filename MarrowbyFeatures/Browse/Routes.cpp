/*
 * Builds the pages for card and set routes and registers handlers for both on a navigation stack,
 * going through the context's page builders rather than calling the two functions here directly.
 */
#include "MarrowbyFeatures/Browse/Routes.h"

#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyFeatures/RootView/PlaceholderPages.h"
#include "MarrowbyFeatures/Sets/SetPageFactory.h"

namespace marrowby {

NavPage* cardRouteDestination(const PageEnv&, const CardRoute& route) {
    // The card page comes with its own work; until then its stand-in names the card.
    return new PlaceholderPage(QStringLiteral("Card"), QStringLiteral("Card %1").arg(route.id));
}

NavPage* setRouteDestination(const PageEnv& env, const SetRoute& route) {
    return makeSetPage(env, route);
}

void registerRouteDestinations(NavStack& stack, const PageEnv& env) {
    const PageFactory& pages = env.context->pages();
    // Builder and environment are captured by value, so the handlers do not depend on the
    // references passed in here.
    stack.registerDestination(NavStack::CardDestination(
        [card = pages.card, env](const CardRoute& route) { return card(env, route); }));
    stack.registerDestination(NavStack::SetDestination(
        [set = pages.set, env](const SetRoute& route) { return set(env, route); }));
}

}  // namespace marrowby
