// A window's state: which assignments notify, the search-focus order and card withdrawal.
#include "MarrowbyFeatures/RootView/WindowState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// One row of the table: an assignment made to a fresh state and how often the named signal must
// fire for it.
struct Assignment {
    const char* name;
    std::function<void(WindowState&)> assign;
    // Written with SIGNAL(), the form QSignalSpy's string constructor expects. The name is
    // resolved at run time, so a misspelt one is not a compile error: the spy just counts 0.
    const char* signal;
    int notifications;
};

class WindowStateNotifies : public ::testing::TestWithParam<Assignment> {};

// Each row gets its own state on the explore tab, with request counter 0, no pending focus and no
// card. The "same" rows assign exactly those starting values.
TEST_P(WindowStateNotifies, OnlyOnChangeExceptCard) {
    WindowState state(AppTab::explore);
    QSignalSpy spy(&state, GetParam().signal);
    GetParam().assign(state);
    EXPECT_EQ(spy.count(), GetParam().notifications);
}

// The tab, counter and pending flag compare before they notify; setCard notifies on each call,
// even for no card after no card. The row's name becomes the test's suffix, so it must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Assignments, WindowStateNotifies,
    ::testing::Values(
        Assignment{"sameTab", [](WindowState& s) { s.setTab(AppTab::explore); },
                   SIGNAL(tabChanged()), 0},
        Assignment{"newTab", [](WindowState& s) { s.setTab(AppTab::sets); }, SIGNAL(tabChanged()),
                   1},
        Assignment{"sameRequest", [](WindowState& s) { s.setSearchRequest(0); },
                   SIGNAL(searchRequestChanged()), 0},
        Assignment{"increment", [](WindowState& s) { s.setSearchRequest(s.searchRequest() + 1); },
                   SIGNAL(searchRequestChanged()), 1},
        Assignment{"samePending", [](WindowState& s) { s.setPendingSearchFocus(false); },
                   SIGNAL(pendingSearchFocusChanged()), 0},
        Assignment{"newPending", [](WindowState& s) { s.setPendingSearchFocus(true); },
                   SIGNAL(pendingSearchFocusChanged()), 1},
        Assignment{"noCardAgain", [](WindowState& s) { s.setCard(std::nullopt); },
                   SIGNAL(cardChanged()), 1},
        Assignment{"sameCardTwice",
                   [](WindowState& s) {
                       s.setCard(CardActions{7, {}, {}, false, {}, {}});
                       // Hands back the very value just stored, so the second of the two
                       // notifications comes without any change.
                       s.setCard(s.card());
                   },
                   SIGNAL(cardChanged()), 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts on sets, because a state already on explore would emit no tabChanged and leave the order
// unproven.
TEST(WindowState, SearchFocusSetsPendingThenPageThenCounter) {
    WindowState state(AppTab::sets);
    std::vector<std::string> order;
    QObject::connect(&state, &WindowState::pendingSearchFocusChanged,
                     [&] { order.push_back("pending"); });
    QObject::connect(&state, &WindowState::tabChanged, [&] { order.push_back("tab"); });
    QObject::connect(&state, &WindowState::searchRequestChanged,
                     [&] { order.push_back("request"); });
    state.requestSearchFocus();
    EXPECT_EQ(order, (std::vector<std::string>{"pending", "tab", "request"}));
    // Pending and tab already have their values here, so the counter is what makes a repeated
    // request visible: 0, 1, then 2.
    state.requestSearchFocus();
    EXPECT_EQ(state.searchRequest(), 2);
    EXPECT_EQ(state.tab(), AppTab::explore);
}

// Withdrawal is keyed by card id: 1 does not match the stored 2 and changes nothing, while 2
// clears it. A page that goes away late therefore can't remove its successor's actions.
TEST(WindowState, AWithdrawingPageLeavesANewerPagesActions) {
    WindowState state(AppTab::explore);
    state.setCard(CardActions{2, {}, {}, false, {}, {}});
    state.withdrawCard(1);
    ASSERT_TRUE(state.card());
    EXPECT_EQ(state.card()->cardId, 2);
    state.withdrawCard(2);
    EXPECT_FALSE(state.card());
}

}  // namespace
}  // namespace marrowby
