// Valuing the collection, the sync pass and the card-cache refresh against the loopback service.
#include "Gate.h"
#include "ServiceModelFixture.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyFeatures/Collection/HoldingRows.h"
#include "MarrowbyUI/Cards/CardTile.h"

#include <QSignalSpy>

#include <nlohmann/json.hpp>

namespace marrowby::test {
namespace {

using testsupport::FakeRequest;
using testsupport::FakeResponse;

// Each test scripts the service's answers, fills the store and then makes the model, so its first
// read finds those rows. Passing false to makeServiceModel makes a signed-out model; valuing and
// card refreshes work that way, while a sync pass needs the signed-in one.
class AppModelValuation : public ServiceModelFixture {};

TEST_F(AppModelValuation, AnAnswerIsShownAndCachedUnderItsKey) {
    service.on("POST", "/v1/valuation",
               FakeResponse{200, {}, valuationBody(4200, R"([{"id": "h1", "value":
                   {"minor": 4200, "currency": "USD"}, "estimated": false, "market_fallback": false, "basis": "market"}])")});
    store = openStore();
    store->saveItem(holding("h1", 5, 2));
    AppModel& subject = makeServiceModel(false);
    QSignalSpy valuing(&subject, &AppModel::isValuingChanged);

    auto done = subject.refreshValuation();
    EXPECT_TRUE(subject.isValuing());
    ASSERT_TRUE(waitFor(done));
    EXPECT_FALSE(subject.isValuing());
    // One signal as the request starts and one as it ends.
    EXPECT_EQ(valuing.count(), 2);
    ASSERT_TRUE(subject.valuation());
    EXPECT_EQ(subject.valuation()->current.minor, 4200);
    EXPECT_EQ(subject.value("h1")->value->minor, 4200);
    // A holding the answer doesn't name has no value at all, rather than a value of zero.
    EXPECT_EQ(subject.value("h2"), std::nullopt);
    // The market and the chart range are parts of the key, so the same holdings valued for EU or
    // for 1y land in another entry.
    EXPECT_EQ(store->cachedValuation("US-USD-3m-actual")->current.minor, 4200);
    const auto body = nlohmann::json::parse(requests("POST", "/v1/valuation").back().body);
    EXPECT_EQ(body["items"][0]["qty"], 2);
    EXPECT_EQ(body["market"], "US");
    EXPECT_EQ(body["range"], "3m");
}

// The Collection page asks for the value as it opens, before the first read, and the answer is
// the value cached last session: the cached one stays shown, and nothing is indexed, drawn or
// written again for the same figures.
TEST_F(AppModelValuation, AnAnswerAskedBeforeTheFirstReadThatIsTheCachedValueKeepsIt) {
    // The same text is decoded into the cache and sent as the answer, so the two valuations hold
    // equal figures and any change seen later comes from handling the answer.
    const std::string body = valuationBody(4200, R"([{"id": "h1", "value":
        {"minor": 4200, "currency": "USD"}, "estimated": false, "market_fallback": false,
        "basis": "market"}])");
    // Holds the service's answer until the first read has put the cached value on show. Without it
    // the answer could arrive first, and there would be nothing to compare it with.
    testsupport::Gate answer;
    service.on("POST", "/v1/valuation", [&](const FakeRequest&) {
        answer.wait();
        return jsonResponse(body);
    });
    store = openStore();
    store->saveItem(holding("h1", 5, 2));
    store->saveValuation(JSON::decode<Valuation>(body), "US-USD-3m-actual");
    // SQLite's total_changes() counts the rows changed since the connection opened, so an equal
    // count before and after means that no row was written through this connection in between.
    const auto writes = [&] {
        std::int64_t changes = 0;
        store->run("SELECT total_changes()", {},
                   [&](const SqliteStatement& row) { changes = row.integer(0); });
        return changes;
    };
    // The request has to leave before the first read, so the model is made with that read held
    // back and startFirstRead() lets it go afterwards.
    AppModel& subject = makeModelHoldingFirstRead();
    (void)subject.refreshValuation();
    startFirstRead();
    ASSERT_TRUE(test::waitLoaded(subject));
    const std::shared_ptr<const Valuation> cached = subject.valuation();
    ASSERT_TRUE(cached);
    // The count and the spy are both taken after the first read has settled and before the gate
    // opens, so they cover the answer's arrival and nothing earlier.
    const std::int64_t written = writes();
    QSignalSpy changed(&subject, &AppModel::valuationChanged);

    answer.open();
    ASSERT_TRUE(waitIdle(subject));
    EXPECT_EQ(requests("POST", "/v1/valuation").size(), 1u);
    // Comparing shared pointers compares addresses: the very object shown before must still be
    // there, not an equal copy of it.
    EXPECT_EQ(subject.valuation(), cached);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(writes(), written);
}

TEST_F(AppModelValuation, AFailureShowsTheCachedAnswerBesideIt) {
    service.on("POST", "/v1/valuation", FakeResponse{500, {}, "down"});
    store = openStore();
    store->saveItem(holding("h1", 5));
    AppModel& subject = makeServiceModel(false);
    ASSERT_TRUE(waitFor(subject.refreshValuation()));
    // The first failure has nothing to fall back on. The second one, below, finds the row saved
    // meanwhile under the model's own key.
    EXPECT_EQ(subject.valuation(), nullptr);  // nothing cached yet
    ASSERT_TRUE(subject.valuationFailure());
    EXPECT_FALSE(subject.valuationFailure()->isCooldown());

    Valuation cached;
    cached.currency = "USD";
    cached.current = Money{99, "USD"};
    store->saveValuation(cached, subject.valuationCacheKey());
    ASSERT_TRUE(waitFor(subject.refreshValuation()));
    ASSERT_TRUE(subject.valuation());
    EXPECT_EQ(subject.valuation()->current.minor, 99);
    // The cached figure doesn't hide the failure: both are set, so a page can show 99 and still
    // say that the refresh failed.
    EXPECT_TRUE(subject.valuationError().has_value());
}

TEST_F(AppModelValuation, ARateLimitIsACooldownReportedOnce) {
    service.on("POST", "/v1/valuation",
               FakeResponse{429, {{"Retry-After", "30"}}, R"({"error": "rate_limited"})"});
    store = openStore();
    store->saveItem(holding("h1", 5));
    AppModel& subject = makeServiceModel(false);
    ASSERT_TRUE(waitFor(subject.refreshValuation()));
    ASSERT_TRUE(subject.valuationFailure());
    EXPECT_TRUE(subject.valuationFailure()->isCooldown());
    // A wait of 30 seconds is below the 600 at which the wording turns to the longer text, so it
    // is given in seconds.
    EXPECT_EQ(subject.valuationError(), "Too many requests right now. Try again in 30 seconds.");
    const auto events = sink->sent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "cooldown_shown");
    EXPECT_EQ(events[0].parameters.at("screen"), TelemetryValue::string("collection"));
}

// The failing answer serves two ends: it leaves a failure whose survival can be checked, and it
// shows up as a second request if the empty selection is sent after all.
TEST_F(AppModelValuation, AnEmptySelectionClearsTheValueWithoutARequest) {
    service.on("POST", "/v1/valuation", FakeResponse{500, {}, "down"});
    store = openStore();
    store->saveItem(holding("h1", 5));
    AppModel& subject = makeServiceModel(false);
    ASSERT_TRUE(waitFor(subject.refreshValuation()));
    ASSERT_TRUE(subject.valuationFailure());
    // The one holding is in no binder of this name, so the selection is empty. The model then
    // drops the value by itself and the request count stays at 1.
    subject.setBinderFilter("empty-binder");
    ASSERT_TRUE(waitIdle(subject));
    EXPECT_EQ(subject.valuation(), nullptr);
    EXPECT_TRUE(subject.valuationFailure());  // kept
    EXPECT_EQ(requests("POST", "/v1/valuation").size(), 1u);
}

TEST_F(AppModelValuation, ABinderSwitchShowsItsCachedAnswerThenRevalues) {
    service.on("POST", "/v1/valuation", FakeResponse{200, {}, valuationBody(7)});
    store = openStore();
    store->saveItem(holding("h1", 5, 1, std::string("bin-der")));
    Valuation cached;
    cached.currency = "USD";
    cached.current = Money{55, "USD"};
    // A binder adds its id to the key, so its value is kept apart from that of the whole
    // collection.
    store->saveValuation(cached, "US-USD-3m-actual-b:bin-der");
    AppModel& subject = makeServiceModel(false);

    subject.setBinderFilter("bin-der");
    // Nothing is waited for between the switch and this check, so the cached 55 must be in place
    // when setBinderFilter returns. The service's 7 replaces it later, on show and in the cache.
    ASSERT_TRUE(subject.valuation());
    EXPECT_EQ(subject.valuation()->current.minor, 55);  // at once
    ASSERT_TRUE(waitIdle(subject));
    EXPECT_EQ(subject.valuation()->current.minor, 7);
    EXPECT_EQ(store->cachedValuation("US-USD-3m-actual-b:bin-der")->current.minor, 7);

    // Setting the filter it already has must not start another valuation, so the total stays at
    // the one request of the first switch.
    subject.setBinderFilter("bin-der");  // equal: nothing
    ASSERT_TRUE(waitIdle(subject));
    EXPECT_EQ(requests("POST", "/v1/valuation").size(), 1u);
}

TEST_F(AppModelValuation, AnAnswerForAnotherSelectionIsNeitherShownNorCachedUnderIt) {
    // The first request is held back while the binder changes.
    service.on("POST", "/v1/valuation",
               FakeResponse{200, {}, valuationBody(1), std::chrono::milliseconds(300)});
    store = openStore();
    store->saveItem(holding("h1", 5));
    AppModel& subject = makeServiceModel(false);
    auto first = subject.refreshValuation();
    // The request left under the 3m key and its answer comes 300 ms later, when the model stands
    // at 1y. Shown now, it would put 3m figures under the 1y range.
    subject.setRange(ChartRange::y1);  // the key moves under the running request
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(subject.valuation(), nullptr);
    // Neither key gets a row: not the one the request was made for, nor the one in force when the
    // answer came.
    EXPECT_EQ(store->cachedValuation("US-USD-3m-actual"), std::nullopt);
    EXPECT_EQ(store->cachedValuation("US-USD-1y-actual"), std::nullopt);
}

TEST_F(AppModelValuation, AnOlderRequestEndingLeavesTheNewerOneValuing) {
    std::atomic<int> posts{0};
    service.on("POST", "/v1/valuation", [&](const FakeRequest&) {
        // fetch_add returns the count before adding, so the first post sees 0. It answers 1 after
        // 300 ms and the later one answers 2 after 900 ms, which makes the older request end while
        // the newer is still running.
        const bool first = posts.fetch_add(1) == 0;
        return FakeResponse{
            200, {}, valuationBody(first ? 1 : 2), std::chrono::milliseconds(first ? 300 : 900)};
    });
    store = openStore();
    store->saveItem(holding("h1", 5));
    AppModel& subject = makeServiceModel(false);
    auto older = subject.refreshValuation();
    // Past the coalescer: the two requests go out apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts.load() == 1; }, 10'000));
    // The new range gives the second request a key of its own, so the answer to the first is out
    // of date by the time it comes.
    subject.setRange(ChartRange::y1);
    auto newer = subject.refreshValuation();
    ASSERT_TRUE(waitFor(older));
    // The end of the older request must not clear the flag, which now belongs to the newer one.
    // Otherwise the page would look finished while the figures it waits for are still on their
    // way.
    EXPECT_TRUE(subject.isValuing());
    ASSERT_TRUE(waitFor(newer));
    EXPECT_FALSE(subject.isValuing());
    ASSERT_TRUE(subject.valuation());
    EXPECT_EQ(subject.valuation()->current.minor, 2);
}

TEST_F(AppModelValuation, AMarketSwitchShowsThatMarketsCachedValuationOrNone) {
    auto valued = [](std::int64_t minor) {
        Valuation valuation;
        valuation.currency = "USD";
        valuation.current = Money{minor, "USD"};
        return valuation;
    };
    store = openStore();
    store->saveItem(holding("h1", 5));
    store->saveValuation(valued(700), "EU-USD-3m-actual");
    AppModel& subject = makeServiceModel(false);
    // Puts 100 on show without a request and without a cache row, so the switch back to US below
    // finds nothing to show.
    AppModelTestPeer::setValuation(subject, valued(100));
    // Records what the model shows at the moment marketChanged is emitted, with -1 for no
    // valuation. Reading 700 there proves that the value is swapped before the signal, so a slot
    // never sees the new market with the old market's figures.
    std::optional<std::int64_t> seenWithTheSignal;
    QObject::connect(&subject, &AppModel::marketChanged, [&] {
        seenWithTheSignal = subject.valuation() ? subject.valuation()->current.minor : -1;
    });
    subject.setMarket(Market::eu);
    EXPECT_EQ(seenWithTheSignal, 700);
    subject.setMarket(Market::us);  // nothing cached for it
    EXPECT_EQ(subject.valuation(), nullptr);
    EXPECT_EQ(seenWithTheSignal, -1);
}

TEST_F(AppModelValuation, ABigCollectionsSwitchReadsTheCachedValuationOffTheGuiThread) {
    store = openStore();
    std::vector<CollectionItem> many;
    // With one holding, as in the test above, the cached value is there when setMarket returns.
    // With this many the model reads it on the runner, so there is a gap in which no value is
    // shown.
    for (int i = 0; i < 2'001; ++i) many.push_back(holding("h" + std::to_string(i), 5));
    ASSERT_EQ(store->saveItems(many).size(), many.size());
    Valuation cached;
    cached.currency = "USD";
    cached.current = Money{700, "USD"};
    store->saveValuation(cached, "EU-USD-3m-actual");
    AppModel& subject = makeServiceModel(false);
    Valuation shown = cached;
    // Differs from the cached 700, so the old figure and the one read from the store can't be
    // mistaken for each other.
    shown.current = Money{100, "USD"};
    AppModelTestPeer::setValuation(subject, shown);

    subject.setMarket(Market::eu);
    EXPECT_EQ(subject.valuation(), nullptr);  // the US figures go at once
    ASSERT_TRUE(waitIdle(subject));
    ASSERT_TRUE(subject.valuation());
    EXPECT_EQ(subject.valuation()->current.minor, 700);
}

// The market, range and binder stay the same here, so the key does too. Matching the key alone
// would let this answer through; it has to be dropped because the holdings it was asked for are
// gone.
TEST_F(AppModelValuation, AnAnswerForHoldingsSinceRemovedIsDropped) {
    service.on("POST", "/v1/valuation",
               FakeResponse{200, {}, valuationBody(1), std::chrono::milliseconds(300)});
    AppModel& subject = makeServiceModel(false);
    subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, false);
    auto running = subject.refreshValuation();
    // The holding goes while the service still holds its answer back for 300 ms.
    subject.remove(holding("h1", 5), nullptr, false);
    ASSERT_TRUE(waitFor(subject.refreshValuation()));  // finds no holdings
    ASSERT_TRUE(waitFor(running));
    ASSERT_TRUE(waitIdle(subject));
    EXPECT_EQ(subject.valuation(), nullptr);
    EXPECT_FALSE(subject.isValuing());
    EXPECT_EQ(store->cachedValuation("US-USD-3m-actual"), std::nullopt);
}

// The answer is held back 150 ms so that the three further calls fall within the first pass. They
// return finished futures and leave one flag, syncAgain, so three calls cost one more pass and not
// three.
TEST_F(AppModelValuation, RequestsDuringAPassFoldIntoOneMore) {
    std::atomic<int> posts{0};
    service.on("POST", "/v1/me/sync", [&](const FakeRequest&) {
        ++posts;
        return FakeResponse{200, {}, syncBody(1), std::chrono::milliseconds(150)};
    });
    AppModel& subject = makeServiceModel();
    auto running = subject.syncNow();
    EXPECT_TRUE(subject.syncing());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(subject.syncNow().isFinished());
    EXPECT_TRUE(subject.syncAgain());
    ASSERT_TRUE(waitFor(running));
    // Both posts are counted once the first call's future ends, so that future also covers the
    // follow-up pass.
    EXPECT_EQ(posts.load(), 2);
    EXPECT_FALSE(subject.syncing());
    EXPECT_FALSE(subject.syncAgain());
}

TEST_F(AppModelValuation, SyncStatusTexts) {
    struct Case {
        const char* name;
        FakeResponse answer;
        std::string status;
        bool cooldownEvent;
    };
    // The rate limit waits 700 seconds, which is 11.7 minutes and is rounded up to 12; being 600
    // or more, it takes the longer text. A malformed body arrives with status 200 and still must
    // not count as a sync.
    const Case cases[] = {
        {"success", {200, {}, syncBody(3)}, "Synced: 0 sent, 0 received", false},
        {"rate limited",
         {429, {{"Retry-After", "700"}}, "{}"},
         "Tesmira has had more requests from this network than it can answer for now. Try again "
         "in about 12 minutes.",
         true},
        {"refused", {500, {}, "broken"}, APIError::http(500, "broken").errorDescription(), false},
        {"malformed", {200, {}, "{"}, "Sync failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        // Every case gets its own file and its own sink, so a sync time or an event left by one
        // case can't satisfy the next.
        store = std::make_shared<LocalStore>(folder / "m.sqlite", LocalStore::Seams{clock, {}, {}});
        sink = testsupport::RecordingTelemetrySink::install();
        service.on("POST", "/v1/me/sync", c.answer);
        AppModel& subject = makeServiceModel();
        ASSERT_TRUE(waitFor(subject.syncNow()));
        EXPECT_EQ(subject.syncStatus(), c.status);
        // A pass that fails leaves the time of the last sync unset, so the page can't claim a sync
        // that didn't happen.
        EXPECT_EQ(subject.lastSyncedAt().has_value(), std::string(c.name) == "success");
        EXPECT_EQ(sink->sent().size(), c.cooldownEvent ? 1u : 0u);
        ASSERT_TRUE(waitIdle(subject));
        // The model and the store are let go before the folder at the end of the loop body, so the
        // database isn't in use when its folder is destroyed.
        model.reset();
        store.reset();
    }
}

TEST_F(AppModelValuation, AnOfflineSyncReadsAsTheClientsOfflineText) {
    AppModel& subject = makeServiceModel();
    // Stopped after the model is made, so the model has a valid address and the request fails to
    // connect.
    service.stop();
    ASSERT_TRUE(waitFor(subject.syncNow()));
    EXPECT_EQ(subject.syncStatus(), APIError::offline().errorDescription());
}

TEST_F(AppModelValuation, SignedOutSyncWritesNothing) {
    AppModel& subject = makeServiceModel(false);
    // The future still finishes, so a caller that waits for it isn't left hanging when there is no
    // account to sync.
    ASSERT_TRUE(waitFor(subject.syncNow()));
    EXPECT_EQ(subject.syncStatus(), std::nullopt);
    EXPECT_FALSE(subject.syncing());
    EXPECT_TRUE(requests("POST", "/v1/me/sync").empty());
}

TEST_F(AppModelValuation, AReceivingPassRevaluesBeforeItRecordsTheTime) {
    const std::string item = R"([{"id": "r1", "printing_id": 50, "card_id": 5, "qty": 1,
        "updated_at": "2026-12-15T08:00:00Z", "deleted": false}])";
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, syncBody(2, item)});
    service.on("POST", "/v1/valuation", FakeResponse{200, {}, valuationBody(3)});
    service.on("GET", "/v1/cards", FakeResponse{200, {}, R"({"items": []})"});
    AppModel& subject = makeServiceModel();
    // Both slots append to one list, which turns the order of two separate signals into something
    // that can be compared.
    std::vector<std::string> order;
    QObject::connect(&subject, &AppModel::valuationChanged, &subject,
                     [&] { order.push_back("valuation"); });
    QObject::connect(&subject, &AppModel::lastSyncedAtChanged, &subject,
                     [&] { order.push_back("synced"); });
    ASSERT_TRUE(waitFor(subject.syncNow()));
    EXPECT_EQ(subject.items().size(), 1u);
    // The received holding changes the total, so the new value must be in place before the pass is
    // recorded as done.
    EXPECT_EQ(order, (std::vector<std::string>{"valuation", "synced"}));
}

// Card 1 isn't cached and card 2 has an image link without the size query, so both are asked for.
// Card 3 is current, and card 4 has no image to be out of date. With the 250 watched cards that
// makes 252 ids: 200 in the first request and 52 in the second.
TEST_F(AppModelValuation, SummariesRefreshMissingAndStaleCardsInChunks) {
    store = openStore();
    CardSummary stale = card(2, "Old");
    stale.image = "https://img/2.png";
    CardSummary current = card(3, "New");
    current.image = "https://img/3.png?s=1";
    CardSummary bare = card(4, "No image");
    store->cacheCard(stale);
    store->cacheCard(current);
    store->cacheCard(bare);
    for (std::int64_t id : {1, 2, 3, 4}) store->saveItem(holding("h" + std::to_string(id), id));
    for (std::int64_t id = 1000; id < 1250; ++id) store->toggleWatch(id * 10, id);
    service.on("GET", "/v1/cards", FakeResponse{200, {}, R"({"items": []})"});
    AppModel& subject = makeServiceModel(false);
    ASSERT_TRUE(waitFor(subject.refreshSummaries()));
    const auto asked = requests("GET", "/v1/cards");
    ASSERT_EQ(asked.size(), 2u);  // 252 ids, 200 at a time
    std::vector<std::string> ids;
    for (const auto& request : asked) ids.push_back(request.query.front().second);
    EXPECT_EQ(ids[0].substr(0, 9), "1,2,1000,");  // ascending, stale 2 among the missing
    EXPECT_EQ(ids[0].find(",3,"), std::string::npos);
    EXPECT_EQ(ids[0].find(",4,"), std::string::npos);

    // A failing fetch is silent.
    service.on("GET", "/v1/cards", FakeResponse{500, {}, "down"});
    ASSERT_TRUE(waitFor(subject.refreshSummaries()));
    // Nobody asked for this refresh by hand, so its failure raises no toast.
    EXPECT_TRUE(subject.toasts()->items().empty());
}

// A summary priced in `market` as the service sends it, with an image link of the sized kind.
CardSummary pricedCard(std::int64_t id, std::string name, Market market,
                       std::optional<std::int64_t> minor) {
    CardSummary summary = card(id, std::move(name));
    summary.image = "https://img/" + std::to_string(id) + ".png?s=1";
    // Without a price the market stays unset too, as for a card the service can't price there.
    if (minor) {
        summary.marketPrice = Money{*minor, market == Market::eu ? "EUR" : "USD"};
        summary.change7d = market == Market::eu ? -30 : 40;
        summary.priceMarket = market;
        summary.priceNote = "market";
    }
    return summary;
}

TEST_F(AppModelValuation, AMarketChangePricesTheCachedCardsInThatMarket) {
    store = openStore();
    store->cacheCard(pricedCard(5, "Pikachu", Market::us, 1200));
    store->cacheCard(pricedCard(6, "Eevee", Market::us, std::nullopt));  // no US price
    store->saveItem(holding("h1", 5, 2));
    store->toggleWatch(60, 6);
    service.on("GET", "/v1/cards", [](const FakeRequest& request) {
        Market market = Market::us;
        for (const auto& [key, value] : request.query)
            if (key == "market" && value == "EU") market = Market::eu;
        std::string body = R"({"items": [)";
        for (const auto& [id, minor] : {std::pair{5, 1100}, std::pair{6, 300}}) {
            CardWithPrintings priced;
            // Assigns the summary part alone; the printings keep their defaults.
            static_cast<CardSummary&>(priced) = pricedCard(id, "Card", market, minor);
            if (id == 6) body += ",";
            body += JSON::encode(priced);
        }
        return jsonResponse(body + "]}");
    });
    AppModel& subject = makeServiceModel(false);
    ASSERT_TRUE(waitFor(subject.refreshSummaries()));
    // Card 6 has no US price, yet it isn't asked for. Otherwise a card without a price would be
    // fetched again at every refresh.
    EXPECT_TRUE(requests("GET", "/v1/cards").empty());  // all current for the US

    subject.setMarket(Market::eu);
    ASSERT_TRUE(waitDrained(subject));
    const auto asked = requests("GET", "/v1/cards");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query,
              (std::vector<std::pair<std::string, std::string>>{{"ids", "5,6"}, {"market", "EU"}}));
    // The watchlist tile and the movers read these summaries.
    const CardSummary& held = subject.cards().at(5);
    EXPECT_EQ(held.marketPrice, (Money{1100, "EUR"}));
    EXPECT_EQ(CardTile::marketLabel(held), QStringLiteral("EU price"));
    EXPECT_EQ(CardTile::marketLabel(subject.cards().at(6)), QStringLiteral("EU price"));
    const std::vector<Mover> moved = movers(subject.items(), subject.cards());
    ASSERT_EQ(moved.size(), 1u);
    // The weekly change of -30 times the two copies held. Card 6 is watched but not held, so it
    // isn't among the movers.
    EXPECT_EQ(moved[0].move, -60);
    EXPECT_EQ(moved[0].card.marketPrice->currency, "EUR");

    // A card cached in another market before this run is asked for again.
    store->cacheCard(pricedCard(5, "Pikachu", Market::us, 1200));
    // The row was written straight to the store, so the model has to read it again before it can
    // see the US price.
    subject.reloadLocal();
    ASSERT_TRUE(waitFor(subject.refreshSummaries()));
    ASSERT_EQ(requests("GET", "/v1/cards").size(), 2u);
    // Card 6 is already cached with its EU price, so card 5 goes alone.
    EXPECT_EQ(requests("GET", "/v1/cards")[1].query.front().second, "5");
    EXPECT_EQ(subject.cards().at(5).priceMarket, Market::eu);
}

TEST_F(AppModelValuation, AnAddWhileSignedInValuesThenSyncs) {
    service.on("POST", "/v1/valuation", FakeResponse{200, {}, valuationBody(1)});
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, syncBody(1)});
    service.on("GET", "/v1/cards", FakeResponse{200, {}, R"({"items": []})"});
    AppModel& subject = makeServiceModel();
    subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, true);
    ASSERT_TRUE(waitIdle(subject));
    std::vector<std::string> paths;
    for (const auto& request : service.requests()) {
        // Card requests are GETs and their place in the order isn't fixed by this test, so they
        // are left out.
        if (request.method == "POST") paths.push_back(request.path);
    }
    // The sync receives nothing, so no second valuation follows it.
    EXPECT_EQ(paths, (std::vector<std::string>{"/v1/valuation", "/v1/me/sync"}));
}

}  // namespace
}  // namespace marrowby::test
