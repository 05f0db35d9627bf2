/*
 * Checks the Explore page from the outside: apart from one table of static text functions, a test
 * scripts answers, opens the page, types or clicks, and reads back sections, labels, cards,
 * requests and telemetry. Two kinds of time are involved. The page's own waits run on the manual
 * scheduler and pass when a test advances it, while answers come from the loopback service in real
 * time and need the event loop. A test that wants to see a state in between therefore advances the
 * scheduler by hand, and one that wants the end result calls settle().
 */
#include "ExploreFixture.h"

#include "MarrowbyFeatures/Browse/CardGrid.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Components/ChromeButton.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using Section = ExploreView::Section;
using testsupport::FakeResponse;

TEST(ExploreTexts, TitleAndMoreCount) {
    struct Case {
        std::int64_t total;
        QString query;
        QString title;
    };
    // The query stands in the title untrimmed, and only a total of 1 takes the singular.
    for (const Case& c :
         {Case{1, " pika ", QStringLiteral("1 result for \u201C pika \u201D")},
          Case{2, "pika", QStringLiteral("2 results for \u201Cpika\u201D")},
          Case{500, "4/102", QStringLiteral("500 results for \u201C4/102\u201D")}}) {
        EXPECT_EQ(ExploreView::title(c.total, c.query), c.title);
    }
    struct More {
        std::int64_t total;
        std::size_t shown;
        std::int64_t k;
    };
    // The count is what is left, capped at one page of 40: 41 - 40 leaves 1, while 500 - 40 = 460
    // becomes 40. 80 - 40 hits the cap exactly.
    for (const More& c : {More{41, 40, 1}, More{500, 40, 40}, More{80, 40, 40}, More{81, 80, 1}}) {
        EXPECT_EQ(ExploreView::moreCount(c.total, c.shown), c.k) << c.total << " " << c.shown;
    }
}

class ExploreTest : public test::ExploreFixture {};

// The "No cards found" state, once the page has made it.
EmptyState* noCardsState(const ExploreView& page) {
    // The failure state is an EmptyState too, so the type alone is not enough and the start of the
    // accessible name decides. Callers must expect null, since the page makes this state late.
    for (auto* state : page.findChildren<EmptyState*>()) {
        if (state->accessibleName().startsWith(QStringLiteral("No cards found, "))) return state;
    }
    return nullptr;
}

TEST_F(ExploreTest, ABurstOfKeysSendsOneRequestAfterTheLastPause) {
    answer("emb", 1, test::idRange(1, 40), 500);
    ExploreView& page = open();
    EXPECT_EQ(page.section(), Section::home);
    ASSERT_NE(page.home(), nullptr);
    // The home screen has no use for it, so it is not made yet.
    EXPECT_EQ(noCardsState(page), nullptr);
    for (const char* text : {"e", "em", "emb"}) {
        type(QString::fromLatin1(text));
        // Three steps of 200 ms add up to 600 ms, more than two whole waits of 250 ms. No request
        // goes out because each key starts the wait afresh.
        delays.advance(200ms);  // never a whole pause
    }
    // Waiting: nothing asked yet, nothing loading, so "No cards found" shows.
    EXPECT_EQ(page.section(), Section::noCards);
    // The home screen is gone once there is text, not merely hidden, so home() may be null.
    EXPECT_EQ(page.home(), nullptr);
    ASSERT_NE(noCardsState(page), nullptr);
    EXPECT_TRUE(noCardsState(page)->isVisibleTo(&page));
    ASSERT_TRUE(settle());
    const auto sent = searches();
    // One request means that "e" and "em" were never sent, not that their answers were ignored.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(param(sent[0], "q"), "emb");
    EXPECT_EQ(param(sent[0], "market"), "US");
    EXPECT_EQ(param(sent[0], "page"), "1");
    EXPECT_EQ(param(sent[0], "per_page"), "40");

    EXPECT_EQ(page.section(), Section::results);
    EXPECT_EQ(page.header()->titleLabel()->text(),
              QStringLiteral("500 results for \u201Cemb\u201D"));
    // The title counts all 500 matches, this label the 40 cards on the page. The button offers 40
    // because 460 are left and a page holds no more.
    EXPECT_EQ(page.showingLabel()->text(), QStringLiteral("showing 40"));
    EXPECT_EQ(page.moreButton()->text(), QStringLiteral("Show 40 more"));
    EXPECT_TRUE(page.moreButton()->isEnabled());
    EXPECT_EQ(page.grid()->tileModel()->rowCount(), 40);
    const auto events = sink->sent();
    // One event for the whole burst, carrying the total of 500 and not the 40 cards received.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "search");
    EXPECT_EQ(events[0].parameters.at("query_kind"), TelemetryValue::string("name"));
    EXPECT_EQ(events[0].parameters.at("results"), TelemetryValue::integer(500));
}

TEST_F(ExploreTest, TrailingSpacesSpacesAloneAndTheMarket) {
    answer("ember", 1, {1, 2}, 2);
    ExploreView& page = open(QStringLiteral("ember"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(page.results().size(), 2u);
    EXPECT_EQ(searches().size(), 1u);

    // A trailing space sends the same trimmed text again; the title keeps the space.
    type(QStringLiteral("ember "));
    ASSERT_TRUE(settle());
    // The page does not compare the trimmed text with the last one sent: any edit that leaves a
    // query asks again.
    ASSERT_EQ(searches().size(), 2u);
    EXPECT_EQ(param(searches()[1], "q"), "ember");
    EXPECT_EQ(page.header()->titleLabel()->text(),
              QStringLiteral("2 results for \u201Cember \u201D"));

    // A market change searches nothing.
    model->setMarket(Market::eu);
    // One second covers the 250 ms wait four times over, and running the events gives a request
    // the chance to go out before the count is checked.
    delays.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(searches().size(), 2u);

    // Spaces and a tab alone: home again, the grid gone, nothing asked.
    type(QStringLiteral(" \t "));
    // Checked without moving the scheduler: going home and emptying the grid happen at once, with
    // no wait.
    EXPECT_EQ(page.section(), Section::home);
    EXPECT_TRUE(page.results().empty());
    EXPECT_EQ(page.grid()->tileModel()->rowCount(), 0);
    // A wait left over from the edit would run out here and show up as a third request.
    delays.advance(1s);
    EXPECT_EQ(searches().size(), 2u);
    // A line break is not a blank.
    type(QStringLiteral("\n"));
    EXPECT_NE(page.section(), Section::home);
}

TEST_F(ExploreTest, FurtherPagesDedupeAndAFailedPageIsAskedAgain) {
    // The total of 100 stays above the 43 cards the page ends up with, so the button remains
    // through the whole test.
    answer("ember", 1, test::idRange(1, 40), 100);
    // Page 2 repeats card 1 and holds card 41 twice: 41, 41 and 42 come in.
    answer("ember", 2, {1, 41, 41, 42}, 100);
    answer("ember", 3, FakeResponse{500, json(), R"({"error": "boom"})"});
    ExploreView& page = open(QStringLiteral("ember"));
    ASSERT_TRUE(settle());
    model->setMarket(Market::eu);  // a further page is asked in the market of its moment

    page.moreButton()->click();
    EXPECT_EQ(page.moreButton()->text(), QStringLiteral("Loading…"));
    EXPECT_FALSE(page.moreButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoadingMore(); }, 10'000));
    // 40 + 3 = 43. Only cards already on the page are filtered out; a repeat inside the new page
    // itself stays, so 41 counts twice.
    EXPECT_EQ(page.results().size(), 43u);
    EXPECT_EQ(page.page(), 2);
    EXPECT_EQ(page.grid()->tileModel()->rowCount(), 43);
    // 100 - 43 = 57 are left, capped at 40.
    EXPECT_EQ(page.moreButton()->text(), QStringLiteral("Show 40 more"));
    EXPECT_EQ(param(searches().back(), "page"), "2");
    EXPECT_EQ(param(searches().back(), "market"), "EU");

    // A failed page keeps the cards and the page number; the failure is stored, not shown.
    page.moreButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoadingMore(); }, 10'000));
    EXPECT_EQ(page.results().size(), 43u);
    EXPECT_EQ(page.page(), 2);
    EXPECT_TRUE(page.searchFailure().has_value());
    EXPECT_EQ(page.section(), Section::results);
    EXPECT_TRUE(page.moreButton()->isEnabled());
    // The page number is still 2, so this click asks for page 3 again instead of skipping to 4.
    page.moreButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoadingMore(); }, 10'000));
    EXPECT_EQ(param(searches().back(), "page"), "3");
    // No search event for further pages.
    EXPECT_EQ(sink->sent().size(), 1u);

    // All repeats: nothing added, the page number still moves on.
    answer("ember", 3, {1, 2, 3}, 100);
    // The third request for page 3 now succeeds with cards 1, 2 and 3, which are all on the page
    // already.
    page.moreButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoadingMore(); }, 10'000));
    EXPECT_EQ(page.results().size(), 43u);
    EXPECT_EQ(page.page(), 3);
    // 43 of 100 are shown, so the button stays although the last page added nothing.
    EXPECT_TRUE(page.moreButton()->isVisibleTo(&page));
}

TEST_F(ExploreTest, EveryClickOnMoreShowsLoadingEvenWhenTheAnswerIsAlreadyThere) {
    answer("ember", 1, test::idRange(1, 40), 200);
    answer("ember", 2, test::idRange(41, 80), 200);
    answer("ember", 3, test::idRange(81, 120), 200);
    ExploreView& page = open(QStringLiteral("ember"));
    ASSERT_TRUE(settle());
    // Each answer has arrived before the page attaches what it does with it.
    model->runner()->setFinishBeforeReturning(true);
    // The totals keep the button at 40 in both rounds: 200 - 80 = 120 are left after page 2 and
    // 200 - 120 = 80 after page 3.
    for (int next : {2, 3}) {
        SCOPED_TRACE(next);
        page.moreButton()->click();
        EXPECT_EQ(param(searches().back(), "page"), std::to_string(next));
        // These checks run before the event loop does. The finished answer may be applied only
        // later, or the button would never be seen loading.
        EXPECT_TRUE(page.isLoadingMore());
        EXPECT_EQ(page.moreButton()->text(), QStringLiteral("Loading…"));
        EXPECT_FALSE(page.moreButton()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoadingMore(); }, 10'000));
        EXPECT_EQ(page.page(), next);
        EXPECT_EQ(page.moreButton()->text(), QStringLiteral("Show 40 more"));
    }
}

TEST_F(ExploreTest, SectionsWhileSearchingEmptyAndFailed) {
    // The 400 ms delay keeps the first search under way long enough for the progress section to be
    // observed.
    answer("slow", 1, {1}, 1, 400ms);
    answer("none", 1, {}, 0);
    answer("down", 1, FakeResponse{500, json(), R"({"error": "server_error"})"});
    ExploreView& page = open(QStringLiteral("slow"));
    // Not settle(), which would wait until the search is over.
    delays.advance(250ms);
    EXPECT_TRUE(page.isSearching());
    EXPECT_EQ(page.section(), Section::progress);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isSearching(); }, 10'000));
    EXPECT_EQ(page.section(), Section::results);
    EXPECT_EQ(page.header()->titleLabel()->text(), QStringLiteral("1 result for \u201Cslow\u201D"));
    // The only match is already shown, so there is nothing more to offer.
    EXPECT_FALSE(page.moreButton()->isVisibleTo(&page));

    type(QStringLiteral("none"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(page.section(), Section::noCards);
    ASSERT_NE(noCardsState(page), nullptr);
    EXPECT_TRUE(noCardsState(page)->isVisibleTo(&page));
    EXPECT_EQ(noCardsState(page)->accessibleName(),
              QStringLiteral("No cards found, Try a name, a card number like OP05-119 or 4/102, "
                             "or a set code like MEW 25."));
    EXPECT_EQ(page.searchField()->placeholderText(),
              QStringLiteral("Name, number (OP05-119, 4/102) or set"));
    // The results header of the previous search must not stay above the empty state.
    EXPECT_FALSE(page.header()->isVisibleTo(&page));

    type(QStringLiteral("down"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(page.section(), Section::failure);
    EXPECT_FALSE(noCardsState(page)->isVisibleTo(&page));
    // findChild() looks at descendants only. If the failure view is itself the EmptyState, the
    // cast below finds it.
    auto* failure = page.failureView()->findChild<EmptyState*>();
    if (!failure) failure = qobject_cast<EmptyState*>(page.failureView());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->accessibleName().startsWith(QStringLiteral("Couldn't search, ")));
    EXPECT_TRUE(page.results().empty());
}

TEST_F(ExploreTest, ACooldownIsLoggedAndItsRetryWaitsAgain) {
    // The wait is given in the Retry-After header here, not in the body. 30 s falls into the
    // "under_1m" group checked below.
    answer("ember", 1, FakeResponse{429, {{"Retry-After", "30"}}, R"({"error": "rate_limited"})"});
    ExploreView& page = open(QStringLiteral("ember"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(page.section(), Section::cooldown);
    auto* cooldown = page.failureView()->findChild<CooldownView*>();
    ASSERT_NE(cooldown, nullptr);
    EXPECT_EQ(cooldown->noteLabel()->text(),
              QStringLiteral("Your collection and set lists are never limited."));
    const auto events = sink->sent();
    // The refused search logs the cooldown alone, with no "search" event beside it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "cooldown_shown");
    EXPECT_EQ(events[0].parameters.at("screen"), TelemetryValue::string("search"));
    EXPECT_EQ(events[0].parameters.at("wait"), TelemetryValue::string("under_1m"));

    answer("ember", 1, {1, 2}, 2);
    // The clock and the scheduler are separate. This lets the 30 s cooldown pass without starting
    // or ending any search wait, and refresh() makes the view take note of the new time before the
    // click.
    clock->advance(30s);
    cooldown->refresh();
    cooldown->button()->click();
    // The retry clears the failure and waits like a search: "No cards found" in between.
    EXPECT_FALSE(page.searchFailure().has_value());
    EXPECT_EQ(page.section(), Section::noCards);
    // Still the refused request alone: the button has only started the 0.25 s wait.
    EXPECT_EQ(searches().size(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(searches().size(), 2u);
    EXPECT_EQ(page.section(), Section::results);
}

TEST_F(ExploreTest, LateAnswersForAnotherTextAreDropped) {
    // A slow first page for "a" lands after the text became "b"; "b" is answered first.
    answer("a", 1, {1, 2}, 2, 500ms);
    answer("b", 1, {7}, 1);
    ExploreView& page = open(QStringLiteral("a"));
    // Sends the request for "a" and leaves its answer, held for 500 ms, on the way while the text
    // changes.
    delays.advance(250ms);
    EXPECT_TRUE(page.isSearching());
    type(QStringLiteral("b"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::waitDrained(*model));  // the answer for "a" arrives and must change nothing
    // The request for "a" did reach the service; what the page drops is its answer.
    ASSERT_EQ(searches().size(), 2u);
    ASSERT_EQ(page.results().size(), 1u);
    EXPECT_EQ(page.results()[0].id, 7);
    EXPECT_EQ(page.header()->titleLabel()->text(), QStringLiteral("1 result for \u201Cb\u201D"));
    EXPECT_FALSE(page.isSearching());

    // A further page asked for "c" lands after the text moved on: not appended to "d".
    answer("c", 1, test::idRange(1, 40), 90);
    // Page 2 of "c" is held for 500 ms, so it is still on the way when "d" is typed.
    answer("c", 2, {50, 51}, 90, 500ms);
    answer("d", 1, {60}, 1);
    type(QStringLiteral("c"));
    ASSERT_TRUE(settle());
    page.moreButton()->click();
    type(QStringLiteral("d"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::waitDrained(*model));
    // The dropped page must still end the loading state, or the button would stay disabled for
    // "d".
    EXPECT_FALSE(page.isLoadingMore());
    ASSERT_EQ(page.results().size(), 1u);
    EXPECT_EQ(page.results()[0].id, 60);
    EXPECT_EQ(page.page(), 1);
}

TEST_F(ExploreTest, AppearingAsksAgainAndReplacesFurtherPages) {
    answer("ember", 1, test::idRange(1, 40), 100);
    answer("ember", 2, test::idRange(41, 80), 100);
    ExploreView& page = open(QStringLiteral("ember"));
    ASSERT_TRUE(settle());
    page.moreButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoadingMore(); }, 10'000));
    ASSERT_EQ(page.results().size(), 80u);
    // Pushing a card hides the Explore page and popping shows it again, which is the appearance
    // under test.
    stack->push(CardRoute{5});
    stack->pop();
    // The search on appearing goes through the same 0.25 s wait as typing.
    ASSERT_TRUE(settle());
    // The fresh first page replaces all 80 cards, so page 2 has to be asked for again by hand.
    EXPECT_EQ(page.results().size(), 40u);
    EXPECT_EQ(page.page(), 1);
    EXPECT_EQ(param(searches().back(), "page"), "1");
}

TEST_F(ExploreTest, FocusAtOnceWhenShownAndLaterWhenPending) {
    ExploreView& page = open();
    // Opening the page without a request leaves the focus alone.
    EXPECT_EQ(page.focusCount(), 0);
    // "Find a Card…" while the page is shown: at once; the flag stays raised.
    window->requestSearchFocus();
    EXPECT_EQ(page.focusCount(), 1);
    EXPECT_TRUE(window->pendingSearchFocus());
    // The next appearance serves the pending request 0.15 s later and clears it.
    stack->hide();
    stack->show();
    // The request is still pending, but its 0.15 s have not begun to pass on the scheduler.
    EXPECT_EQ(page.focusCount(), 1);
    // 149 ms and then 1 ms pin the delay to exactly 150 ms.
    delays.advance(149ms);
    EXPECT_EQ(page.focusCount(), 1);
    delays.advance(1ms);
    EXPECT_EQ(page.focusCount(), 2);
    EXPECT_FALSE(window->pendingSearchFocus());
    // Shown again without a request: nothing.
    stack->hide();
    stack->show();
    delays.advance(1s);
    EXPECT_EQ(page.focusCount(), 2);
}

TEST_F(ExploreTest, QueriesWithADigitAreLoggedAsCodes) {
    // One card against a total of 3 tells the two apart: the event must report the total.
    answer("4/102", 1, {1}, 3);
    open(QStringLiteral("4/102"));
    ASSERT_TRUE(settle());
    const auto events = sink->sent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].parameters.at("query_kind"), TelemetryValue::string("code"));
    EXPECT_EQ(events[0].parameters.at("results"), TelemetryValue::integer(3));
}

}  // namespace
}  // namespace marrowby
