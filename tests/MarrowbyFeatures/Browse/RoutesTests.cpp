#include "../RootView/ShellFixture.h"

#include "MarrowbyFeatures/Browse/Routes.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyFeatures/RootView/PlaceholderPages.h"

#include <gtest/gtest.h>

namespace marrowby {
namespace {

TEST(Routes, SetRoutesDifferByName) {
    EXPECT_NE((SetRoute{7, ""}), (SetRoute{7, "Base"}));
    EXPECT_EQ((SetRoute{7, "Base"}), (SetRoute{7, "Base"}));
    EXPECT_EQ(CardRoute{5}, CardRoute{5});
}

class RoutesTest : public test::ShellFixture {};

TEST_F(RoutesTest, BuildersMakeTheCardAndSetPages) {
    AppContext& shell = context();
    const PageEnv env{&shell, nullptr, nullptr};
    std::unique_ptr<NavPage> card(cardRouteDestination(env, CardRoute{42}));
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Card"));
    // The route's name is the title until the set has loaded; an empty one waits for it.
    std::unique_ptr<NavPage> named(setRouteDestination(env, SetRoute{7, "Base Set"}));
    EXPECT_EQ(named->windowTitle(), QStringLiteral("Base Set"));
    std::unique_ptr<NavPage> unnamed(setRouteDestination(env, SetRoute{7, ""}));
    EXPECT_NE(unnamed->windowTitle(), QStringLiteral("Base Set"));
}

TEST_F(RoutesTest, ARootsRegistrationServesEveryPagePushedAboveIt) {
    AppContext& shell = context();
    const PageEnv env{&shell, nullptr, nullptr};
    NavStack stack(new NavPage);
    registerRouteDestinations(stack, env);
    stack.push(SetRoute{7, "Base Set"});
    stack.push(CardRoute{42});
    ASSERT_EQ(stack.path().size(), 2u);
    // The fixture's card builder is a stub card page: the context's builders serve the stack.
    EXPECT_EQ(stack.topPage()->windowTitle(), QStringLiteral("Card 42"));
}

}  // namespace
}  // namespace marrowby
