/*
 * Drives the desktop set page from loading through filtering, checking off and failing, against a
 * fake HTTP service. Small builders encode the core types into JSON answers, and the fixture
 * pushes the page onto a real navigation stack and waits for its cards. Two kinds of state meet
 * here: the cards, detail and completion from the service, and the holdings in the local model.
 * Tests change one side and check that the grid, counts and requests follow only as far as they
 * should. Where they expect that nothing happens, they drain the model first, so a late request or
 * answer can't slip by.
 */
#include "SetsPageFixture.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Components/ProgressMeter.h"
#include "MarrowbyFeatures/Sets/CheckOffBar.h"
#include "MarrowbyFeatures/Sets/DesktopSetDetailView.h"
#include "MarrowbyFeatures/Sets/SetCardGrid.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Components/ChromeButton.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using test::json;
using testsupport::FakeRequest;
using testsupport::FakeResponse;

// The request paths and the expected completion body spell this 7 out, so they have to change with
// it.
constexpr std::int64_t kSet = 7;

// The setId ties the card to the page's set. The printing is left empty unless given, because
// adding a card without one takes another path in the model.
CardSummary setCard(std::int64_t id, std::optional<std::int64_t> printing = std::nullopt) {
    CardSummary card = test::card(id, "Card " + std::to_string(id));
    card.setId = kSet;
    card.printingId = printing;
    return card;
}

// One page of consecutive ids starting at from, each with printing id * 10: from 1 with count 2
// gives cards 1 and 2, printings 10 and 20. The total is passed separately, so it can promise more
// cards than are sent.
std::string cardList(std::int64_t from, std::int64_t count, std::int64_t total, std::int64_t page,
                     bool printed = true) {
    CardList list;
    list.page = Page{total, page, 200};
    for (std::int64_t id = from; id < from + count; ++id) {
        list.items.push_back(
            setCard(id, printed ? std::optional<std::int64_t>(id * 10) : std::nullopt));
    }
    return JSON::encode(list);
}

// The absent totals matter: without a printed total the page has no secret tile. The card count of
// 20 is the sum of the two rarities, 12 and 8, and need not match how many cards a test serves.
std::string detailJSON(std::optional<std::int64_t> printed, std::optional<std::int64_t> total,
                       std::int64_t cards = 20) {
    SetDetail detail;
    detail.id = kSet;
    detail.game = "pokemon";
    detail.code = "sv7";
    detail.name = "Stellar Crown";
    detail.series = "Scarlet & Violet";
    detail.releaseDate = "2024-09-13";
    detail.cards = cards;
    detail.printedTotal = printed;
    detail.total = total;
    detail.rarities = {RarityCount{"C", "Common", 1, "", 12}, RarityCount{"R", "Rare", 2, "", 8}};
    return JSON::encode(detail);
}

// One progress entry for the page's set. The missing cost is in minor units, so 1234 is shown as
// $12.34; with nullopt the field stays unset.
std::string completionJSON(std::int64_t owned, std::int64_t total,
                           std::optional<std::int64_t> missingMinor) {
    Completion completion;
    Completion::SetProgress progress;
    progress.set.id = kSet;
    progress.owned = owned;
    progress.total = total;
    if (missingMinor) progress.missingCost = Money{*missingMinor, "USD"};
    completion.items.push_back(progress);
    return JSON::encode(completion);
}

// Joins repeated items with commas in the order sent, so two rarity items read "C,R". An absent
// name gives an empty string.
std::string queryValue(const FakeRequest& request, const std::string& name) {
    std::string values;
    for (const auto& [key, value] : request.query) {
        if (key != name) continue;
        if (!values.empty()) values += ",";
        values += value;
    }
    return values;
}

// Holds the page under test. The helpers below read it, so open() has to come before them, and the
// service answers before open(), as showing the page starts the requests.
class SetPageTest : public test::SetsPageFixture {
protected:
    // The delay applies to the card list alone. The set's detail still says 20 cards whatever
    // number is served, which keeps the two counts apart in the expectations.
    void serveSet(std::int64_t cards = 5, std::chrono::milliseconds delay = 0ms) {
        service.on("GET", "/v1/sets/7", json(detailJSON(std::nullopt, std::nullopt)));
        service.on("GET", "/v1/sets/7/cards", json(cardList(1, cards, cards, 1), delay));
    }
    // The page is created first and handed out by the destination, so the test keeps a typed
    // pointer to the page the stack shows. The destination returns that same page for any set
    // route, so a test opens it once.
    DesktopSetDetailView* open(const QString& title = QStringLiteral("Stellar Crown")) {
        auto* root = new test::RoutePage(QStringLiteral("root"));
        host(root);
        page = new DesktopSetDetailView(env, kSet, title);
        stack->registerDestination(
            NavStack::SetDestination([this, title](const SetRoute&) { return page; }));
        stack->push(SetRoute{kSet, title.toStdString()});
        return page;
    }
    // Both conditions are needed. The old cards stay in place during a reload, so the count alone
    // could be met before the new answer is in.
    bool waitCards(std::size_t count) {
        return QTest::qWaitFor([&] { return page->cards().size() == count && !page->loading(); },
                               10'000);
    }
    std::vector<FakeRequest> cardRequests() const { return requests("GET", "/v1/sets/7/cards"); }
    // Ids as the grid shows them, after the frozen order or the filter, in contrast to
    // page->cards(), which holds what was loaded.
    std::vector<std::int64_t> visibleIds() const {
        std::vector<std::int64_t> ids;
        for (const CardSummary& card : page->visibleCards()) ids.push_back(card.id);
        return ids;
    }
    DesktopSetDetailView* page = nullptr;
};

// Selections made in any order must give one key, or the same question would be taken for a new
// one: R and C become "C,R". The market is part of it because the answer depends on it.
TEST(SetDetailKeys, CardKeySortsRaritiesAndNamesTheMarket) {
    struct Case {
        std::string sort;
        std::set<std::string> rarities;
        std::string market;
        std::string key;
    };
    const Case cases[] = {
        {"number", {}, "US", "number||US"},
        {"price", {"R", "C"}, "EU", "price|C,R|EU"},
        {"name", {"SIR"}, "JP", "name|SIR|JP"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopSetDetailView::cardKeyOf(c.sort, c.rarities, c.market), c.key);
    }
}

// The tile's text is the total less the printed total, 175 - 150 giving "+25". A total of 140 or
// none at all gives "+0", while a missing printed total gives no text, so there is no tile.
TEST(SetDetailKeys, SecretTileNeedsAPrintedTotalAndNeverGoesNegative) {
    struct Case {
        std::optional<std::int64_t> printed;
        std::optional<std::int64_t> total;
        std::optional<QString> secret;
    };
    const Case cases[] = {
        {std::nullopt, 200, std::nullopt}, {150, std::nullopt, QStringLiteral("+0")},
        {150, 150, QStringLiteral("+0")},  {150, 140, QStringLiteral("+0")},
        {150, 175, QStringLiteral("+25")},
    };
    for (const Case& c : cases) {
        CardSetFields set;
        set.printedTotal = c.printed;
        set.total = c.total;
        EXPECT_EQ(DesktopSetDetailView::secretText(set), c.secret);
    }
}

TEST(SetDetailKeys, VisibleRowsFollowTheFrozenIdsElseTheFilter) {
    // Card 2 appears twice on purpose: the filter keeps both rows, while a frozen id finds only
    // the first.
    std::vector<CardSummary> cards{setCard(1), setCard(2), setCard(3), setCard(2)};
    const std::unordered_set<std::int64_t> owned{2};
    struct Case {
        std::optional<std::vector<std::int64_t>> frozen;
        // 0 shows all cards, 1 the owned ones and 2 the missing ones.
        int filter;
        // Positions in the card list, not card ids. With card 2 owned, the owned filter gives rows
        // 1 and 3. Frozen ids 3, 2, 9, 1 give rows 2, 1, 0: 9 is not in the list, and the filter
        // of 1 is ignored.
        std::vector<int> rows;
    };
    const Case cases[] = {
        {std::nullopt, 0, {0, 1, 2, 3}},
        {std::nullopt, 1, {1, 3}},
        {std::nullopt, 2, {0, 2}},
        // Frozen: its order, the first card of each id, gone ids skipped, no filter.
        {std::vector<std::int64_t>{3, 2, 9, 1}, 1, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopSetDetailView::visible(cards, c.frozen, c.filter, owned), c.rows);
    }
}

// The service claims 5000 cards and fills each page it is asked for, so nothing but the page's own
// limit ends the loading: 15 * 200 = 3000.
TEST_F(SetPageTest, LoadsAllPagesOfTheSetWithTheKeyItems) {
    service.on("GET", "/v1/sets/7", json(detailJSON(std::nullopt, std::nullopt, 3000)));
    service.on("GET", "/v1/sets/7/cards", [](const FakeRequest& request) {
        // Ids run on across pages: page 1 has 1 to 200 and page 2 starts at (2 - 1) * 200 + 1 =
        // 201. No card repeats, so 3000 rows prove that the pages were joined.
        const std::int64_t pageNumber = std::stoll(queryValue(request, "page"));
        return json(cardList((pageNumber - 1) * 200 + 1, 200, 5000, pageNumber));
    });
    open();
    ASSERT_TRUE(waitCards(3000));
    const auto sent = cardRequests();
    EXPECT_EQ(sent.size(), 15U) << "at most 15 pages of 200";
    EXPECT_EQ(queryValue(sent[0], "sort"), "number");
    EXPECT_EQ(queryValue(sent[0], "market"), "US");
    EXPECT_EQ(queryValue(sent[0], "per_page"), "200");
    EXPECT_EQ(page->cardKey(), "number||US");
    EXPECT_EQ(page->grid()->tileModel()->rowCount(), 3000);
    // The counts are of all loaded cards, then owned, then missing. They cover what was loaded,
    // not the service's total.
    EXPECT_EQ(page->counts(), (DesktopSetDetailView::Counts{3000, 0, 3000}));
}

// Each toggle is allowed one request. Waiting for it before the next toggle keeps the two changes
// from running together, which would blur the count.
TEST_F(SetPageTest, RaritiesReloadOncePerChangeWhateverTheOrderOfSelection) {
    serveSet();
    open();
    ASSERT_TRUE(waitCards(5));
    // The chips come with the set's detail, which loads apart from the cards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rarityChips() != nullptr; }, 10'000));
    page->toggleRarity("R");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardRequests().size() == 2; }, 10'000));
    page->toggleRarity("C");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardRequests().size() == 3; }, 10'000));
    EXPECT_EQ(page->cardKey(), "number|C,R|US");
    EXPECT_EQ(queryValue(cardRequests().back(), "rarity"), "C,R");
    ASSERT_TRUE(waitCards(5));
    // The size was met above already; only after a drain does 3 also mean that no fourth request
    // was waiting.
    ASSERT_TRUE(test::waitDrained(*model));
    EXPECT_EQ(cardRequests().size(), 3U);
}

TEST_F(SetPageTest, EachAppearanceLoadsTheCardsAgainButTheSetOnlyOnce) {
    serveSet(2);
    open();
    ASSERT_TRUE(waitCards(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->detail().has_value(); }, 10'000));
    // Hiding and showing the widget stands in for navigation away and back. The cards are asked
    // again on showing, while the detail is kept.
    page->hide();  // a card page covers it
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardRequests().size() == 2; }, 10'000));
    ASSERT_TRUE(waitCards(2));
    EXPECT_EQ(requests("GET", "/v1/sets/7").size(), 1U);
    EXPECT_EQ(page->grid()->tileModel()->rowCount(), 2) << "the grid stayed while reloading";
}

TEST_F(SetPageTest, TitleIsTheLinkNameElseTheSetNameOnceLoaded) {
    serveSet();
    // An empty title is a link that didn't name the set, so the window title stays empty until the
    // detail brings one.
    open(QString());
    EXPECT_EQ(page->windowTitle(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->detail().has_value(); }, 10'000));
    EXPECT_EQ(page->windowTitle(), "Stellar Crown");
}

// The completion answer is registered from the start, so a request sent too early would be seen,
// not fail unnoticed. Its 4 owned differs from the single local holding, which shows which source
// the page uses.
TEST_F(SetPageTest, NoCompletionRequestWithoutHoldingsOfTheSet) {
    serveSet();
    service.on("POST", "/v1/completion", json(completionJSON(4, 20, 1234)));
    open();
    ASSERT_TRUE(waitCards(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->detail().has_value(); }, 10'000));
    ASSERT_TRUE(test::waitDrained(*model));
    EXPECT_TRUE(requests("POST", "/v1/completion").empty());
    // Just two tiles: the detail has no printed total, so there is no secret tile. Collected is
    // the local count while there is no completion.
    EXPECT_EQ(page->countTiles(),
              (std::vector<std::pair<QString, QString>>{{"cards", "20"}, {"collected", "0"}}));
    EXPECT_EQ(page->meter()->owned(), 0);
    EXPECT_EQ(page->meter()->total(), 20);

    // A holding of the set asks for the completion; its answer wins over the local count.
    hold(1, kSet, "h1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->progress().has_value(); }, 10'000));
    EXPECT_EQ(page->localCollected(), 1);
    EXPECT_EQ(page->countTiles().back(), (std::pair<QString, QString>{"collected", "4"}));
    EXPECT_EQ(page->meter()->owned(), 4);
    EXPECT_EQ(page->meter()->toFinish(), std::optional<QString>("$12.34"));
    // The request names the set by id in a list, so the service works out this set alone.
    const auto body = requests("POST", "/v1/completion").at(0).body;
    EXPECT_NE(body.find("[7]"), std::string::npos) << body;
}

// The page offers its loaded summaries to the cache, but only those of held cards are to be kept.
// Otherwise browsing a set would store all of it.
TEST_F(SetPageTest, CachesOwnedCardsOnly) {
    serveSet(3);
    // Card 2 is held but its summary is not cached yet.
    store->saveItem(test::holding("h2", 2));
    // The item was saved straight into the store, past the model, which learns of it only by
    // reloading.
    model->reloadLocal();
    open();
    ASSERT_TRUE(waitCards(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->cachedCards({2}).empty(); }, 10'000));
    // Finding card 2 cached doesn't mean the writing is over. The model must be idle before the
    // absence of cards 1 and 3 proves anything.
    test::waitIdle(*model);
    EXPECT_TRUE(store->cachedCards({1, 3}).empty());
}

// The late answer has cards 100 and 101, which the later one lacks, so any mix of the two would
// show in the ids.
TEST_F(SetPageTest, AStaleCardAnswerIsDropped) {
    service.on("GET", "/v1/sets/7", json(detailJSON(std::nullopt, std::nullopt)));
    service.on("GET", "/v1/sets/7/cards", [](const FakeRequest& request) {
        // The first sort answers late with other cards.
        if (queryValue(request, "sort") == "number") return json(cardList(100, 2, 2, 1), 600ms);
        return json(cardList(1, 3, 3, 1));
    });
    open();
    // The first request has to be sent before the sort changes, or there would be no stale answer
    // to drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardRequests().size() == 1; }, 10'000));
    page->setSort("price");
    ASSERT_TRUE(waitCards(3));
    ASSERT_TRUE(test::waitDrained(*model));  // the "number" answer is in and dropped
    EXPECT_EQ(visibleIds(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(page->loading());
}

TEST_F(SetPageTest, AStaleProgressAnswerIsDropped) {
    serveSet();
    // Atomic because the test reads the count while the handler, which may run on another thread,
    // increases it.
    std::atomic<int> calls{0};
    service.on("POST", "/v1/completion", [&calls](const FakeRequest&) {
        // The first answer is the slow one.
        return ++calls == 1 ? json(completionJSON(9, 20, std::nullopt), 600ms)
                            : json(completionJSON(2, 20, std::nullopt));
    });
    // Held before the page opens, so the slow request goes out for one holding. The second holding
    // then makes a new key while that one is still waiting.
    hold(1, kSet, "h1");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 10'000));
    hold(2, kSet, "h2");  // a new progress key
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->progress().has_value(); }, 10'000));
    ASSERT_TRUE(test::waitDrained(*model));  // the first answer is in and dropped
    // 9 would mean that the slow first answer had overwritten the newer one.
    EXPECT_EQ(page->progress()->owned, 2);
}

// What triggers a new request is how many holdings of the set there are. Completion concerns which
// cards are owned, so quantity 3 or a note on the same holding asks nothing.
TEST_F(SetPageTest, CompletionIsAskedAgainOnlyForANewCountOfHoldings) {
    serveSet();
    service.on("POST", "/v1/completion", json(completionJSON(1, 20, std::nullopt)));
    hold(1, kSet, "h1");
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->progress().has_value(); }, 10'000));
    ASSERT_TRUE(test::waitDrained(*model));
    ASSERT_EQ(requests("POST", "/v1/completion").size(), 1u);

    // Edits keep the count of holdings: the completion already shown stands.
    CollectionItem edited = model->items().front();
    edited.qty = 3;
    model->update(edited, nullptr);
    edited.notes = "binder page 2";
    model->update(edited, nullptr);
    ASSERT_TRUE(test::waitDrained(*model));
    EXPECT_EQ(requests("POST", "/v1/completion").size(), 1u);
    EXPECT_EQ(page->progress()->owned, 1);

    // A new holding is a new count.
    hold(2, kSet, "h2");
    // Exactly 2: the one from opening and one for the new holding, with none from the two edits in
    // between.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requests("POST", "/v1/completion").size() == 2u; }, 10'000));
    ASSERT_TRUE(test::waitDrained(*model));
}

// While check-off is on, the grid works from a list of ids frozen at the start, so a card just
// added doesn't vanish from under the pointer in the Missing view. Choosing a filter releases the
// list; a sort or a check-off does not.
TEST_F(SetPageTest, FrozenGridKeepsItsCardsThroughCheckOffsFiltersAndSorts) {
    serveSet(4);
    hold(1, kSet, "h1");
    open();
    ASSERT_TRUE(waitCards(4));
    page->setFilter(2);  // Missing
    EXPECT_EQ(visibleIds(), (std::vector<std::int64_t>{2, 3, 4}));
    // Freezes what is visible now: 2, 3 and 4, as card 1 is owned.
    page->setCheckOff(true);
    ASSERT_TRUE(page->frozen().has_value());
    EXPECT_TRUE(page->grid()->checkOff());
    EXPECT_NE(page->hint(), nullptr);

    // A check-off keeps the card in place; the counts follow at once.
    ASSERT_TRUE(page->grid()->pressBar(page->grid()->tileModel()->index(0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->owned(2).value_or(0) == 1; }, 10'000));
    EXPECT_EQ(visibleIds(), (std::vector<std::int64_t>{2, 3, 4}));
    // Cards 1 and 2 are owned now, so 2 are missing although the grid still shows three. The
    // counts come from the holdings, not from the frozen list.
    EXPECT_EQ(page->counts(), (DesktopSetDetailView::Counts{4, 2, 2}));
    EXPECT_EQ(page->grid()->tileModel()->at(0).owned, 1);
    EXPECT_EQ(page->grid()->barLabel(page->grid()->tileModel()->index(0)),
              "Add another Card 2, you own 1");

    // A sort reloads the cards but the frozen order stays.
    service.on("GET", "/v1/sets/7/cards", [](const FakeRequest&) {
        CardList list;
        list.page = Page{4, 1, 200};
        for (std::int64_t id : {4, 3, 2, 1}) list.items.push_back(setCard(id, id * 10));
        return json(JSON::encode(list));
    });
    page->setSort("name");
    // Waits on the loaded cards, because the visible ids are meant to stay the same and couldn't
    // tell that the reload is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->cards().front().id == 4; }, 10'000));
    EXPECT_EQ(visibleIds(), (std::vector<std::int64_t>{2, 3, 4}));

    // The Missing chip again: the grid follows the filter, check-off stays on.
    page->setFilter(2);
    EXPECT_FALSE(page->frozen().has_value());
    EXPECT_TRUE(page->checkOff());
    // No longer frozen, the grid shows the reloaded order 4, 3, 2, 1 without the owned 1 and 2.
    EXPECT_EQ(visibleIds(), (std::vector<std::int64_t>{4, 3}));

    // Off and on again freezes anew.
    page->setCheckOff(false);
    EXPECT_FALSE(page->frozen().has_value());
    EXPECT_EQ(page->hint(), nullptr);
    page->setCheckOff(true);
    // The new freeze takes the present view, not the list from the first time.
    EXPECT_EQ(*page->frozen(), (std::vector<std::int64_t>{4, 3}));
}

TEST_F(SetPageTest, CheckOffBarLabelsBusyStateAndToasts) {
    service.on("GET", "/v1/sets/7", json(detailJSON(std::nullopt, std::nullopt)));
    // Cards without a printing: the model asks the service for one first.
    service.on("GET", "/v1/sets/7/cards", json(cardList(1, 2, 2, 1, false)));
    // The 300 ms keep the add running long enough to see the busy state, and the empty list means
    // that no printing is found.
    service.on("GET", "/v1/cards", json(R"({"items": []})", 300ms));
    open();
    ASSERT_TRUE(waitCards(2));
    page->setCheckOff(true);
    SetCardGrid* grid = page->grid();
    const QModelIndex first = grid->tileModel()->index(0);
    EXPECT_EQ(grid->barLabel(first), "Add Card 1 to your collection");
    ASSERT_TRUE(grid->pressBar(first));
    // Busy is kept by card id, not for the whole bar, so card 2 still takes presses while card 1
    // is being added.
    EXPECT_TRUE(page->bar()->isBusy(1));
    EXPECT_FALSE(grid->pressBar(first)) << "a running add ignores presses";
    EXPECT_FALSE(page->bar()->isBusy(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->bar()->isBusy(1); }, 10'000));
    // No printing to add: the model's warning, and the count is unchanged.
    EXPECT_EQ(model->owned(1).value_or(0), 0);
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_EQ(toastTexts().back(), "Couldn't add Card 1: open the card to add it.");
}

// These cards come with a printing, so the add goes through. Each press adds one copy and the
// label counts them: owned 1 after the first, 2 after the second.
TEST_F(SetPageTest, AddsACopyWithUndoAndPaintsTheOwnedLook) {
    serveSet(2);
    open();
    ASSERT_TRUE(waitCards(2));
    page->setCheckOff(true);
    SetCardGrid* grid = page->grid();
    const QModelIndex first = grid->tileModel()->index(0);
    ASSERT_TRUE(grid->pressBar(first));
    // The bar takes presses again once the add has come back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->owned(1).value_or(0) == 1 && !page->bar()->isBusy(1); }, 10'000));
    EXPECT_EQ(toastTexts().back(), "Checked off Card 1 · ✓ × 1");
    ASSERT_TRUE(grid->pressBar(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->owned(1).value_or(0) == 2; }, 10'000));
    EXPECT_EQ(grid->barLabel(first), "Add another Card 1, you own 2");

    // The bars as painted: the owned look is tinted cyan, the other raised.
    QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
    // Repaints from black on each call, so no look carries over into the next, and closes the
    // painter before the pixel is read.
    auto fillAt = [&](int owned, bool hover) {
        image.fill(Qt::black);
        QPainter painter(&image);
        CheckOffBar::paint(painter, QRectF(0, 0, 200, 30), owned, hover, false);
        painter.end();
        return image.pixelColor(60, 24);
    };
    // An unowned bar does react to the pointer: it goes from the raised colour to the next one up.
    EXPECT_EQ(fillAt(0, false), Theme::raised());
    EXPECT_EQ(fillAt(0, true), Theme::raised2());
    EXPECT_EQ(fillAt(1, false), fillAt(1, true)) << "hover leaves the owned look alone";
    EXPECT_GT(fillAt(1, false).green(), Theme::raised().green());

    // Undo of the toast removes the copy again.
    model->toasts()->undo(model->toasts()->items().back().id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->owned(1).value_or(0) == 1; }, 10'000));
}

TEST_F(SetPageTest, TheCurrentCellsBarAnswersTheKeyboardAndNamesItself) {
    serveSet(2);
    open();
    ASSERT_TRUE(waitCards(2));
    SetCardGrid* grid = page->grid();
    // Row 1 is card 2. The keyboard acts on the current cell, so one must be set before Space can
    // mean anything.
    grid->setCurrentIndex(grid->tileModel()->index(1));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(model->owned(2).value_or(0), 0) << "no bar while check-off is off";
    page->setCheckOff(true);
    // The description is the bar's label with its key added. It has to be renewed both when
    // check-off is switched on and when the owned count changes, as the last check shows.
    EXPECT_EQ(grid->accessibleDescription(), "Add Card 2 to your collection (Space)");
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->owned(2).value_or(0) == 1; }, 10'000));
    // The count can rise before the add has reported back, so the description is read only once
    // the bar is free again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->bar()->isBusy(2); }, 10'000));
    EXPECT_EQ(grid->accessibleDescription(), "Add another Card 2, you own 1 (Space)");
}

// The countdown runs on the fixture's clock, so the test moves time forward instead of waiting out
// the 5 seconds.
TEST_F(SetPageTest, ARateLimitedLoadShowsTheCountdownAndItsRetryReloadsOnlyTheCards) {
    service.on("GET", "/v1/sets/7", json(detailJSON(std::nullopt, std::nullopt)));
    service.on("GET", "/v1/sets/7/cards", FakeResponse{429, {{"Retry-After", "5"}}, "{}"});
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->failure().has_value(); }, 10'000));
    ASSERT_TRUE(page->failure()->isCooldown());
    auto* countdown = page->failureView()->findChild<CooldownView*>();
    ASSERT_NE(countdown, nullptr);
    bool logged = false;
    for (const auto& sent : sink->sent()) {
        // The name comes first, so that at() is reached only for the event that carries a screen;
        // it would throw on one without.
        logged |= sent.name == "cooldown_shown" && sent.parameters.at("screen").text() == "set";
    }
    EXPECT_TRUE(logged);

    service.on("GET", "/v1/sets/7/cards", json(cardList(1, 2, 2, 1)));
    // 6 seconds pass the Retry-After of 5. The refresh makes the view read the clock again, so
    // that its button can be used.
    clock->advance(6s);
    countdown->refresh();
    // Noted before the click, so the check at the end shows that the retry left the set's detail
    // alone.
    const auto detailRequests = requests("GET", "/v1/sets/7").size();
    countdown->button()->click();
    ASSERT_TRUE(waitCards(2));
    EXPECT_FALSE(page->failure().has_value());
    EXPECT_EQ(requests("GET", "/v1/sets/7").size(), detailRequests);
}

// A failure after a good load differs from one at the start: there are cards to keep. The message
// is shown and the 2 earlier cards remain loaded.
TEST_F(SetPageTest, AnotherFailureShowsItsMessageAndKeepsTheGrid) {
    serveSet(2);
    open();
    ASSERT_TRUE(waitCards(2));
    service.on("GET", "/v1/sets/7/cards", json(R"({"error": "boom"})", 0ms, 500));
    page->setSort("price");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->failure().has_value(); }, 10'000));
    // A 500 is no cooldown, so the failure view is the plain message, without a countdown.
    auto* empty = qobject_cast<EmptyState*>(page->failureView());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->accessibleName().startsWith("Couldn't load this set, "));
    EXPECT_EQ(page->cards().size(), 2U) << "the previous cards stay";
}

TEST_F(SetPageTest, ToolbarOffersTheToggleAndTheSortMenu) {
    serveSet();
    open();
    const QList<QWidget*> items = page->toolbarItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(page->checkOffToggle()->text(), "Check Off Cards");
    EXPECT_EQ(page->checkOffToggle()->toolTip(), "Check off cards: one click adds a copy");
    QStringList labels;
    for (QAction* action : page->sortMenu()->menu()->actions()) labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Number", "Price", "Rarity", "Name"}));
    page->checkOffToggle()->click();
    EXPECT_TRUE(page->checkOff());
    // Position 1 is Price in the order checked above. Triggering it must set the sort and also
    // move the check mark, so the menu and the page agree.
    page->sortMenu()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(page->sort(), "price");
    EXPECT_TRUE(page->sortMenu()->menu()->actions().at(1)->isChecked());
}

}  // namespace
}  // namespace marrowby
