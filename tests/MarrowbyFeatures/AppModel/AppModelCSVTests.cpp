// Exporting the collection and applying a parsed import.
#include "Gate.h"
#include "ServiceModelFixture.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"

#include <QSignalSpy>

namespace marrowby::test {
namespace {

using testsupport::FakeRequest;
using testsupport::FakeResponse;

// Cards 1 to 3 with printings; 1 has a default, 2 only a first, 3 none. Others are unknown.
FakeResponse cardsAnswer(const FakeRequest&) {
    return FakeResponse{200, {}, R"({"items": [
        {"id": 1, "game": "pokemon", "set_id": 1, "set_code": "b", "set_name": "Base",
         "number": "1", "name": "Alpha", "image": "https://img/1.png?s=1", "printings": [
            {"id": 11, "label": "Normal", "is_default": false},
            {"id": 12, "label": "Holo", "is_default": true}]},
        {"id": 2, "game": "pokemon", "set_id": 1, "set_code": "b", "set_name": "Base",
         "number": "2", "name": "Beta", "printings": [
            {"id": 21, "label": "First", "is_default": false}]},
        {"id": 3, "game": "pokemon", "set_id": 1, "set_code": "b", "set_name": "Base",
         "number": "3", "name": "Gamma", "printings": []}]})"};
}

class AppModelCSV : public ServiceModelFixture {
protected:
    CollectionCSV::ImportResult parse(const std::string& text) {
        std::int64_t next = 0;
        return CollectionCSV::importHoldings(text, Date{}, [&] {
            const std::string n = std::to_string(next++);
            return "00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n;
        });
    }

    // The cards' answer held until the test opens the gate.
    void holdCards() {
        service.on("GET", "/v1/cards", [this](const FakeRequest& request) {
            cardsGate.wait();
            return cardsAnswer(request);
        });
    }

    // After the fake, so that it opens and lets the fake's handler go first.
    testsupport::Gate cardsGate;

    static constexpr const char* header =
        "card_id,printing_id,name,set,number,game,printing,qty,condition,grader,grade,cert,paid,"
        "paid_currency,acquired_on,binder,for_trade,notes,value,value_currency\n";
};

TEST_F(AppModelCSV, ImportSettlesPrintingsAndBindersAndCountsEveryRow) {
    service.on("GET", "/v1/cards", cardsAnswer);
    store = openStore();
    store->savePortfolio(Portfolio{"old", "Trade", 4, Date{}, false});
    AppModel& subject = makeServiceModel(false);
    const std::string text = std::string(header) +
                             "1,11,Alpha,,,,,1,NM,,,,,,,trade,,,,\n"  // listed printing
                             "1,99,Alpha,,,,,2,NM,,,,,,,New A,,,,\n"  // default printing
                             "2,,Beta,,,,,1,NM,,,,,,,New B,,,,\n"     // first printing
                             "3,,Gamma,,,,,1,NM,,,,,,,,,,,\n"         // no printings
                             "8,,Unknown,,,,,1,NM,,,,,,,,,,,\n"       // unknown card
                             "x,,Broken,,,,,1,NM,,,,,,,,,,,\n";       // refused by parsing
    CollectionCSV::ImportResult parsed = parse(text);
    ASSERT_EQ(parsed.skipped.size(), 1u);

    auto done = subject.importCSV(parsed);
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(done.result().value(), std::pair(3, 3));
    ASSERT_EQ(subject.portfolios().size(), 3u);
    for (const Portfolio& binder : subject.portfolios()) {
        if (binder.id != "old") {
            EXPECT_EQ(binder.sort, 5);  // one sort for every binder of the file
        }
    }
    const auto alpha = subject.holdings(1);
    ASSERT_EQ(alpha.size(), 2u);
    for (const CollectionItem& item : alpha) {
        if (item.qty == 1) {
            EXPECT_EQ(item.printingId, 11);
            EXPECT_EQ(item.printingLabel, "Normal");
            EXPECT_EQ(item.portfolioId, std::optional<std::string>("old"));  // case folded
        } else {
            EXPECT_EQ(item.printingId, 12);
            EXPECT_EQ(item.printingLabel, "Holo");
            EXPECT_EQ(subject.binderName(item.portfolioId), "New A");
        }
    }
    EXPECT_EQ(subject.holdings(2).front().printingId, 21);
    EXPECT_TRUE(subject.cards().contains(1));
    EXPECT_TRUE(subject.cards().at(1).image->ends_with("?s=1"));
    ASSERT_TRUE(waitIdle(subject));
}

// A card lookup that fails (the service down) fails the import with the service's reason: nothing
// is written, not even the file's new binders, and an earlier Undo still applies.
TEST_F(AppModelCSV, AFailedLookupFailsTheImportAndWritesNothing) {
    service.on("GET", "/v1/cards", FakeResponse{503, {}, "down"});
    store = openStore();
    store->saveItem(holding("kept", 2));
    store->cacheCard(card(2, "Beta"));
    AppModel& subject = makeServiceModel(false);
    UndoManager undo;
    subject.remove(subject.items().front(), &undo, true);
    QSignalSpy committed(&subject, &AppModel::importCommitted);
    auto done = subject.importCSV(parse(std::string(header) + "1,11,Alpha,,,,,1,NM,,,,,,,B,,,,\n"
                                                              "x,,Broken,,,,,1,NM,,,,,,,,,,,\n"));
    ASSERT_TRUE(waitFor(done));
    ASSERT_EQ(done.resultCount(), 1);
    ASSERT_FALSE(done.result().ok());
    EXPECT_EQ(
        LoadFailure::from(done.result().failure().error(), clock->steadyNow()).message(),
        LoadFailure::from(std::make_exception_ptr(APIError::http(503, "down")), clock->steadyNow())
            .message());
    EXPECT_EQ(committed.count(), 0);
    EXPECT_TRUE(store->portfolios().empty());
    EXPECT_TRUE(store->items().empty());
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(subject.owned(2), 1);
    ASSERT_TRUE(waitIdle(subject));
}

TEST_F(AppModelCSV, AHoldingTheStoreRefusesCountsAsSkipped) {
    service.on("GET", "/v1/cards", cardsAnswer);
    store = openStore();
    AppModel& subject = makeServiceModel(false);
    CollectionCSV::ImportResult parsed = parse(
        std::string(header) + "1,11,Alpha,,,,,1,NM,,,,,,,,,,,\n2,,Beta,,,,,1,NM,,,,,,,,,,,\n");
    refuseWritesOf(parsed.holdings[1].id);
    auto done = subject.importCSV(parsed);
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(done.result().value(), std::pair(1, 1));
    EXPECT_EQ(subject.items().size(), 1u);
    ASSERT_TRUE(waitIdle(subject));
}

TEST_F(AppModelCSV, ExportThenImportIntoAFreshStoreGivesTheSameRows) {
    service.on("GET", "/v1/cards", cardsAnswer);
    service.on(
        "POST", "/v1/valuation",
        FakeResponse{200, {}, valuationBody(1, R"([{"id": "00000000-0000-4000-8000-000000000000",
                   "value": {"minor": 150, "currency": "USD"}, "estimated": false, "market_fallback": false, "basis": "market"}])")});
    AppModel& first = makeServiceModel(false);
    const std::string text = std::string(header) +
                             "1,12,Alpha,Base,1,pokemon,Holo,2,LP,,,,4.99,USD,2025-01-02,Trade,"
                             "yes,\"a, note\",,\n"
                             "2,21,Beta,Base,2,pokemon,First,1,,PSA,9.5,123,,,,,,,,\n";
    ASSERT_TRUE(waitFor(first.importCSV(parse(text))));
    ASSERT_TRUE(waitIdle(first));
    ASSERT_TRUE(first.valuation());
    const std::string exported = first.exportCSV();
    EXPECT_NE(exported.find("1.50,USD"), std::string::npos);  // the valued holding

    testsupport::TempDir other;
    model.reset();
    store = std::make_shared<LocalStore>(other / "m.sqlite", LocalStore::Seams{clock, {}, {}});
    AppModel& second = makeServiceModel(false);
    ASSERT_TRUE(waitFor(second.importCSV(parse(exported))));
    ASSERT_TRUE(waitIdle(second));
    // Without the value columns, the rows are the same.
    auto withoutValues = [](const std::string& csv) {
        std::vector<std::string> rows;
        std::size_t start = 0;
        while (start < csv.size()) {
            std::size_t end = csv.find('\n', start);
            if (end == std::string::npos) end = csv.size();
            std::string row = csv.substr(start, end - start);
            // The last two columns hold the value.
            for (int i = 0; i < 2; ++i) row = row.substr(0, row.rfind(','));
            rows.push_back(row);
            start = end + 1;
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(withoutValues(second.exportCSV()), withoutValues(exported));
}

// 2,500 rows of card 1, each naming its own binder: enough for several progress steps.
std::string manyRows(const char* header) {
    std::string text = header;
    for (int i = 0; i < 2500; ++i)
        text += "1,11,Alpha,,,,,1,NM,,,,,,,Binder " + std::to_string(i) + ",,,,\n";
    return text;
}

TEST_F(AppModelCSV, ImportRunsOffTheGuiThreadAndAppliesTheListsOnce) {
    holdCards();
    AppModel& subject = makeServiceModel(false);
    QSignalSpy progress(&subject, &AppModel::importProgress);
    QSignalSpy items(&subject, &AppModel::itemsChanged);
    QSignalSpy binders(&subject, &AppModel::portfoliosChanged);

    auto done = subject.importCSV(parse(manyRows(header)));
    // The call returned while the service still holds the cards: the window is free meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardsGate.held() == 1; }, 10'000));
    EXPECT_FALSE(done.isFinished());
    EXPECT_TRUE(subject.items().empty());
    cardsGate.open();
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(done.result().value(), std::pair(2500, 0));
    EXPECT_EQ(subject.items().size(), 2500u);
    EXPECT_EQ(subject.portfolios().size(), 2500u);
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(binders.count(), 1);
    // Progress came in steps, in order, and ended with everything written.
    ASSERT_GE(progress.count(), 3);
    qint64 last = -1;
    for (const QList<QVariant>& step : progress) {
        EXPECT_GT(step.at(0).toLongLong(), last);
        last = step.at(0).toLongLong();
        EXPECT_EQ(step.at(1).toLongLong(), 2500);
    }
    EXPECT_EQ(last, 2500);
    ASSERT_TRUE(waitIdle(subject));
}

TEST_F(AppModelCSV, AStoppedImportLeavesTheCollectionAsItWas) {
    holdCards();
    store = openStore();
    store->savePortfolio(Portfolio{"old", "Trade", 4, Date{}, false});
    store->saveItem(holding("kept", 1));
    AppModel& subject = makeServiceModel(false);
    const std::vector<CollectionItem> itemsBefore = subject.items();
    const std::vector<Portfolio> bindersBefore = subject.portfolios();
    const auto parsed = parse(manyRows(header));

    const struct {
        const char* name;
        bool stopFirst;  // stopped before the call, else while the cards are fetched
    } cases[] = {{"stopped while fetching", false}, {"stopped before it began", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        if (c.stopFirst) stop.request_stop();
        QSignalSpy items(&subject, &AppModel::itemsChanged);
        auto done =
            subject.importCSV(std::make_shared<const CollectionCSV::ImportResult>(parsed), stop);
        if (!c.stopFirst) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return cardsGate.held() == 1; }, 10'000));
            stop.request_stop();
            cardsGate.open();
        }
        ASSERT_TRUE(waitFor(done));
        EXPECT_TRUE(done.isCanceled());
        ASSERT_TRUE(waitIdle(subject));
        EXPECT_EQ(items.count(), 0);
        EXPECT_EQ(subject.items(), itemsBefore);
        EXPECT_EQ(subject.portfolios(), bindersBefore);
        EXPECT_EQ(store->items().size(), 1u);
        EXPECT_EQ(store->portfolios().size(), 1u);
    }
}

// The model is made and the import confirmed before its first read has landed (the page still
// says it is reading): the import settles its binders against the ones stored, not against the
// empty list of a store not read yet.
TEST_F(AppModelCSV, AnImportBeforeTheFirstReadFindsTheStoredBinders) {
    service.on("GET", "/v1/cards", cardsAnswer);
    store = openStore();
    store->savePortfolio(Portfolio{"old", "Trade", 4, Date{}, false});
    AppModel& subject = makeModelHoldingFirstRead();
    ASSERT_FALSE(subject.isLocalLoaded());
    auto done =
        subject.importCSV(parse(std::string(header) + "1,11,Alpha,,,,,1,NM,,,,,,,trade,,,,\n"));
    startFirstRead();
    ASSERT_TRUE(waitFor(done));
    ASSERT_TRUE(done.result().ok());
    EXPECT_EQ(done.result().value(), std::pair(1, 0));
    ASSERT_EQ(store->portfolios().size(), 1u);
    ASSERT_EQ(subject.portfolios().size(), 1u);
    ASSERT_EQ(subject.items().size(), 1u);
    EXPECT_EQ(subject.items().front().portfolioId, std::optional<std::string>("old"));
    ASSERT_TRUE(waitIdle(subject));
}

// The Collection page asks for its cards and its value as it shows, before the first read: both
// are asked once the stored holdings are in, for those holdings.
TEST_F(AppModelCSV, RefreshesAskedForBeforeTheFirstReadActOnTheStoredHoldings) {
    service.on("GET", "/v1/cards", cardsAnswer);
    service.on("POST", "/v1/valuation", jsonResponse(valuationBody(150)));
    store = openStore();
    store->saveItem(holding("h", 1));  // its card not cached
    AppModel& subject = makeModelHoldingFirstRead();
    (void)subject.refreshValuation();
    (void)subject.refreshSummaries();
    startFirstRead();
    ASSERT_TRUE(test::waitLoaded(subject));
    ASSERT_TRUE(waitIdle(subject));
    const auto cards = requests("GET", "/v1/cards");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.front().rawQuery, "ids=1&market=US");
    EXPECT_TRUE(subject.cards().contains(1));
    EXPECT_EQ(requests("POST", "/v1/valuation").size(), 1u);
    ASSERT_TRUE(subject.valuation());
}

// A transaction that fails (the disk full) keeps nothing of the import and says why, in the
// words every other failed write uses; it is never a count.
TEST_F(AppModelCSV, AnImportTheStoreCannotHoldSaysWhyAndKeepsNothing) {
    service.on("GET", "/v1/cards", cardsAnswer);
    store = openStore();
    store->saveItem(holding("kept", 1));
    AppModel& subject = makeServiceModel(false);
    std::int64_t pages = 0;
    store->run("PRAGMA page_count", {},
               [&](const SqliteStatement& row) { pages = row.integer(0); });
    store->run("PRAGMA max_page_count = " + std::to_string(pages));
    QSignalSpy items(&subject, &AppModel::itemsChanged);
    auto done = subject.importCSV(parse(manyRows(header)));
    ASSERT_TRUE(waitFor(done));
    ASSERT_EQ(done.resultCount(), 1);
    ASSERT_FALSE(done.result().ok());
    EXPECT_EQ(done.result().failure().userFacingText(),
              "There isn't enough free disk space to save your collection.");
    EXPECT_EQ(items.count(), 0);
    ASSERT_EQ(subject.items().size(), 1u);
    EXPECT_EQ(store->portfolios().size(), 0u);
    ASSERT_TRUE(waitIdle(subject));
}

// Writes asked for while an import runs wait on the GUI thread's queue, never on the store the
// import holds, and are made after it, in their order.
TEST_F(AppModelCSV, WritesAskedForDuringAnImportAreMadeAfterIt) {
    holdCards();
    AppModel& subject = makeServiceModel(false);
    auto done = subject.importCSV(parse(manyRows(header)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardsGate.held() == 1; }, 10'000));
    ASSERT_TRUE(subject.isImporting());
    subject.add(holding("mine", 2), card(2, "Beta"), nullptr, true);
    const Portfolio binder = subject.addBinder("Later");
    // Nothing of them has reached the store yet.
    EXPECT_TRUE(store->items().empty());
    EXPECT_TRUE(store->portfolios().empty());
    cardsGate.open();
    ASSERT_TRUE(waitFor(done));
    ASSERT_TRUE(waitIdle(subject));
    EXPECT_FALSE(subject.isImporting());
    ASSERT_EQ(subject.items().size(), 2501u);
    EXPECT_EQ(subject.owned(2), 1);
    EXPECT_TRUE(subject.binderName(binder.id).has_value());
    EXPECT_EQ(toastTexts().back(), QStringLiteral("Added Beta to your collection"));
}

// An Undo recorded before an import never applies after it, however it is pressed while the
// import runs: Beta, removed and then imported again, is held once.
TEST_F(AppModelCSV, AnUndoFromBeforeAnImportNeverAppliesAfterIt) {
    holdCards();
    store = openStore();
    store->saveItem(holding("beta", 2));
    store->cacheCard(card(2, "Beta"));
    AppModel& subject = makeServiceModel(false);
    const struct {
        const char* name;
        bool fromToast;  // else from the Edit menu
    } cases[] = {{"the toast's Undo", true}, {"the menu's Undo", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UndoManager undo;
        const std::vector<CollectionItem> betas = subject.holdings(2);
        ASSERT_FALSE(betas.empty());
        subject.removeAll(betas, &undo, true);
        ASSERT_EQ(subject.owned(2), std::nullopt);
        const QUuid toast = subject.toasts()->items().back().id;
        CollectionCSV::ImportResult parsed =
            parse(std::string(header) + "2,,Beta,,,,,1,NM,,,,,,,,,,,\n");
        parsed.holdings.front().id += c.fromToast ? "1" : "2";  // each import a new holding
        auto done = subject.importCSV(std::move(parsed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return cardsGate.held() >= 1; }, 10'000));
        if (c.fromToast) {
            subject.toasts()->undo(toast);
        } else {
            undo.undo();
        }
        cardsGate.open();
        ASSERT_TRUE(waitFor(done));
        ASSERT_TRUE(waitIdle(subject));
        EXPECT_EQ(subject.holdings(2).size(), 1u);
        EXPECT_EQ(store->itemsWithIds({betas.front().id}).size(), 0u);
        EXPECT_EQ(toastTexts().back(),
                  QStringLiteral("That change can't be undone after an import."));
        cardsGate.close();
    }
}

// A write asked for while an import runs is made even when the model goes first: the import
// stops (its transaction rolls back) and the write reaches the store before it closes.
TEST_F(AppModelCSV, AWriteAskedForDuringAnImportIsMadeWhenTheModelGoesFirst) {
    holdCards();
    AppModel& subject = makeServiceModel(false);
    auto done = subject.importCSV(parse(manyRows(header)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardsGate.held() == 1; }, 10'000));
    subject.add(holding("mine", 2), card(2, "Beta"), nullptr, true);
    CardSummary printed = card(3, "Gamma");
    printed.printingId = 31;
    auto checked = subject.checkOff(printed);
    // The check off ends when its holding is written, after the import.
    EXPECT_FALSE(checked.isFinished());
    model.reset();
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(store->itemsWithIds({"mine"}).size(), 1u);
    EXPECT_TRUE(checked.isFinished());
}

}  // namespace
}  // namespace marrowby::test
