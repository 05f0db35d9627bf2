// The model's pricing settings, its reload from the store and its small operations.
#include "ModelFixture.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MockMarrowbyAPI.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <atomic>
#include <optional>
#include <thread>

namespace marrowby::test {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;
using testsupport::MockMarrowbyAPI;

using AppModelState = ModelFixture;

// One row of the pricing table: text to store before the model is built, the locale it starts
// with, and the market and currency it must then report. The stored fields are raw strings, so a
// row can hold text that is no valid market or currency, such as "us" or "XYZ"; nullopt leaves the
// key unwritten.
struct PricingCase {
    const char* name;
    std::optional<std::string> storedMarket;
    std::optional<std::string> storedCurrency;
    const char* locale;
    Market market;
    const char* currency;
};

TEST_F(AppModelState, MarketAndCurrencyComeFromTheStoreOrTheLocale) {
    // Market and currency are settled separately. A stored "JP" with no stored currency under
    // en_US gives jp with USD, so the locale's currency comes before the market's own. A stored
    // but unknown "XYZ" skips the locale, whose currency is USD, and takes JPY from the market.
    // Case matters for the market but not for the currency: "us" is passed over for de_DE's eu,
    // while "eur" counts as EUR.
    const PricingCase cases[] = {
        {"stored pair", "EU", "GBP", "en_US", Market::eu, "GBP"},
        {"lower-case market is not a market", "us", std::nullopt, "de_DE", Market::eu, "EUR"},
        {"lower-case currency is upper-cased", "US", "eur", "en_US", Market::us, "EUR"},
        {"unknown stored currency gives the market's", "JP", "XYZ", "en_US", Market::jp, "JPY"},
        {"euro locale", std::nullopt, std::nullopt, "de_DE", Market::eu, "EUR"},
        {"Japanese locale", std::nullopt, std::nullopt, "ja_JP", Market::jp, "JPY"},
        {"no currency, no region", std::nullopt, std::nullopt, "en", Market::us, "USD"},
        {"locale currency not built in", std::nullopt, std::nullopt, "ar_EG", Market::us, "USD"},
        {"stored market, locale currency", "JP", std::nullopt, "en_US", Market::jp, "USD"},
        {"Swiss locale keeps its franc", std::nullopt, std::nullopt, "de_CH", Market::us, "CHF"},
    };
    for (const PricingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and store for every row keep one row's settings from answering for the
        // next. The folder is declared first, so it is destroyed last, after the model and this
        // scope's hold on the database file inside it.
        testsupport::TempDir folder;
        auto caseStore = std::make_shared<LocalStore>(folder / "m.sqlite");
        if (c.storedMarket) caseStore->setMeta(c.storedMarket, "market");
        if (c.storedCurrency) caseStore->setMeta(c.storedCurrency, "currency");
        AppModel::Seams seams;
        seams.clock = clock;
        seams.locale = AppLocale::named(c.locale);
        seams.toastScheduler = &scheduler;
        AppModel subject(std::make_shared<DemoAPI>("https://demo.invalid/"), caseStore,
                         std::nullopt, nullptr, nullptr, seams);
        EXPECT_EQ(subject.market(), c.market);
        EXPECT_EQ(subject.currency(), c.currency);
        // The initialiser writes nothing.
        EXPECT_EQ(caseStore->metaValue("market"), c.storedMarket);
        // Reading back the raw text also shows that a normalised value is not saved: the row with
        // "eur" reports EUR from the model while the store still says "eur".
        EXPECT_EQ(caseStore->metaValue("currency"), c.storedCurrency);
    }
}

TEST_F(AppModelState, LocaleWithEuroAndJapaneseRegionPrefersTheEuro) {
    store = openStore();
    // A hand-made locale whose parts disagree: the euro points to eu, the region JP to jp. No
    // named locale in the table above sets the two against each other.
    AppModel& subject = makeModel(nullptr, AppLocale{"x", "EUR", "JP"});
    EXPECT_EQ(subject.market(), Market::eu);
}

TEST_F(AppModelState, AnUnreadableSettingsTableFallsBackToTheLocale) {
    store = openStore();
    store->setMeta("JP", "market");
    // The market is saved first and the table dropped after, so the read fails instead of finding
    // no row. If the failure were not absorbed, there would be no model to ask; if JP were still
    // seen, the market would be jp.
    store->run("DROP TABLE meta");
    AppModel& subject = makeModel(nullptr, AppLocale::named("de_DE"));
    EXPECT_EQ(subject.market(), Market::eu);
    EXPECT_EQ(subject.currency(), "EUR");
}

TEST_F(AppModelState, PricingWritesSaveBothKeysButTellOnlyOfChanges) {
    AppModel& subject = makeModel();
    // The spies are attached once the model exists, so nothing it signalled while starting is
    // counted.
    QSignalSpy market(&subject, &AppModel::marketChanged);
    QSignalSpy currency(&subject, &AppModel::currencyChanged);

    subject.setMarket(Market::us);  // equal: rewrites, tells nobody
    EXPECT_EQ(market.count(), 0);
    EXPECT_EQ(store->metaValue("market"), "US");
    // Setting the market saves the currency as well, though nobody asked for a currency change.
    // The pair in the store is therefore complete after either setter.
    EXPECT_EQ(store->metaValue("currency"), "USD");

    // Clears the market key, so that the "US" read back below can have come only from setCurrency
    // and not from the earlier setMarket.
    store->setMeta(std::nullopt, "market");
    subject.setCurrency("EUR");  // a new currency writes the market too
    EXPECT_EQ(currency.count(), 1);
    EXPECT_EQ(store->metaValue("market"), "US");
    EXPECT_EQ(store->metaValue("currency"), "EUR");

    subject.setMarket(Market::jp);
    EXPECT_EQ(market.count(), 1);
    EXPECT_EQ(store->metaValue("market"), "JP");
}

TEST_F(AppModelState, AFailedMarketWriteDoesNotStopTheCurrency) {
    AppModel& subject = makeModel();
    // The trigger aborts inserts for the key 'market' and lets other keys through, so one of the
    // two writes made by setCurrency fails and the other can succeed.
    store->run(
        "CREATE TRIGGER refuse_market BEFORE INSERT ON meta WHEN NEW.key = 'market' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END");
    subject.setCurrency("GBP");
    // The market was never stored: the model's start writes nothing and the trigger refused this
    // write. The currency must reach both the store and the model all the same, so the two writes
    // cannot share one all-or-nothing transaction.
    EXPECT_EQ(store->metaValue("market"), std::nullopt);
    EXPECT_EQ(store->metaValue("currency"), "GBP");
    EXPECT_EQ(subject.currency(), "GBP");
}

TEST_F(AppModelState, StartsWithTheStoresListsAndTheCachedValuation) {
    // The store is opened and filled before makeModel, because this test is about what the model
    // picks up when it starts.
    store = openStore();
    store->cacheCard(card(1, "Alpha"));
    store->cacheCard(card(2, "Beta"));
    // Cached, but neither held nor watched. The model lists the cards that its holdings and
    // watches refer to, here 1 through h1 and 2 through the watch, so card 3 must stay out and the
    // size is 2 rather than 3.
    store->cacheCard(card(3, "Not ours"));
    store->saveItem(holding("h1", 1));
    store->toggleWatch(20, 2);
    store->savePortfolio(Portfolio{"b1", "Trade", 1, Date{}, false});
    Valuation valuation;
    valuation.currency = "USD";
    valuation.current = Money{1234, "USD"};
    // The key must match the one the model builds from its starting settings: market US, currency
    // USD, range 3m, mode actual. Under another key the valuation would not be found at the start.
    store->saveValuation(valuation, "US-USD-3m-actual");

    AppModel& subject = makeModel();
    EXPECT_EQ(subject.items().size(), 1u);
    EXPECT_EQ(subject.watch().size(), 1u);
    EXPECT_EQ(subject.portfolios().size(), 1u);
    EXPECT_EQ(subject.cards().size(), 2u);
    EXPECT_TRUE(subject.cards().contains(1) && subject.cards().contains(2));
    ASSERT_TRUE(subject.valuation() != nullptr);
    EXPECT_EQ(subject.valuation()->current.minor, 1234);
    EXPECT_EQ(subject.valuationCacheKey(), "US-USD-3m-actual");
}

TEST_F(AppModelState, AHeldFirstReadBeginsWhenStartedOrEndsWithTheModel) {
    store = openStore();
    store->saveItem(holding("h1", 1));
    // Builds a model whose first read waits for the test. The seam hands over the callback that
    // starts the read, and it is moved into the caller's variable. That variable is captured by
    // reference, so it must still exist when the model calls the seam.
    auto heldModel = [&](std::function<void()>& start) {
        AppModel::Seams seams;
        seams.clock = clock;
        seams.locale = AppLocale::named("en_US");
        seams.toastScheduler = &scheduler;
        seams.holdFirstRead = [&start](std::function<void()> go) { start = std::move(go); };
        // Longer than any test: only the start, or the model's end, lets the read go.
        seams.firstReadLatest = std::chrono::hours(1);
        return std::make_unique<AppModel>(
            std::make_shared<DemoAPI>(std::string(DemoAPI::placeholderBaseURL)), store,
            std::nullopt, nullptr, nullptr, seams);
    };

    std::function<void()> start;
    model = heldModel(start);
    ASSERT_TRUE(start);
    start();
    ASSERT_TRUE(waitLoaded(*model));
    EXPECT_EQ(model->items().size(), 1u);
    // The first model must have finished its work before it is replaced below, or that work could
    // still hold the store and upset the use counts.
    ASSERT_TRUE(waitIdle(*model));

    // Never started: the model still goes at once, its held read with it, so that nothing of
    // theirs holds the store any more; a late start then starts nothing.
    std::function<void()> late;
    // The new model is built before the assignment destroys the old one, so for a moment two
    // models share the store. By the count below, the old one's share must be gone as well.
    model = heldModel(late);
    ASSERT_TRUE(late);
    EXPECT_FALSE(model->isLocalLoaded());
    model.reset();
    // One owner is left, the fixture's own pointer. The callback in late still exists here, so it
    // must not keep the store alive by itself.
    EXPECT_EQ(store.use_count(), 1);
    late();
    EXPECT_EQ(store.use_count(), 1);
}

TEST_F(AppModelState, AnUnchangedReloadTellsNobody) {
    store = openStore();
    store->saveItem(holding("h1", 1));
    AppModel& subject = makeModel();
    // Attached after the first load, whose own signals would otherwise be counted. The reload then
    // reads the same rows again, and equal lists must produce no signal.
    QSignalSpy items(&subject, &AppModel::itemsChanged);
    QSignalSpy cards(&subject, &AppModel::cardsChanged);
    QSignalSpy watch(&subject, &AppModel::watchChanged);
    QSignalSpy binders(&subject, &AppModel::portfoliosChanged);
    subject.reloadLocal();
    EXPECT_EQ(items.count() + cards.count() + watch.count() + binders.count(), 0);
}

TEST_F(AppModelState, SlotsSeeTheNewCardsBesideTheNewItems) {
    AppModel& subject = makeModel();
    store->cacheCard(card(7, "Seven"));
    store->saveItem(holding("h7", 7));
    bool sawCard = false;
    // The slot runs inside the emission, as signal and receiver live on the same thread. It
    // therefore sees the model exactly as it stands when itemsChanged goes out: a reload that
    // announced the items before putting the new cards in place would leave sawCard false.
    QObject::connect(&subject, &AppModel::itemsChanged, &subject,
                     [&] { sawCard = subject.cards().contains(7); });
    subject.reloadLocal();
    EXPECT_TRUE(sawCard);
}

TEST_F(AppModelState, AFailedReadGivesEmptyLists) {
    store = openStore();
    store->saveItem(holding("h1", 1));
    // The rows still exist under another table name, so the empty lists below come from a failed
    // read and not from an empty store. The model must still be built and usable.
    store->run("ALTER TABLE record RENAME TO gone");
    AppModel& subject = makeModel();
    EXPECT_TRUE(subject.items().empty());
    EXPECT_TRUE(subject.watch().empty());
    EXPECT_TRUE(subject.cards().empty());
}

TEST_F(AppModelState, CacheKeyAndValuedItemsFollowTheBinder) {
    store = openStore();
    // One holding in binder b1, one in no binder, one in b2. Without a filter all three are
    // valued; with the filter b1 only "a" remains.
    store->saveItem(holding("a", 1, 1, std::string("b1")));
    store->saveItem(holding("b", 2));
    store->saveItem(holding("c", 3, 1, std::string("b2")));
    AppModel& subject = makeModel();
    subject.setRange(ChartRange::y1);
    subject.setMode("current");
    EXPECT_EQ(subject.valuationCacheKey(), "US-USD-1y-current");
    EXPECT_EQ(subject.valuedItems().size(), 3u);
    subject.setBinderFilter("b1");
    // The binder becomes part of the key, so a valuation of one binder and one of the whole
    // collection are not stored under the same name.
    EXPECT_EQ(subject.valuationCacheKey(), "US-USD-1y-current-b:b1");
    ASSERT_EQ(subject.valuedItems().size(), 1u);
    EXPECT_EQ(subject.valuedItems().front().id, "a");
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelState, WatchTogglesCacheTheCardAndEachStartsASync) {
    AppModel& subject = makeModel();
    std::vector<std::string> calls;
    AppModelTestPeer::recordCalls(subject, calls);
    subject.toggleWatch(70, card(7, "Seven"));
    EXPECT_TRUE(subject.isWatched(70));
    EXPECT_TRUE(subject.cards().contains(7));
    subject.toggleWatch(70, card(7, "Seven"));
    EXPECT_FALSE(subject.isWatched(70));  // the tombstone is not listed
    EXPECT_TRUE(subject.watch().empty());
    // The syncs run after toggleWatch has returned, so the recorded calls are compared once the
    // model is idle. Two entries are expected: the second toggle starts a sync of its own instead
    // of being merged with the first.
    EXPECT_TRUE(waitIdle(subject));
    EXPECT_EQ(calls, (std::vector<std::string>{"syncNow", "syncNow"}));
    EXPECT_TRUE(subject.toasts()->items().empty());
}

// Watch toggles and binder writes read only what they can change: what they leave must be what
// a full read of the store gives.
TEST_F(AppModelState, WatchAndBinderWritesLeaveTheListsAFullReadWould) {
    store = openStore();
    store->cacheCard(card(5, "Held"));
    store->saveItem(holding("h1", 5));
    AppModel& subject = makeModel();
    // Compares the lists a partial update left with those of a full reload. The lists are copied
    // first, since the reload may replace them. Both checks matter: no signal means the model saw
    // no difference, and equal contents confirm it. A failed ASSERT leaves this lambda only, so
    // the later steps still run.
    const auto fullReadAgrees = [&](const char* step) {
        SCOPED_TRACE(step);
        const auto watch = subject.watch();
        const auto cards = subject.cards();
        const auto binders = subject.portfolios();
        QSignalSpy watchChanged(&subject, &AppModel::watchChanged);
        QSignalSpy cardsChanged(&subject, &AppModel::cardsChanged);
        QSignalSpy bindersChanged(&subject, &AppModel::portfoliosChanged);
        ASSERT_TRUE(subject.reloadLocal());
        EXPECT_EQ(watchChanged.count() + cardsChanged.count() + bindersChanged.count(), 0);
        EXPECT_EQ(subject.watch(), watch);
        EXPECT_EQ(subject.cards(), cards);
        EXPECT_EQ(subject.portfolios(), binders);
    };
    // Same card as the held one but with a newer price. Watching it must replace the summary the
    // model already shows, not keep the old one because the card is known.
    CardSummary repriced = card(5, "Held");
    repriced.marketPrice = Money{4321, "USD"};
    subject.toggleWatch(50, repriced);
    EXPECT_EQ(subject.cards().at(5).marketPrice, repriced.marketPrice);
    fullReadAgrees("a held card watched, with a newer summary");
    subject.toggleWatch(60, card(6, "Unheld"));
    EXPECT_TRUE(subject.cards().contains(6));
    fullReadAgrees("a card not held watched");
    // Nothing refers to card 6 once its watch is gone, so it must leave the cards. Card 5,
    // unwatched next, stays because h1 still holds it.
    subject.toggleWatch(60, card(6, "Unheld"));
    EXPECT_FALSE(subject.cards().contains(6));
    fullReadAgrees("the card not held unwatched");
    subject.toggleWatch(50, repriced);
    EXPECT_TRUE(subject.cards().contains(5));
    fullReadAgrees("the held card unwatched");
    const Portfolio binder = subject.addBinder("Trade");
    ASSERT_EQ(subject.portfolios().size(), 1u);
    fullReadAgrees("a binder added");
    subject.renameBinder(binder, "Trades");
    EXPECT_EQ(subject.portfolios().front().name, "Trades");
    fullReadAgrees("the binder renamed");
    EXPECT_TRUE(waitIdle(subject));
}

// Each card's count and holdings as the list itself gives them, in its order.
void heldAsListed(const AppModel& subject, std::initializer_list<std::int64_t> cardIds) {
    // Works out the expected answers by a plain scan of items(), independently of how owned and
    // holdings find theirs.
    for (const std::int64_t id : cardIds) {
        std::vector<CollectionItem> listed;
        std::int64_t sum = 0;
        for (const CollectionItem& item : subject.items()) {
            if (item.cardId != id) continue;
            listed.push_back(item);
            sum += item.qty;
        }
        // A card without holdings gives nullopt, not zero. With holdings it is the sum of their
        // quantities, not their number: holdings of 1, 3 and 2 give 6.
        EXPECT_EQ(subject.owned(id), listed.empty() ? std::nullopt : std::optional(sum)) << id;
        // The vectors are compared element by element, so the holdings must also come in list
        // order.
        EXPECT_EQ(subject.holdings(id), listed) << id;
    }
}

TEST_F(AppModelState, HoldingWritesLeaveTheListsAFullReadWould) {
    using namespace std::chrono_literals;
    store = openStore();
    store->cacheCard(card(5, "Held"));
    store->cacheCard(card(7, "Watched"));
    store->saveItem(holding("h1", 5));
    // The list runs from newest to oldest by time stamp. Moving the clock between writes gives
    // each its own stamp and makes the expected order certain: h2 before h1.
    clock->advance(1s);
    store->saveItem(holding("h2", 7));
    // Card 7 is now both held by h2 and watched, which decides below whether it survives the
    // removal of h2.
    ASSERT_TRUE(store->toggleWatch(70, 7));
    AppModel& subject = makeModel();
    const auto ids = [&] {
        std::vector<std::string> listed;
        for (const CollectionItem& item : subject.items()) listed.push_back(item.id);
        return listed;
    };
    // As in the watch test, but for items, with counts and holdings checked on both sides of the
    // reload: first as the write left them, then as the full read makes them. The ids include
    // cards not held at that step, so the nullopt answer is covered too.
    const auto fullReadAgrees = [&](const char* step) {
        SCOPED_TRACE(step);
        const auto items = subject.items();
        const auto cards = subject.cards();
        heldAsListed(subject, {5, 6, 7, 8});
        QSignalSpy itemsChanged(&subject, &AppModel::itemsChanged);
        QSignalSpy cardsChanged(&subject, &AppModel::cardsChanged);
        ASSERT_TRUE(subject.reloadLocal());
        EXPECT_EQ(itemsChanged.count() + cardsChanged.count(), 0);
        EXPECT_EQ(subject.items(), items);
        EXPECT_EQ(subject.cards(), cards);
        heldAsListed(subject, {5, 6, 7, 8});
    };
    QSignalSpy itemsChanged(&subject, &AppModel::itemsChanged);

    clock->advance(1s);
    subject.add(holding("h3", 6), card(6, "New"), nullptr, false);
    EXPECT_EQ(ids(), (std::vector<std::string>{"h3", "h2", "h1"}));
    EXPECT_TRUE(subject.cards().contains(6));
    // One write gives one signal. The spy is read here before the reload in fullReadAgrees, which
    // uses spies of its own.
    EXPECT_EQ(itemsChanged.count(), 1);
    fullReadAgrees("a holding of a new card added");

    // Held by a page's work meanwhile: that list stays as it was.
    const auto held = subject.sharedItems();
    clock->advance(1s);
    CollectionItem more = subject.items().back();
    more.qty = 4;
    subject.update(more, nullptr);
    // The edit renews the stamp, so h1 moves from the end to the front: h3, h2, h1 becomes h1, h3,
    // h2.
    EXPECT_EQ(ids(), (std::vector<std::string>{"h1", "h3", "h2"}));
    EXPECT_EQ(held->back().id, "h1");
    EXPECT_EQ(held->back().qty, 1);
    fullReadAgrees("the oldest holding edited");

    clock->advance(1s);
    // Index 1 is h3, the one holding of card 6. Card 6 is not watched either, so it goes with it.
    subject.remove(subject.items()[1], nullptr, false);
    EXPECT_FALSE(subject.cards().contains(6));
    fullReadAgrees("the only holding of a card removed");
    clock->advance(1s);
    // A copy, because the holding is restored further down, after it has left the list.
    const CollectionItem watched = subject.items().back();
    subject.remove(watched, nullptr, false);
    EXPECT_TRUE(subject.cards().contains(7));
    fullReadAgrees("the only holding of a watched card removed");

    // Two restored in one millisecond share a stamp: the order is the store's, read in full.
    CollectionItem removed = holding("h3", 6);
    subject.restoreAll({watched, removed});
    EXPECT_EQ(subject.items().size(), 3u);
    // restoreAll is given no card summaries, so card 6 has to come back from the store's cache,
    // where it stayed after the model dropped it from its own list.
    EXPECT_TRUE(subject.cards().contains(6));
    fullReadAgrees("two restored at once");

    clock->advance(1s);
    CardSummary checked = card(8, "Checked");
    checked.printingId = 80;
    (void)subject.checkOff(checked);
    EXPECT_EQ(subject.owned(8), 1);
    EXPECT_EQ(subject.items().front().cardId, 8);
    fullReadAgrees("a card checked off");

    // With the clock set back, an edit moves its holding one millisecond past its own stamp
    // only: the oldest stays below the newer ones.
    clock->setWall(clock->wallNow() - 1h);
    const std::vector<std::string> order = ids();
    CollectionItem oldest = subject.items().back();
    oldest.qty = 9;
    subject.update(oldest, nullptr);
    EXPECT_EQ(ids(), order);
    EXPECT_EQ(subject.items().back().qty, 9);
    fullReadAgrees("an edit with the clock set back");
    EXPECT_TRUE(waitIdle(subject));
}

// Cards held several times over, written at the front, the middle and the end of the list: each
// card's count and holdings after every write are those a full read makes.
TEST_F(AppModelState, HoldingWritesKeepEachCardsHoldingsAsAFullReadWould) {
    using namespace std::chrono_literals;
    store = openStore();
    // Oldest first, so the model lists h6 down to h1. Card 5 has h1, h3 and h6, card 6 has h2 and
    // h5, and card 7 has h4 alone, which spreads a card's positions across the list.
    const std::vector<std::pair<const char*, std::int64_t>> seeded{{"h1", 5}, {"h2", 6}, {"h3", 5},
                                                                   {"h4", 7}, {"h5", 6}, {"h6", 5}};
    for (const auto& [id, cardId] : seeded) {
        store->cacheCard(card(cardId, "Card"));
        store->saveItem(holding(id, cardId));
        // This also runs after h6, so the clock is already past every seeded stamp and h7 lands at
        // the front without a further step.
        clock->advance(1s);
    }
    AppModel& subject = makeModel();
    // Returns a copy, which stays valid when the next write changes the list. An unknown id is
    // recorded as a failure and answered with an empty holding, so that the remaining steps still
    // run.
    const auto byId = [&](const char* id) {
        for (const CollectionItem& item : subject.items())
            if (item.id == id) return item;
        ADD_FAILURE() << "no holding " << id;
        return CollectionItem{};
    };
    const auto agrees = [&](const char* step) {
        SCOPED_TRACE(step);
        heldAsListed(subject, {5, 6, 7, 8});
    };
    const auto edited = [&](const char* id, std::int64_t qty) {
        CollectionItem item = byId(id);
        item.qty = qty;
        return item;
    };

    subject.add(holding("h7", 5), card(5, "Card"), nullptr, false);
    agrees("a holding added at the front");
    clock->advance(1s);
    // The order goes from h7, h6, h5, h4, h3, h2, h1 to h3, h7, h6, h5, h4, h2, h1. Card 5 now
    // counts 1 + 3 + 1 + 1 = 6, and its holdings begin with h3.
    subject.update(edited("h3", 3), nullptr);
    agrees("one from the middle edited");
    clock->advance(1s);
    subject.update(edited("h1", 2), nullptr);
    agrees("the oldest edited");
    clock->advance(1s);
    subject.remove(byId("h5"), nullptr, false);
    agrees("one from the middle removed");
    clock->advance(1s);
    // With h5 already gone, h2 is the last holding of card 6, so its count must turn to nullopt.
    // Card 5 loses h6 in the same write but keeps h1, h3 and h7, with 2 + 3 + 1 = 6.
    subject.removeAll({byId("h6"), byId("h2")}, nullptr, false);
    agrees("the last of a card and another removed");
    clock->advance(1s);
    subject.add(holding("h8", 8), card(8, "New"), nullptr, false);
    agrees("a new card's holding added");
    // Stamped before every other: it goes to the end, and every position moves. The list is
    // held by a page's work meanwhile, so the write makes a new one.
    const auto held = subject.sharedItems();
    clock->setWall(clock->wallNow() - 1h);
    subject.add(holding("h9", 6), card(6, "Card"), nullptr, false);
    EXPECT_EQ(subject.items().back().id, "h9");
    EXPECT_NE(held->back().id, "h9");
    agrees("a holding added with the clock set back");
    EXPECT_TRUE(waitIdle(subject));
}

// In a long list a write deep down moves most positions; the counts and holdings still follow.
TEST_F(AppModelState, DeepWritesInALongListKeepEachCardsHoldings) {
    using namespace std::chrono_literals;
    store = openStore();
    std::vector<CollectionItem> seeded;
    // The card ids repeat as 5, 6, 7, 8, so each of the four cards gets 100 holdings, evenly
    // spread: h0 is of card 5, h399 of card 8.
    for (int i = 0; i < 400; ++i) seeded.push_back(holding("h" + std::to_string(i), 5 + i % 4));
    for (std::int64_t id = 5; id < 9; ++id) store->cacheCard(card(id, "Card"));
    for (const CollectionItem& item : seeded) {
        store->saveItem(item);
        clock->advance(1s);
    }
    AppModel& subject = makeModel();
    ASSERT_EQ(subject.items().size(), 400u);
    // Returns a copy, since update and remove change the list the element came from.
    const auto at = [&](std::size_t i) { return subject.items()[i]; };

    CollectionItem oldest = at(399);
    oldest.qty = 7;
    // Index 399 was h0. Its new stamp takes it from the end to the front, which shifts all the
    // others by one. Card 5 then counts 99 + 7 = 106.
    subject.update(oldest, nullptr);
    EXPECT_EQ(subject.items().front().id, oldest.id);
    heldAsListed(subject, {5, 6, 7, 8});
    clock->advance(1s);
    // After that move index 1 is h399 and index 200 is h200, again of card 5. Removing it moves
    // the 199 entries behind it and brings the count to 98 + 7 = 105.
    subject.remove(at(200), nullptr, false);
    heldAsListed(subject, {5, 6, 7, 8});
    clock->advance(1s);
    subject.add(holding("new", 6), card(6, "Card"), nullptr, false);
    heldAsListed(subject, {5, 6, 7, 8});
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelState, GamesLoadOnceAndAgainAfterAFailure) {
    auto api = std::make_shared<::testing::NiceMock<MockMarrowbyAPI>>();
    Game game;
    game.slug = "pokemon";
    // Two WillOnce clauses also set the expected number of calls to two. The third loadGames below
    // would fail the test if it made a request.
    EXPECT_CALL(*api, fetchGames(_))
        .WillOnce(Throw(APIError::offline()))
        .WillOnce(Return(std::vector<Game>{game}));
    AppModel& subject = makeModel(api);
    QSignalSpy games(&subject, &AppModel::gamesChanged);

    // Continuations run on this thread: wait by turning the event loop, never by blocking it.
    auto first = subject.loadGames();
    // The future finishes although the request threw, so a caller waiting on it is not left
    // hanging. The failure shows as an unchanged empty list without a signal.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, 10'000));
    EXPECT_TRUE(subject.games().empty());
    EXPECT_EQ(games.count(), 0);

    // The failed attempt must not count as loaded, so this call sends a second request and fills
    // the list.
    auto second = subject.loadGames();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 10'000));
    ASSERT_EQ(subject.games().size(), 1u);
    EXPECT_EQ(games.count(), 1);
    EXPECT_TRUE(subject.loadGames().isFinished());  // filled: no request
}

}  // namespace
}  // namespace marrowby::test

namespace marrowby::test {
namespace {

TEST_F(AppModelState, AModelDestroyedWhileCallsRunDropsTheirAnswers) {
    auto api = std::make_shared<::testing::NiceMock<testsupport::MockMarrowbyAPI>>();
    // Atomic because the mocked call sets it on another thread while the test polls it here. The
    // lambda refers to this local, so the call has to end before the test does; the model's
    // destruction waits for that.
    std::atomic<bool> started{false};
    // Blocks until the model's runner asks it to stop, as a slow service call would.
    ON_CALL(*api, fetchGames(_)).WillByDefault([&](std::stop_token stop) {
        started = true;
        while (!stop.stop_requested()) std::this_thread::yield();
        // Hands back a game even after the stop, so there is an answer for the model's end to
        // drop.
        return std::vector<Game>{Game{}};
    });
    AppModel& subject = makeModel(api);
    auto games = subject.loadGames();
    subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, true);  // a follow-up too
    // The model must not be destroyed before the call is running, or there would be no call in
    // progress to stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 10'000));
    model.reset();  // stops the call, waits for it; its continuation must not run
    // Delivers what was queued for this thread. A continuation that had been posted in spite of
    // the stop would run here, against a model that no longer exists.
    QCoreApplication::processEvents();
    scheduler.advance(std::chrono::seconds(30));  // toast timers of a gone center do nothing
}

}  // namespace
}  // namespace marrowby::test
