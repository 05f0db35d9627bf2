// The home page: its width regimes, its four states, the user's picks and the loads behind it.
#include "HomeViewFixture.h"

#include "MarrowbyFeatures/Home/HomeHero.h"
#include "MarrowbyFeatures/Home/HomeView.h"
#include "MarrowbyFeatures/Home/MapLegend.h"
#include "MarrowbyFeatures/Home/RouteMap.h"
#include "MarrowbyFeatures/Home/StationPanel.h"
#include "MarrowbyFeatures/Home/StripMap.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Games/GameChip.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

using testsupport::FakeResponse;

// Drives a whole HomeView against the scripted service and checks which state it shows, what the
// user's picks change and what late or failed answers do. makeView builds and sizes a page whose
// loads run in the background, so tests spin the event loop until a condition holds and only then
// look at the page. A test that needs a failure replaces the route before it makes the view, and
// serves the catalogue again before a retry. The page's search callback writes into query, which
// outlives the views because TearDown destroys them first.
class HomePage : public HomeViewFixture {
protected:
    HomeView* makeView(std::optional<int> width = 1200) {
        auto* view = keep(
            new HomeView({model.get(), nullptr, &cache, [this](const QString& q) { query = q; }}));
        // Without a width the view is neither resized nor shown, which leaves it as it is before
        // its first resize.
        if (width) {
            view->resize(*width, 1400);
            view->show();
        }
        return view;
    }
    // Returns at once if shelves are already there, and false after ten seconds without any. The
    // caller has to assert the result, or its later checks would run on a half-loaded page.
    bool waitShelves(HomeView* view) {
        return QTest::qWaitFor([&] { return !view->shelves().empty(); }, 10'000);
    }
    // isVisibleTo asks about the chain of parents up to root, so the answer does not depend on the
    // window being on screen. A null widget counts as not visible, which suits parts that exist
    // only in some states.
    static bool visibleIn(QWidget* w, QWidget* root) { return w && w->isVisibleTo(root); }

    QString query;
};

TEST_F(HomePage, WidthDecidesHeaderMapAndProofPanel) {
    struct Case {
        int width;
        bool wide;
        bool strip;
    };
    // The widths stand on both sides of the two limits: 1100 is the first wide header, and 759 the
    // first width that swaps the route map for the strip.
    for (const Case c : {Case{1100, true, false}, Case{1099, false, false}, Case{760, false, false},
                         Case{759, false, true}}) {
        // Each width gets a new view. The earlier ones live on until TearDown and share the model
        // and the cache with it.
        HomeView* view = makeView(c.width);
        ASSERT_TRUE(waitShelves(view)) << c.width;
        EXPECT_EQ(view->pageWidth(), c.width);
        EXPECT_EQ(view->isWideHeader(), c.wide) << c.width;
        EXPECT_EQ(visibleIn(view->stripMap(), view), c.strip) << c.width;
        EXPECT_EQ(visibleIn(view->routeMap(), view), !c.strip) << c.width;
        // The proof panel stands in the left column of a wide header, else under the station panel.
        const QPoint proof = view->proofPanel()->mapTo(view, QPoint(0, 0));
        // Both corners are mapped into the view's own coordinates. The two panels may have
        // different parents, so their plain y values could not be compared.
        const QPoint panel = view->stationPanel()->mapTo(view, QPoint(0, 0));
        EXPECT_EQ(proof.y() > panel.y(), !c.wide) << c.width;
    }
}

TEST_F(HomePage, BeforeTheFirstResizeItIsANarrowPageWithTheRouteMap) {
    HomeView* view = makeView(std::nullopt);
    EXPECT_EQ(view->pageWidth(), HomeView::initialWidth);
    // Both flags being false places initialWidth between the two limits, from 760 to 1099.
    EXPECT_FALSE(view->isWideHeader());
    EXPECT_FALSE(view->showsStripMap());
}

TEST_F(HomePage, ShowsTheMapWithTheShelfOfTheDaySelectedByDefault) {
    HomeView* view = makeView();
    ASSERT_TRUE(waitShelves(view));
    EXPECT_EQ(view->shown(), HomeView::Shown::map);
    EXPECT_EQ(view->lines().size(), 6u);
    // The default is not a pick: selected() stays empty while station() falls back to the shelf of
    // the day. Code that needs to know whether the user chose something must ask selected().
    EXPECT_FALSE(view->selected());
    // Worked out from the view's own shelves and the test clock, so the expectation holds
    // whichever shelf that day's number falls on.
    const auto day = Home::shelfOfTheDay(view->shelves(), toDate(clock->wallNow()));
    ASSERT_TRUE(day);
    EXPECT_EQ(view->station(), (Home::Station{day->game, day->set.id}));
    EXPECT_EQ(view->stationPanel()->stationKey(), "US:" + std::to_string(day->set.id));
    EXPECT_FALSE(visibleIn(view->loadingBlock(), view));
    // One chip for each of the six lines, plus "All games" at index 0.
    EXPECT_EQ(view->lineChips().size(), 7);
}

TEST_F(HomePage, WithoutGamesTheLoadingBlockStays) {
    // An empty list is a successful answer, so it must leave failure() empty. Compare the 500 in
    // the next test.
    service.on("GET", "/v1/games", FakeResponse{200, {}, "[]"});
    HomeView* view = makeView();
    // The page is expected to stay as it is, so there is no change to wait for; the end of the
    // model's work is the signal instead.
    ASSERT_TRUE(waitDrained(*model));
    EXPECT_EQ(view->shown(), HomeView::Shown::loading);
    EXPECT_TRUE(visibleIn(view->loadingBlock(), view));
    EXPECT_FALSE(view->failure());
}

TEST_F(HomePage, GamesThatCannotBeLoadedAreAFailureWithItsRetryNeverAWait) {
    service.on("GET", "/v1/games", FakeResponse{500, {}, R"({"error": "server_error"})"});
    HomeView* view = makeView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->failure().has_value(); }, 10'000));
    EXPECT_EQ(view->shown(), HomeView::Shown::failed);
    EXPECT_TRUE(visibleIn(view->failureMessage(), view));
    auto* again = view->failureMessage()->findChild<QAbstractButton*>(QStringLiteral("homeRetry"));
    // The button is found by its object name; the assertion stops the test before a null pointer
    // is clicked.
    ASSERT_NE(again, nullptr);

    // The service answers again: the retry brings the map.
    catalogue.serve(service);
    again->click();
    ASSERT_TRUE(waitShelves(view));
    EXPECT_EQ(view->shown(), HomeView::Shown::map);
    // The accessor gives null once the map is back, so callers must check it before use.
    EXPECT_FALSE(view->failureMessage());
}

TEST_F(HomePage, AMessageFailureWithoutFloorsShowsTheMessageInsteadOfTheLoadingBlock) {
    // One game's error is enough: the other five still answer, yet the page ends in the failed
    // state.
    service.on("GET", "/v1/games/mtg/sets", FakeResponse{400, {}, R"({"error": "bad"})"});
    HomeView* view = makeView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->failure().has_value(); }, 10'000));
    EXPECT_EQ(view->shown(), HomeView::Shown::failed);
    EXPECT_TRUE(visibleIn(view->failureMessage(), view));
    // A failure is said, never shown under a spinner as if still on its way.
    EXPECT_FALSE(visibleIn(view->loadingBlock(), view));
    // An ordinary failure sends no event. Only the cooldown test below expects one.
    EXPECT_TRUE(sink->sent().empty());
}

TEST_F(HomePage, ACooldownReplacesThePageLogsOnceAndItsRetryBringsTheMapBack) {
    service.on("GET", "/v1/games/mtg/sets",
               FakeResponse{429, {{"Retry-After", "30"}}, R"({"error": "rate_limited"})"});
    HomeView* view = makeView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->failure().has_value(); }, 10'000));
    EXPECT_EQ(view->shown(), HomeView::Shown::cooldown);
    EXPECT_TRUE(visibleIn(view->cooldownView(), view));
    // The cooldown takes the place of the whole page, the search question included, and does not
    // just cover the map.
    EXPECT_FALSE(visibleIn(view->question(), view));
    const auto sent = sink->sent();
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "cooldown_shown");

    catalogue.serve(service);
    clock->advance(std::chrono::seconds(31));  // the service's wait is over
    view->retry();
    ASSERT_TRUE(waitShelves(view));
    EXPECT_EQ(view->shown(), HomeView::Shown::map);
    EXPECT_FALSE(view->failure());
    // Still the one event from before: neither the retry nor the return of the map logs again.
    EXPECT_EQ(sink->sent().size(), 1u);
}

TEST_F(HomePage, AFailedShelvesStepKeepsTheNewFloorsWithoutAMessage) {
    // The floors come from the sets routes and stay intact; only the later step, which fetches
    // cards for the shelves, meets an error.
    service.on("GET", "/v1/sets/101/cards", FakeResponse{400, {}, R"({"error": "bad"})"});
    HomeView* view = makeView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->failure().has_value(); }, 10'000));
    EXPECT_EQ(view->floors().size(), 6u);
    EXPECT_TRUE(view->shelves().empty());
    // A set failure() does not by itself mean a failed page. With floors to draw, the map stays up
    // and the error is shown nowhere, so shown() has to decide what is visible.
    EXPECT_EQ(view->shown(), HomeView::Shown::map);
    EXPECT_FALSE(view->failureMessage());
}

TEST_F(HomePage, ChipsFocusLinesAndMoveTheSelection) {
    HomeView* view = makeView();
    ASSERT_TRUE(waitShelves(view));
    // Returns a copy of the line, or an empty line if no slug matches; the checks on focus and
    // selection would then fail.
    const auto lineOf = [&](const std::string& slug) {
        for (const auto& l : view->lines()) {
            if (l.slug == slug) return l;
        }
        return Home::Line{};
    };
    // A game with a shelf: its shelf set; the focus marks its chip.
    view->chooseLine(lineOf("pokemon"));
    EXPECT_EQ(view->focusLine(), "pokemon");
    EXPECT_EQ(view->selected(), (Home::Station{"pokemon", 202}));
    EXPECT_TRUE(view->lineChips().at(2)->isSelected());
    EXPECT_FALSE(view->lineChips().at(0)->isSelected());

    // "All games" clears the focus and keeps the station.
    view->chooseAllGames();
    EXPECT_FALSE(view->focusLine());
    EXPECT_EQ(view->selected(), (Home::Station{"pokemon", 202}));
    EXPECT_TRUE(view->lineChips().at(0)->isSelected());

    // A click on the chip itself does the same as chooseLine.
    QTest::mouseClick(view->lineChips().at(4), Qt::LeftButton);
    EXPECT_EQ(view->focusLine(), "mtg");
    EXPECT_EQ(view->selected(), (Home::Station{"mtg", 401}));

    // A station pick changes the selection only; a line switch the focus only.
    view->select({"lorcana", 503});
    // Focus and selection are separate values. The page may select a lorcana station while the mtg
    // line has the focus, and code that changes one must leave the other alone.
    EXPECT_EQ(view->focusLine(), "mtg");
    view->switchLine("yugioh");
    EXPECT_EQ(view->selected(), (Home::Station{"lorcana", 503}));
    EXPECT_EQ(view->focusLine(), "yugioh");
}

TEST_F(HomePage, AGameWithoutAShelfSelectsItsLastStop) {
    // No card of set 4xx qualifies and the fallback has too few images: no mtg shelf.
    for (std::int64_t id : {401, 402, 403, 404})
        service.on("GET", "/v1/sets/" + std::to_string(id) + "/cards",
                   FakeResponse{200, {}, R"({"page": {"total": 0, "page": 1, "per_page": 12},
                                "items": []})"});
    HomeView* view = makeView();
    // The other games still get their shelves, so this wait ends even though mtg has none.
    ASSERT_TRUE(waitShelves(view));
    for (const auto& line : view->lines()) {
        if (line.slug == "mtg") view->chooseLine(line);
    }
    // Set 401 is mtg's newest set, and stops run from old to new, so it is the last one on the
    // line.
    EXPECT_EQ(view->selected(), (Home::Station{"mtg", 401}));
}

TEST_F(HomePage, AnExampleChipWritesTheSearchText) {
    HomeView* view = makeView();
    // Read without waiting for any load: the question and its chips are there from the start.
    const auto chips = view->question()->chips();
    ASSERT_EQ(chips.size(), 4);
    QStringList titles;
    for (Chip* chip : chips) titles.append(chip->text());
    EXPECT_EQ(titles, HomeView::examples());
    // The comparison above ties the chips to examples(); this one pins the actual words, so a
    // change to that list shows up here as well.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("OP05-119"), QStringLiteral("199/165"),
                                   QStringLiteral("MEW 25"), QStringLiteral("Charizard ex")}));
    QTest::mouseClick(chips.at(2), Qt::LeftButton);
    EXPECT_EQ(query, QStringLiteral("MEW 25"));
}

TEST_F(HomePage, TheHeroTitleIsOneHeadingAndStaysOnOneLineWhenNarrow) {
    for (int width : {420, 900, 1200}) {
        // The layout gives the title the height of its two lines at any width.
        HomeView* page = makeView(width);
        // The height is checked only after the window is exposed, when the layout has given the
        // title its real size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
        HomeTitle* shown = page->question()->title();
        EXPECT_GE(shown->height(), shown->sizeHint().height()) << width;
    }
    HomeView* view = makeView(420);
    HomeTitle* title = view->question()->title();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(title);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Heading);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("What is your card worth?"));
    // No children, so assistive technology meets one heading with one name and not the separate
    // lines of the title.
    EXPECT_EQ(iface->childCount(), 0);
    // Never below 70 % of 44 px, then elided instead of wrapped.
    EXPECT_EQ(title->fontSizeFor(100), HomeTitle::fullSize * HomeTitle::minimumScale);
    EXPECT_EQ(title->fontSizeFor(10'000), HomeTitle::fullSize);
    // At 150 px the text does not fit even at the smallest size, 0.7 × 44 = 30.8, so the first
    // line has to end in an ellipsis, U+2026.
    title->resize(150, title->height());
    EXPECT_TRUE(title->shownLines().at(0).endsWith(QChar(0x2026)));
}

// The vertical sign stands 14 beside the title's letters, wide or narrow, never at the far end.
TEST_F(HomePage, TheSignStandsBesideTheTitle) {
    for (int width : {520, 900, 1400}) {
        HomeView* page = makeView(width);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
        // Lets pending layout events run, so that the geometry read below is final.
        QCoreApplication::processEvents();
        HomeQuestion* question = page->question();
        // The widget's rectangle includes its bleed margins. They are taken off here, and the sign
        // is reduced to its content rectangle, so the gap is measured between what is visibly
        // drawn.
        const QRect title =
            question->title()->geometry().marginsRemoved(bleedOf(question->title()));
        const QWidget* sign = question->sign();
        const QRect plate(sign->mapTo(question, contentRectOf(sign).topLeft()),
                          contentRectOf(sign).size());
        // QRect::right() is the last pixel inside, hence the extra 1: a title ending at pixel 99
        // and a plate starting at 114 leave pixels 100 to 113, which is 14.
        EXPECT_EQ(plate.left() - title.right() - 1, 14) << width;
        EXPECT_LE(plate.right(), question->width() - 1) << width;
    }
}

TEST_F(HomePage, AMarketChangeKeepsTheMapAndDropsTheOlderLoad) {
    HomeView* view = makeView();
    ASSERT_TRUE(waitShelves(view));
    // A copy taken before the market changes, so the later comparisons are against fixed values
    // and not the view's current ones.
    const auto usShelves = view->shelves();
    const auto selected = Home::Station{"lorcana", 503};
    view->select(selected);

    // The EU walks hang; the map stays as it was meanwhile.
    for (const auto& [slug, plans] : catalogue.games)
        for (const auto& plan : plans)
            service.on(
                "GET", "/v1/sets/" + std::to_string(plan.id) + "/cards",
                [plan](const testsupport::FakeRequest& r) {
                    // Every EU page is priced: its shelves would differ from the US ones.
                    auto eu = plan;
                    // Twelve priced cards on each EU page would give other shelves than the US
                    // plan. A leaked EU result would therefore show up in the comparison with
                    // usShelves.
                    eu.priced = 12;
                    const bool isEU = testsupport::HomeCatalogue::query(r, "market") == "EU";
                    return FakeResponse{
                        200,
                        {},
                        JSON::encode(testsupport::HomeCatalogue::cards(isEU ? eu : plan, true, 12)),
                        isEU ? std::chrono::milliseconds(1500) : std::chrono::milliseconds(0)};
                });
    // The market changes only after every cards route is replaced; otherwise some EU requests
    // could get the quick standard answer.
    model->setMarket(Market::eu);
    // Waits until an EU request has really reached the service. Without this the checks below
    // could pass simply because the new load had not begun.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& r : service.requests()) {
                if (r.path.ends_with("/cards") &&
                    testsupport::HomeCatalogue::query(r, "market") == "EU") {
                    return true;
                }
            }
            return false;
        },
        10'000));
    EXPECT_EQ(view->shelves(), usShelves);
    EXPECT_EQ(view->lines().size(), 6u);
    EXPECT_EQ(view->selected(), selected);

    // Back to US before the EU answers: the EU load is dropped, never stored on screen.
    model->setMarket(Market::us);
    // Waits for the model's work to end, the delayed EU load included, so a late store would have
    // happened before the shelves are compared.
    ASSERT_TRUE(waitDrained(*model));
    EXPECT_EQ(view->shelves(), usShelves);
    EXPECT_EQ(view->selected(), selected);
}

TEST_F(HomePage, TheLegendIsOneAccessibleElementOfFourEntries) {
    HomeView* view = makeView();
    ASSERT_TRUE(waitShelves(view));
    MapLegend* legend = view->legend();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(legend);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->childCount(), 0);
    EXPECT_EQ(iface->text(QAccessible::Name),
              QStringLiteral("Set, Selected, Prices arriving, Interchange: one release in two "
                             "languages"));
    // Four widgets on screen but no accessible children: the single name above has to carry the
    // text of all the entries, so a new entry must be added there too.
    EXPECT_EQ(legend->entryWidgets().size(), 4);
}

}  // namespace
}  // namespace marrowby::test
