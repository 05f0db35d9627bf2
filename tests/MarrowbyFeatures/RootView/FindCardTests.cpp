// "Find a Card…" in a main window with the application's own pages: from a page pushed on
// Explore or from another tab's pushed page, the window ends on Explore's root with the search
// field focused, and what the user types next lands in it.
#include "ShellFixture.h"

#include "MarrowbyFeatures/Browse/ExploreView.h"
#include "MarrowbyFeatures/RootView/DesktopRootView.h"
#include "MarrowbyFeatures/RootView/RootView.h"

#include <QLineEdit>
#include <QWindow>

namespace marrowby::test {
namespace {

struct FindCase {
    const char* name;
    std::vector<NavRoute> explorePath;  // pushed on Explore first
    AppTab from;                        // the page Ctrl+F is pressed on
    std::optional<NavRoute> pushed;     // pushed on that page's own stack
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindCard : public ShellFixture, public ::testing::WithParamInterface<FindCase> {
protected:
    // Lets the pages' loads answer and the layouts settle.
    void settle() {
        ASSERT_TRUE(waitDrained(*model));
        QCoreApplication::processEvents();
    }

    // Through the window, as the keyboard would: the window hands each key to its focus.
    static void type(QWindow* window, const QString& text) {
        for (const QChar ch : text) QTest::keyClick(window, ch.toLatin1());
    }
};

TEST_P(FindCard, EndsOnExploresRootWithTheFieldTakingTheKeys) {
    const FindCase& c = GetParam();
    RootView* main = realPages().windows()->newWindow();
    ASSERT_TRUE(activate(main));
    for (const NavRoute& route : c.explorePath) main->view()->stack()->push(route);
    main->setTab(c.from);
    if (c.pushed) main->view()->stack()->push(*c.pushed);
    settle();

    QTest::keyClick(main->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    // The page switch comes in the next turn, the delayed focus after its wait.
    QCoreApplication::processEvents();
    delays.advance(ExploreView::focusDelay);

    EXPECT_EQ(main->tab(), AppTab::explore);
    EXPECT_TRUE(main->view()->stack()->path().empty());
    EXPECT_TRUE(main->explorePath().empty());
    auto* explore = dynamic_cast<ExploreView*>(main->view()->stack()->topPage());
    ASSERT_NE(explore, nullptr);
    QLineEdit* field = explore->searchField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2'000));
    EXPECT_TRUE(field->isVisible());
    type(main->windowHandle(), QStringLiteral("pika"));
    EXPECT_EQ(field->text(), QStringLiteral("pika"));
    EXPECT_EQ(explore->query(), QStringLiteral("pika"));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FindCard,
    ::testing::Values(FindCase{"card_on_explore", {CardRoute{124}}, AppTab::explore, std::nullopt},
                      FindCase{"card_over_a_set_on_explore",
                               {SetRoute{1, ""}, CardRoute{124}},
                               AppTab::explore,
                               std::nullopt},
                      FindCase{"card_on_collection_after_one_on_explore",
                               {CardRoute{124}},
                               AppTab::collection,
                               NavRoute(CardRoute{124})},
                      FindCase{"set_on_sets_after_a_card_on_explore",
                               {CardRoute{124}},
                               AppTab::sets,
                               NavRoute(SetRoute{1, ""})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marrowby::test
