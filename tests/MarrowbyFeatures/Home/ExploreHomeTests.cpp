// Explore and its home screen: an example chip searches, and an empty field brings a new home.
#include "../RootView/ShellFixture.h"

#include "MarrowbyFeatures/Browse/ExploreView.h"
#include "MarrowbyFeatures/Home/HomeHero.h"
#include "MarrowbyFeatures/Home/HomeView.h"
#include "MarrowbyUI/Components/Chip.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

class ExploreHome : public ShellFixture {};

TEST_F(ExploreHome, AnExampleChipSearchesAndClearingTheTextBringsAFreshHome) {
    AppContext& shell = context();
    ExploreView explore(PageEnv{&shell, nullptr, nullptr}, QString());
    explore.resize(1000, 800);
    explore.show();
    QPointer<HomeView> first = qobject_cast<HomeView*>(explore.home());
    ASSERT_TRUE(first);
    first->select({"pokemon", 1});

    // The chip's click replaces the text; the page it belongs to goes once the click is over.
    QTest::mouseClick(first->question()->chips().at(2), Qt::LeftButton);
    EXPECT_EQ(explore.query(), QStringLiteral("MEW 25"));
    EXPECT_EQ(explore.home(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10'000));

    // Blanks are an empty text: a new page, in its first state.
    explore.setQuery(QStringLiteral(" \t "));
    auto* second = qobject_cast<HomeView*>(explore.home());
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->selected());
    EXPECT_FALSE(second->focusLine());
}

}  // namespace
}  // namespace marrowby::test
