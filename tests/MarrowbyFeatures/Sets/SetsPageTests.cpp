/*
 * Tests the sets page from its pure filter and grouping helpers up to complete loads against a
 * local fake service. A page test registers its answers first, then opens the page, which asks for
 * the games and then for the sets of those with cards. Waiting with qWaitFor turns the event loop,
 * and that is when answers reach the page; the checks then read its cache, content and failure.
 * Where the order of two answers matters, gates hold them back at the service until the test lets
 * them go.
 */
#include "Gate.h"
#include "SetsPageFixture.h"
#include "TestSupport.h"

#include "MarrowbyFeatures/Sets/DesktopSetsView.h"
#include "MarrowbyFeatures/Sets/SetTile.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Games/GameChip.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using test::gameJSON;
using test::json;
using test::setJSON;

Game game(std::string slug, std::int64_t cards) {
    Game g;
    g.slug = std::move(slug);
    g.cards = cards;
    return g;
}

// The release date is optional because a missing date and an empty one are separate inputs to the
// release filter.
CardSet set(std::int64_t id, std::int64_t cards, std::optional<std::string> released) {
    CardSet s;
    s.id = id;
    s.code = "s" + std::to_string(id);
    s.cards = cards;
    s.releaseDate = std::move(released);
    return s;
}

// Reduces games to their slugs, so a failed comparison shows readable names and the order is
// checked as well.
std::vector<std::string> slugs(const std::vector<Game>& games) {
    return testsupport::collect(games, &Game::slug);
}

std::vector<std::int64_t> ids(const std::vector<CardSet>& sets) {
    return testsupport::collect(sets, &CardSet::id);
}

TEST(DesktopSetsView, ShownGamesFollowTheLineOrderThenTheServiceOrder) {
    struct Case {
        std::vector<Game> games;
        std::vector<std::string> shown;
    };
    // In the first case pokemon overtakes mtg although it comes last, and zeta, which has no place
    // in the line, follows. The second case shows that such games are not sorted by name.
    const Case cases[] = {
        {{game("mtg", 5), game("zeta", 5), game("pokemon", 5)}, {"pokemon", "mtg", "zeta"}},
        {{game("zeta", 5), game("alpha", 5)}, {"zeta", "alpha"}},
        // A game without cards gets no chip and no panel.
        {{game("pokemon", 0), game("mtg", 1)}, {"mtg"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slugs(DesktopSetsView::shownGames(c.games)), c.shown);
    }
}

TEST(DesktopSetsView, ReleasedSetsNeedTwentyCardsAndADateNoLaterThanToday) {
    const std::vector<CardSet> sets{
        set(1, 19, "2024-01-01"),                            // too few cards
        set(2, 20, "2024-01-01"), set(3, 30, "2026-12-16"),  // released today
        set(4, 30, "2026-12-17"),                            // tomorrow
        set(5, 30, std::nullopt), set(6, 30, ""),            // no date counts as released
    };
    // Today is passed in, so the result does not depend on the clock. Both limits are inclusive:
    // set 2 has exactly 20 cards and set 3 is dated today.
    EXPECT_EQ(ids(DesktopSetsView::releasedSets(sets, "pokemon", "2026-12-16")),
              (std::vector<std::int64_t>{2, 3, 5, 6}));
}

TEST(DesktopSetsView, ShelvesGroupByFirstAppearanceOfTheirLabel) {
    std::vector<CardSet> sets{set(1, 5, "2023-01-01"), set(2, 5, "2022-05-01"),
                              set(3, 5, "2023-09-01"), set(4, 5, std::nullopt)};
    // A series takes precedence over the year as the label. Sets 1 and 3 therefore share a shelf
    // although set 2 lies between them, set 2 falls back to "2022", and set 4 has neither.
    sets[0].series = "Scarlet";
    sets[2].series = "Scarlet";
    const auto shelves = DesktopSetsView::shelves(sets, "pokemon");
    ASSERT_EQ(shelves.size(), 3U);
    EXPECT_EQ(shelves[0].label, "Scarlet");
    EXPECT_EQ(ids(shelves[0].sets), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(shelves[1].label, "2022");
    EXPECT_EQ(shelves[2].label, "Other");
}

TEST(DesktopSetsView, CountLineGroupsCardsButNotSets) {
    Game g = game("pokemon", 1234567);
    g.sets = 1200;
    // The locale is an argument, so the separators are the same on every machine.
    EXPECT_EQ(DesktopSetsView::countLine(g, "en_US"), "1200 sets · 1,234,567 cards");
}

// Drives one page per test. The page pointer is null until open() has run, so the helpers that
// read labels must not be called before it.
class SetsPageTest : public test::SetsPageFixture {
protected:
    // Hosting the page starts its load, so the service's answers have to be registered before this
    // call.
    DesktopSetsView* open() {
        page = new DesktopSetsView(env);
        host(page);
        return page;
    }
    // Counts what reached the service, not what the page holds, so a repeated fetch shows up even
    // when its answer is the same.
    std::size_t requestsFor(const std::string& slug) const {
        return requests("GET", "/v1/games/" + slug + "/sets").size();
    }
    [[nodiscard]] std::vector<QString> texts() const {
        std::vector<QString> out;
        // The labels are looked up anew on each call, because the page may have replaced its
        // content widget since the last one.
        for (auto* label : page->contentWidget()->findChildren<QLabel*>()) {
            out.push_back(label->text());
        }
        return out;
    }
    [[nodiscard]] bool shows(const QString& text) const {
        const auto all = texts();
        // The whole text of a label has to match; a part of it is not enough.
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Until a request for each game's sets waits at its gate.
    [[nodiscard]] static bool heldAtTheSite(const testsupport::Gate& first,
                                            const testsupport::Gate& second) {
        // Once both requests are held, neither answer can have arrived, and the order in which the
        // gates open decides the rest.
        return QTest::qWaitFor([&] { return first.held() == 1 && second.held() == 1; }, 10'000);
    }
    // Until only `running` calls of the runner are left, without turning the event loop: the
    // answers of the others wait, unapplied, in the order they came in.
    [[nodiscard]] static bool callsLeft(TaskRunner& runner, int running) {
        QDeadlineTimer limit(10'000);
        // Sleeps instead of calling qWaitFor, which would deliver the finished answers to the
        // page. With two calls and a limit of one, it returns when the first worker is done.
        while (runner.pool()->activeThreadCount() > running) {
            if (limit.hasExpired()) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    DesktopSetsView* page = nullptr;
};

TEST_F(SetsPageTest, FetchesEachGameWithCardsOnceAcrossAppearances) {
    service.on("GET", "/v1/games",
               json("[" + gameJSON("pokemon", 2, 100) + "," + gameJSON("mtg", 1, 50) + "," +
                    gameJSON("empty", 0, 0) + "]"));
    service.on("GET", "/v1/games/pokemon/sets",
               json("[" + setJSON(1, "pokemon", 30) + "," + setJSON(2, "pokemon", 40) + "]"));
    service.on("GET", "/v1/games/mtg/sets", json("[]"));
    open();
    // The cache has one entry per game, so size 2 means both answers were applied, including the
    // empty list for mtg.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->sets().size() == 2; }, 10'000));
    EXPECT_EQ(requestsFor("pokemon"), 1U);
    EXPECT_EQ(requestsFor("mtg"), 1U);
    EXPECT_EQ(requestsFor("empty"), 0U);
    // Chips: "All games" and one per game with cards.
    EXPECT_EQ(page->chipRow()->findChildren<GameChip*>().size(), 3);
    // An empty fetched list is cached: its panel says so, and it is not fetched again.
    EXPECT_TRUE(shows("No released sets with 20 or more cards yet."));

    page->hide();
    page->show();
    // Lets any request started by the second appearance finish first; otherwise the counts below
    // could be read too early.
    ASSERT_TRUE(test::waitDrained(*model));
    EXPECT_EQ(requestsFor("pokemon"), 1U);
    EXPECT_EQ(requestsFor("mtg"), 1U);
}

TEST_F(SetsPageTest, OverviewShowsFourTilesAndTheListShowsEverySet) {
    std::string sets = "[";
    for (int i = 1; i <= 6; ++i) {
        // Set 6 gets 5 cards, below the overview's minimum of 20; sets 1 to 5 get 30.
        sets += (i > 1 ? "," : "") + setJSON(i, "pokemon", i == 6 ? 5 : 30);
    }
    sets += "," + setJSON(7, "pokemon", 30, R"(, "releaseDate": "2999-01-01")") + "]";
    service.on("GET", "/v1/games", json("[" + gameJSON("pokemon", 7, 100) + "]"));
    service.on("GET", "/v1/games/pokemon/sets", json(sets));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->sets().size() == 1; }, 10'000));
    // Five sets qualify, as 6 is too small and 7 lies in the future, so the four tiles show the
    // overview's cap and not just its filter.
    EXPECT_EQ(page->contentWidget()->findChildren<SetTile*>().size(), 4);
    EXPECT_EQ(page->windowTitle(), "Sets");

    page->setGame("pokemon");
    EXPECT_EQ(page->content(), DesktopSetsView::Content::list);
    EXPECT_EQ(page->windowTitle(), GameSign::of(QStringLiteral("pokemon")).name);
    ASSERT_NE(page->shelfList(), nullptr);
    EXPECT_EQ(page->shelfList()->rowCount(), 7) << "small and future sets too";
    EXPECT_EQ(requestsFor("pokemon"), 1U) << "a chip changes the selection only";

    // A row opens the set's page on the stack, once the new list is laid out under the click.
    SetShelfList* list = page->shelfList();
    // Computed again on each use, since the row can move while the new list is still being laid
    // out.
    const auto row = [&] { return list->rowRect(0).center().toPoint(); };
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->isVisible() && list->visibleRegion().contains(row()); }, 10'000));
    int emitted = 0;
    QObject::connect(list, &SetShelfList::opened, [&] { ++emitted; });
    // The click goes to the list in its own coordinates. The signal count and the pushed route are
    // checked separately, which tells a missed click from a page that did not react.
    QTest::mouseClick(list, Qt::LeftButton, {}, row());
    EXPECT_EQ(emitted, 1);
    ASSERT_EQ(pushed.size(), 1U);
    EXPECT_EQ(pushed[0], (SetRoute{1, "Set 1"}));
}

TEST_F(SetsPageTest, AnUnknownSlugNamesItself) {
    service.on("GET", "/v1/games", json("[" + gameJSON("zeta", 1, 10) + "]"));
    service.on("GET", "/v1/games/zeta/sets", json("[]"));
    open();
    // No display name is known for this slug, so the title falls back to the slug itself.
    page->setGame("zeta");
    EXPECT_EQ(page->windowTitle(), "zeta");
}

TEST_F(SetsPageTest, RowsCountCollectedCardsOfTheSet) {
    service.on("GET", "/v1/games", json("[" + gameJSON("pokemon", 1, 100) + "]"));
    service.on("GET", "/v1/games/pokemon/sets", json("[" + setJSON(10, "pokemon", 100) + "]"));
    // The holdings are in the model before the page opens, so the first rows already have their
    // counts.
    hold(1, 10, "h1");
    hold(1, 10, "h2");  // the same card again
    open();
    page->setGame("pokemon");
    // The game is chosen before its sets are awaited, so the choice has to survive their arrival.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->shelfList()->rowCount() == 1; }, 10'000));
    EXPECT_EQ(page->shelfList()->row(0).accessibleLabel(), "Set 10, 100 cards, 1 collected");
    // A new holding updates the row without a fetch.
    hold(2, 10, "h3");
    // No event loop runs between the new holding and this check, so the row has to be updated
    // within the model's reload.
    EXPECT_EQ(page->shelfList()->row(0).collected(), 2);
    EXPECT_EQ(requestsFor("pokemon"), 1U);
}

TEST_F(SetsPageTest, AFailureShowsOnlyWhileNothingIsCached) {
    service.on("GET", "/v1/games",
               json("[" + gameJSON("pokemon", 1, 100) + "," + gameJSON("mtg", 1, 50) + "]"));
    testsupport::Gate pokemonSets;
    testsupport::Gate mtgSets;
    // The handler blocks inside the service, not in the test, so the page keeps running while its
    // request is pending.
    service.on("GET", "/v1/games/pokemon/sets", [&](const testsupport::FakeRequest&) {
        pokemonSets.wait();
        return json("[" + setJSON(1, "pokemon", 30) + "]");
    });
    service.on("GET", "/v1/games/mtg/sets", [&](const testsupport::FakeRequest&) {
        mtgSets.wait();
        return json(R"({"error": "boom"})", 0ms, 500);
    });
    open();
    ASSERT_TRUE(heldAtTheSite(pokemonSets, mtgSets));
    // One game's sets are in before the other game's failure.
    pokemonSets.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->sets().contains("pokemon"); }, 10'000));
    mtgSets.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->failure().has_value(); }, 10'000));
    // One cached game is enough to keep the overview; the failure stays in the panel of the game
    // it belongs to.
    EXPECT_EQ(page->content(), DesktopSetsView::Content::overview);
    // The failed game's panel says so; it does not wait for sets that are not coming.
    EXPECT_FALSE(shows(QStringLiteral("Loading…")));
    EXPECT_TRUE(shows(QStringLiteral("Couldn't load these sets. ") +
                      QString::fromStdString(page->failure()->message())));
    // A status of 500 is an ordinary failure. The 429 in the parameterized test below is the one
    // that counts as a cooldown.
    EXPECT_FALSE(page->failure()->isCooldown());
}

TEST_F(SetsPageTest, GamesThatCannotBeLoadedAreAFailureNeverAWait) {
    service.on("GET", "/v1/games", json(R"({"error": "server_error"})", 0ms, 500));
    open();
    // Without the list of games there is nothing to ask sets for, so this failure has to end the
    // loading state by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->failure().has_value(); }, 5000));
    EXPECT_EQ(page->content(), DesktopSetsView::Content::failure);
    // The cast gives null for another kind of widget, so the check after it proves that the
    // content was replaced.
    auto* empty = qobject_cast<EmptyState*>(page->contentWidget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleText()->text(), "Couldn't load the sets");
}

TEST_F(SetsPageTest, AFailureWithAnEmptyCacheReplacesTheContent) {
    service.on("GET", "/v1/games", json("[" + gameJSON("pokemon", 1, 100) + "]"));
    // Here the games did load and only the sets failed. With nothing cached, the whole page still
    // turns into the failure, under the same title as when the games are missing.
    service.on("GET", "/v1/games/pokemon/sets", json(R"({"error": "boom"})", 0ms, 500));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->failure().has_value(); }, 10'000));
    EXPECT_EQ(page->content(), DesktopSetsView::Content::failure);
    auto* empty = qobject_cast<EmptyState*>(page->contentWidget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleText()->text(), "Couldn't load the sets");
}

struct FirstFailureCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    // The other game's answer is in, unapplied, when the failure is applied; else the site
    // still holds it.
    bool answerIn;
};

// Adds the parameter to the page fixture, so both cases share its helpers and setup.
class SetsPageFirstFailure : public SetsPageTest,
                             public testing::WithParamInterface<FirstFailureCase> {};

TEST_P(SetsPageFirstFailure, StopsTheOtherRequestsAndDropsTheirAnswers) {
    const FirstFailureCase& c = GetParam();
    service.on("GET", "/v1/games",
               json("[" + gameJSON("pokemon", 1, 100) + "," + gameJSON("mtg", 1, 50) + "]"));
    testsupport::Gate pokemonSets;
    testsupport::Gate mtgSets;
    service.on("GET", "/v1/games/pokemon/sets", [&](const testsupport::FakeRequest&) {
        pokemonSets.wait();
        // The header's 30 seconds are what the failure has to report further down.
        return testsupport::FakeResponse{429, {{"Retry-After", "30"}}, "{}"};
    });
    service.on("GET", "/v1/games/mtg/sets", [&](const testsupport::FakeRequest&) {
        mtgSets.wait();
        return json("[" + setJSON(2, "mtg", 30) + "]");
    });
    open();
    ASSERT_TRUE(heldAtTheSite(pokemonSets, mtgSets));
    TaskRunner& runner = *model->runner();
    pokemonSets.open();
    if (c.answerIn) {
        // Both answers come in before the event loop turns: the failure is applied first.
        ASSERT_TRUE(callsLeft(runner, 1));
        // The failure is already queued at this point, so the answer released here lines up behind
        // it.
        mtgSets.open();
        // Blocks until the workers are done without turning the event loop. The missing failure on
        // the next line confirms that nothing has been applied yet.
        ASSERT_TRUE(runner.pool()->waitForDone(10'000));
        EXPECT_FALSE(page->failure().has_value());
    }
    // The first turn of the event loop applies the failure; in the other case it is also what lets
    // the failure arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->failure().has_value(); }, 10'000));
    EXPECT_TRUE(page->failure()->isCooldown());
    EXPECT_EQ(page->failure()->seconds(), 30);
    if (!c.answerIn) {
        // The other request ends while the site still holds its answer: it was stopped.
        ASSERT_TRUE(test::waitDrained(*model));
        EXPECT_EQ(mtgSets.held(), 1);
        // Releases the handler only after the request has ended, so its late answer is offered to
        // a load that is already over.
        mtgSets.open();
    }
    ASSERT_TRUE(test::waitDrained(*model));
    // Set 2 of mtg was a valid answer, yet it must not appear: after the first failure nothing
    // else from that load enters the cache.
    EXPECT_TRUE(page->sets().empty()) << "the other answer of the same load is dropped";
    EXPECT_EQ(page->content(), DesktopSetsView::Content::failure);
    // Without this flag the loop would pass when no such event was sent, since its check runs only
    // on a match.
    bool logged = false;
    for (const auto& sent : sink->sent()) {
        if (sent.name != "cooldown_shown") continue;
        logged = true;
        EXPECT_EQ(sent.parameters.at("screen").text(), "sets");
    }
    EXPECT_TRUE(logged);
}

// Runs the test once per order of events, with the name of the case as suffix in place of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Table, SetsPageFirstFailure,
                         testing::Values(FirstFailureCase{"AnswerHeld", false},
                                         FirstFailureCase{"AnswerIn", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marrowby
