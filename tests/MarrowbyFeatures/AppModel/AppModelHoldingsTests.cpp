// Adding, editing, removing and checking off holdings: store state, toasts, Undo and events.
#include "ModelFixture.h"

#include "FakeService.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Store/SqliteStatement.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MockMarrowbyAPI.h"
#include "TestDoubles.h"

#include <QSignalSpy>

namespace marrowby::test {
namespace {

using testsupport::MockMarrowbyAPI;
using testsupport::ScriptedTokenSource;
using AppModelHoldings = ModelFixture;

// The stored row of a holding, tombstones included.
struct Row {
    // These defaults are also what a lookup of an absent row gives, so deleted being false does
    // not by itself prove that the holding is stored.
    bool deleted = false;
    bool dirty = false;
    double updatedAt = 0;
};

// Reads the table directly because the model's list leaves out deleted holdings, while these tests
// need to see the tombstone and its stamp. The callback fills row when the id matches; with no
// match the defaults come back.
Row storedRow(LocalStore& store, const std::string& id) {
    Row row;
    store.run("SELECT deleted, dirty, updated_at FROM record WHERE kind = 'item' AND id = ?",
              std::vector<SqliteValue>{SqliteValue::text(id)}, [&](const SqliteStatement& r) {
                  row.deleted = r.integer(0) != 0;
                  row.dirty = r.integer(1) != 0;
                  row.updatedAt = r.real(2);
              });
    return row;
}

TEST_F(AppModelHoldings, AddWritesLogsReloadsAndOffersUndo) {
    AppModel& subject = makeModel();
    UndoManager undo;
    std::vector<std::string> calls;
    AppModelTestPeer::recordCalls(subject, calls);
    // The spy has to be connected before the add, since it records only signals emitted after its
    // construction.
    QSignalSpy announced(subject.toasts(), &ToastCenter::announced);

    subject.add(holding("h1", 5, 3), card(5, "Pikachu", "Promo"), &undo, true);

    ASSERT_EQ(subject.items().size(), 1u);
    // owned sums quantities, so one holding of three copies gives 3 while items() has a single
    // entry.
    EXPECT_EQ(subject.owned(5), 3);
    EXPECT_TRUE(storedRow(*store, "h1").dirty);
    EXPECT_EQ(toastTexts(), std::vector<QString>{QString::fromUtf8(
                                "Added 3 \u00D7 Pikachu \u00B7 Promo to your collection")});
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), toastTexts().front());
    EXPECT_TRUE(subject.toasts()->items().front().hasUndo);
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "Add to Collection");
    // The add logs one event, with graded sent as the integer 0 and not as a boolean. Reading the
    // parameters with at() makes a missing key throw instead of passing as a default.
    const auto events = sink->sent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "add_to_collection");
    EXPECT_EQ(events[0].parameters.at("card_id"), TelemetryValue::integer(5));
    EXPECT_EQ(events[0].parameters.at("graded"), TelemetryValue::integer(0));
    EXPECT_EQ(events[0].parameters.at("market"), TelemetryValue::string("US"));
    // The follow-ups run after add has returned, so the list of calls is complete only once the
    // model is idle. The valuation is asked for before the sync.
    EXPECT_TRUE(waitIdle(subject));
    EXPECT_EQ(calls, (std::vector<std::string>{"refreshValuation", "syncNow"}));

    // Undo through the menu tombstones the copy as stored: its stamp moves past the stored one.
    const double storedStamp = storedRow(*store, "h1").updatedAt;
    QCoreApplication::processEvents();  // closes the undo group of this turn
    undo.undo();
    EXPECT_TRUE(subject.items().empty());
    const Row tombstone = storedRow(*store, "h1");
    EXPECT_TRUE(tombstone.deleted);
    // The test does not advance the clock between the add and the undo, yet the tombstone's stamp
    // must be strictly later than the stored one.
    EXPECT_GT(tombstone.updatedAt, storedStamp);
    EXPECT_FALSE(undo.canRedo());
    // The add's toast goes with it, and the undo posts none of its own.
    EXPECT_TRUE(subject.toasts()->items().empty());
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelHoldings, AddOfOneNamesNoQuantityAndWithoutToastOnlyWritesAndLogs) {
    AppModel& subject = makeModel();
    UndoManager undo;
    subject.add(holding("h1", 5, 1), card(5, "Pikachu"), &undo, true);
    EXPECT_EQ(toastTexts(), std::vector<QString>{"Added Pikachu to your collection"});

    // The undo manager is passed here too, but an add without a toast registers nothing with it. A
    // removal differs: it registers its undo whether or not it shows a toast.
    subject.add(holding("h2", 6, 2), card(6, "Eevee"), &undo, false);
    EXPECT_EQ(subject.items().size(), 2u);
    EXPECT_EQ(subject.toasts()->items().size(), 1u);
    EXPECT_EQ(sink->sent().size(), 2u);  // logged whatever the toast
    QCoreApplication::processEvents();
    undo.undo();  // only the first add registered
    EXPECT_EQ(subject.holdings(5).size(), 0u);
    EXPECT_EQ(subject.holdings(6).size(), 1u);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelHoldings, TheToastsUndoRemovesTheAddedHolding) {
    AppModel& subject = makeModel();
    // No undo manager is given, so the toast has to carry its own way of taking the add back.
    subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, true);
    subject.toasts()->undo(subject.toasts()->items().front().id);
    EXPECT_TRUE(subject.items().empty());
    EXPECT_TRUE(storedRow(*store, "h1").deleted);
    EXPECT_TRUE(subject.toasts()->items().empty());
    EXPECT_TRUE(waitIdle(subject));
}

// An add undone from the menu (or its key) takes its toast with it, as one undone from the toast
// does: no toast offers to undo what is already undone.
TEST_F(AppModelHoldings, AnAddUndoneAnyWayTakesBackItsToast) {
    const struct {
        const char* name;
        bool fromToast;
    } cases[] = {{"from the menu", false}, {"from the toast", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& subject = makeModel();
        UndoManager undo;
        subject.add(holding("h1", 5), card(5, "Pikachu"), &undo, true);
        ASSERT_EQ(toastTexts(), std::vector<QString>{"Added Pikachu to your collection"});
        // Registrations made in one turn of the event loop share a group, and this closes it, so
        // that the menu's undo below has a finished group to run.
        QCoreApplication::processEvents();
        if (c.fromToast) {
            subject.toasts()->undo(subject.toasts()->items().front().id);
        } else {
            undo.undo();
        }
        EXPECT_TRUE(subject.items().empty());
        EXPECT_TRUE(toastTexts().empty());
        EXPECT_TRUE(waitIdle(subject));
        // subject refers to the model destroyed here and must not be used past this line. The
        // model goes before the store it works on, and the next case builds both again.
        model.reset();
        store.reset();
    }
}

// An edit undone from the menu restores the holding and takes its "Saved" toast with it; the
// restored copy posts none of its own.
TEST_F(AppModelHoldings, AnEditUndoneFromTheMenuLeavesNoToastOfIt) {
    AppModel& subject = makeModel();
    subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, false);
    // A copy is edited, so the listed holding keeps quantity 1 until update replaces it. That
    // earlier version is what the undo brings back.
    CollectionItem edited = subject.items().front();
    edited.qty = 3;
    UndoManager undo;
    subject.update(edited, &undo);
    ASSERT_EQ(toastTexts(), std::vector<QString>{"Saved Pikachu"});
    QCoreApplication::processEvents();
    undo.undo();
    EXPECT_EQ(subject.owned(5), 1);
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelHoldings, RemovalNamesTheCardWhileItIsStillKnown) {
    struct Case {
        const char* name;
        bool secondHolding;
        bool watched;
        const char* toast;
    };
    // In the first case no other holding and no watch refers to card 5 once h1 is gone; in the
    // others a second holding or a watch still does. The toast has to name the card in all three.
    const Case cases[] = {
        {"only holding", false, false, "Removed Pikachu"},
        {"another holding", true, false, "Removed Pikachu"},
        {"watched", false, true, "Removed Pikachu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        // Each case gets a database in its own folder, so no holding or tombstone carries over.
        // The fixture's clock is passed in so that the stamps follow the clock the test controls.
        store = std::make_shared<LocalStore>(folder / "m.sqlite", LocalStore::Seams{clock, {}, {}});
        AppModel& subject = makeModel();
        subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, false);
        if (c.secondHolding) subject.add(holding("h2", 5), card(5, "Pikachu"), nullptr, false);
        if (c.watched) subject.toggleWatch(50, card(5, "Pikachu"));
        UndoManager undo;
        subject.remove(holding("h1", 5), &undo, true);
        EXPECT_EQ(toastTexts(), std::vector<QString>{c.toast});
        EXPECT_EQ(undo.undoActionName(), "Remove from Collection");

        // Both ways of undoing restore the holding.
        subject.toasts()->undo(subject.toasts()->items().front().id);
        // In the second case h2 is held as well, and the restored h1 still has to come first in
        // the card's list.
        EXPECT_EQ(subject.holdings(5).front().id, "h1");
        EXPECT_TRUE(waitIdle(subject));
        // The model and the store must let go of the database before folder, declared in this
        // pass, is destroyed at its end.
        model.reset();
        store.reset();
    }
}

TEST_F(AppModelHoldings, ARemovalOfSeveralIsOneToastAndOneUndoThatTakesItBack) {
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        const char* toast;
    };
    // The toast counts holdings, not cards: h1 and h2 are both card 5 and h3 is card 6, which
    // makes 3. A single holding is named by its card, or as "the card" when no summary of it is
    // known.
    const Case cases[] = {
        {"two holdings", {"h1", "h2"}, "Removed 2 holdings"},
        {"three of two cards", {"h1", "h2", "h3"}, "Removed 3 holdings"},
        {"one", {"h3"}, "Removed Eevee"},
        {"a card nobody cached", {"h4"}, "Removed the card"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        store = std::make_shared<LocalStore>(folder / "m.sqlite", LocalStore::Seams{clock, {}, {}});
        AppModel& subject = makeModel();
        subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, false);
        subject.add(holding("h2", 5), card(5, "Pikachu"), nullptr, false);
        subject.add(holding("h3", 6), card(6, "Eevee"), nullptr, false);
        // Saving straight to the store skips the card summary that add would bring along, so card
        // 9 stays unknown. The model learns of h4 only through the reload that follows.
        store->saveItem(holding("h4", 9));
        subject.reloadLocal();
        subject.toasts()->show("Saved Pikachu");  // someone else's toast stays
        // The listed holdings are copied into a vector of their own, because the removal replaces
        // the list that items() returns. An id that is not listed would be dropped silently here,
        // which the size check below catches.
        std::vector<CollectionItem> removed;
        for (const std::string& id : c.removed) {
            for (const CollectionItem& item : subject.items())
                if (item.id == id) removed.push_back(item);
        }
        ASSERT_EQ(removed.size(), c.removed.size());

        UndoManager undo;
        subject.removeAll(removed, &undo, true);
        EXPECT_EQ(subject.items().size(), 4u - c.removed.size());
        EXPECT_EQ(toastTexts(), (std::vector<QString>{"Saved Pikachu", c.toast}));
        EXPECT_TRUE(subject.toasts()->items().back().hasUndo);
        EXPECT_EQ(undo.undoActionName(), "Remove from Collection");

        // Undone from the menu: every holding is back and the toast with its Undo is gone.
        QCoreApplication::processEvents();
        // One undo restores the whole batch, so with three removed the list goes from 1 back to 4
        // and nothing is left to undo.
        undo.undo();
        EXPECT_EQ(subject.items().size(), 4u);
        EXPECT_EQ(toastTexts(), std::vector<QString>{"Saved Pikachu"});
        EXPECT_FALSE(undo.canUndo());
        for (const std::string& id : c.removed) EXPECT_FALSE(storedRow(*store, id).deleted);
        EXPECT_TRUE(waitIdle(subject));
        model.reset();
        store.reset();
    }
}

TEST_F(AppModelHoldings, RemovalRegistersUndoWithoutAToastAndTombstonesUnknownHoldings) {
    AppModel& subject = makeModel();
    UndoManager undo;
    // The holding was never in the store, yet removing it writes a tombstone. The undo then has
    // only the copy passed in to restore from, and card 9 ends up with one holding.
    subject.remove(holding("never-listed", 9), &undo, false);
    EXPECT_TRUE(storedRow(*store, "never-listed").deleted);
    EXPECT_TRUE(subject.toasts()->items().empty());
    EXPECT_TRUE(undo.canUndo());
    QCoreApplication::processEvents();
    undo.undo();
    EXPECT_EQ(subject.holdings(9).size(), 1u);
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelHoldings, EditsShareOneToastAndUndoBringsBackThePreviousVersion) {
    AppModel& subject = makeModel();
    subject.add(holding("h1", 5, 1), card(5, "Pikachu"), nullptr, false);
    UndoManager undo;
    CollectionItem edited = subject.items().front();
    edited.qty = 4;
    // Each change gets a later time than the one before, so the versions of h1 differ in stamp as
    // well as in quantity.
    clock->advance(std::chrono::seconds(1));
    subject.update(edited, &undo);
    edited.qty = 5;
    clock->advance(std::chrono::seconds(1));
    subject.update(edited, &undo);
    EXPECT_EQ(toastTexts(), std::vector<QString>{"Saved Pikachu"});  // one keyed toast
    // The key is built from the holding's id, so a second save of h1 replaces its toast, while
    // saving another holding shows one of its own.
    EXPECT_EQ(subject.toasts()->items().front().key, QString("save:h1"));
    EXPECT_FALSE(subject.toasts()->items().front().hasUndo);
    EXPECT_EQ(undo.undoActionName(), "Edit Holding");
    QCoreApplication::processEvents();
    clock->advance(std::chrono::seconds(1));
    undo.undo();  // both edits of this turn form one group: back to the first version
    // The quantity went 1, 4, 5. The group has to be undone from its last edit to its first:
    // restoring in the order of the edits would put back 1 and then 4, and end at 4.
    EXPECT_EQ(subject.owned(5), 1);

    // A holding nobody listed is saved without an Undo; an unknown card reads "your holding".
    UndoManager other;
    // An edit's undo needs the earlier version from the list. For h9 there is none, so the holding
    // is saved with nothing registered.
    subject.update(holding("h9", 9), &other);
    EXPECT_FALSE(other.canUndo());
    EXPECT_EQ(subject.toasts()->items().back().text, "Saved your holding");
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelHoldings, ARefusedWriteIsReportedNotConfirmed) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, UndoManager&)> act;
    };
    // Each action is handed the model and an undo manager so that one body can check them all.
    // restore has no use for the manager, which stays empty in that case as well.
    const Case cases[] = {
        {"add", [](AppModel& m,
                   UndoManager& u) { m.add(holding("bad", 5), card(5, "Pikachu"), &u, true); }},
        {"edit", [](AppModel& m, UndoManager& u) { m.update(holding("bad", 5), &u); }},
        {"removal", [](AppModel& m, UndoManager& u) { m.remove(holding("bad", 5), &u, true); }},
        {"restore", [](AppModel& m, UndoManager&) { m.restore(holding("bad", 5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        store = std::make_shared<LocalStore>(folder / "m.sqlite", LocalStore::Seams{clock, {}, {}});
        AppModel& subject = makeModel();
        std::vector<std::string> calls;
        AppModelTestPeer::recordCalls(subject, calls);
        refuseWritesOf("bad");
        // The sink is shared by the cases, so what counts is that this action adds no event, not
        // that the sink is empty.
        const std::size_t eventsBefore = sink->sent().size();
        UndoManager undo;
        c.act(subject, undo);
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(sink->sent().size(), eventsBefore);
        ASSERT_EQ(subject.toasts()->items().size(), 1u);
        EXPECT_TRUE(subject.toasts()->items().front().warn);
        EXPECT_FALSE(subject.toasts()->items().front().hasUndo);
        EXPECT_EQ(subject.toasts()->items().front().text,
                  "Something went wrong. Try again in a moment.");
        EXPECT_TRUE(waitIdle(subject));  // the follow-up still runs
        // A refused write still asks for the valuation and the sync, in the same order as one that
        // succeeds. What it leaves out is the event, the undo and the confirming toast.
        EXPECT_EQ(calls, (std::vector<std::string>{"refreshValuation", "syncNow"}));
        model.reset();
        store.reset();
    }
}

TEST_F(AppModelHoldings, CheckOffWithAPrintingAsksNothingAndKeepsOneToast) {
    auto api = std::make_shared<::testing::NiceMock<MockMarrowbyAPI>>();
    // A summary that already has a printing id leaves nothing to look up, so any call of
    // fetchCards fails the test. NiceMock keeps quiet about the other calls the model may make.
    EXPECT_CALL(*api, fetchCards).Times(0);
    AppModel& subject = makeModel(api);
    const char* names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        CardSummary c = card(10 + i, names[i]);
        c.printingId = 100 + i;
        auto done = subject.checkOff(c);
        // Without a request to wait for, the future is already finished when checkOff returns, and
        // the event loop need not run.
        EXPECT_TRUE(done.isFinished());
    }
    ASSERT_EQ(subject.items().size(), 3u);
    const CollectionItem third = subject.holdings(12).front();
    EXPECT_EQ(third.printingId, 102);
    // Only the printing's id came with the summary, so the label stays empty; it is filled in when
    // the printing is fetched from the service.
    EXPECT_EQ(third.printingLabel, "");
    EXPECT_EQ(third.condition, Condition::nm);
    EXPECT_EQ(third.acquiredOn, std::optional<std::string>("2026-12-15"));
    EXPECT_FALSE(third.portfolioId.has_value());
    EXPECT_EQ(toastTexts(),
              std::vector<QString>{QString::fromUtf8("Checked off Three \u00B7 \u2713 \u00D7 1")});
    EXPECT_TRUE(sink->sent().empty());  // a check-off logs nothing

    // The three check-offs share one toast that names the latest, and its Undo takes back that one
    // alone: cards 10 and 11 stay, card 12 goes.
    subject.toasts()->undo(subject.toasts()->items().front().id);
    EXPECT_EQ(subject.items().size(), 2u);
    EXPECT_FALSE(subject.owned(12).has_value());
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelHoldings, CheckOffFetchesTheDefaultPrintingFromTheService) {
    testsupport::FakeService service;
    service.on("GET", "/v1/cards", [](const testsupport::FakeRequest& request) {
        // The ids are read as the first query parameter, so the handler depends on the client
        // sending them ahead of the market. Card 4 matches none of the branches and gets the 500
        // at the end.
        const std::string ids = request.query.empty() ? "" : request.query.front().second;
        if (ids == "1") {
            return testsupport::FakeResponse{
                200,
                {},
                R"({"items":[{"id":1,"game":"pokemon","set_id":1,"set_code":"b","set_name":"Base",
                "number":"1","name":"Alpha","printings":[{"id":11,"label":"Normal",
                "is_default":false},{"id":12,"label":"Holo","is_default":true}]}]})"};
        }
        if (ids == "2") return testsupport::FakeResponse{200, {}, R"({"items":[]})"};
        if (ids == "3") {
            return testsupport::FakeResponse{
                200,
                {},
                R"({"items":[{"id":3,"game":"pokemon","set_id":1,"set_code":"b",
                "set_name":"Base","number":"3","name":"Gamma","printings":[]}]})"};
        }
        return testsupport::FakeResponse{500, {}, "down"};
    });
    auto api = std::make_shared<LiveAPI>(service.baseURL(), std::make_shared<CurlHttpClient>(),
                                         std::make_shared<ScriptedTokenSource>("token"));
    AppModel& subject = makeModel(api);
    // The market is changed from the default before the check-off, so that the query shows whether
    // the lookup follows the model's current market.
    subject.setMarket(Market::eu);

    auto done = subject.checkOff(card(1, "Alpha"));
    // This summary has no printing, so the answer has to arrive first. qWaitFor keeps the event
    // loop running meanwhile and gives up after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 10'000));
    ASSERT_EQ(subject.holdings(1).size(), 1u);
    // Printing 11 is listed first but 12 is marked as the default, so the choice goes by the mark
    // and not by the order.
    EXPECT_EQ(subject.holdings(1).front().printingId, 12);
    EXPECT_EQ(subject.holdings(1).front().printingLabel, "Holo");
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().rawQuery.find("market=EU"), std::string::npos);

    // No card, no printings, a failure: nothing written, the same warning each time.
    for (std::int64_t id : {2, 3, 4}) {
        // The toast of the check-off before is cleared, Alpha's in the first pass, so that the
        // single toast found below belongs to this pass.
        subject.toasts()->dismiss(subject.toasts()->items().front().id);
        auto failed = subject.checkOff(card(id, "Lost"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.isFinished(); }, 10'000));
        EXPECT_FALSE(subject.owned(id).has_value());
        ASSERT_EQ(subject.toasts()->items().size(), 1u);
        EXPECT_TRUE(subject.toasts()->items().front().warn);
        EXPECT_EQ(subject.toasts()->items().front().text,
                  "Couldn't add Lost: open the card to add it.");
    }
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelHoldings, OwnedCountsAndHoldingsComeFromTheIndex) {
    AppModel& subject = makeModel();
    subject.add(holding("a", 5, 2), card(5, "Five"), nullptr, false);
    // Holding b gets a later stamp than a, which is what puts it first in the list of card 5
    // below.
    clock->advance(std::chrono::seconds(1));
    subject.add(holding("b", 5, 3), card(5, "Five"), nullptr, false);
    subject.add(holding("c", 6, 1), card(6, "Six"), nullptr, false);
    // Two holdings of 2 and 3 copies add up to 5, and card 6 is counted apart from them.
    EXPECT_EQ(subject.owned(5), 5);
    EXPECT_EQ(subject.owned(6), 1);
    EXPECT_EQ(subject.owned(7), std::nullopt);  // none, not 0
    const auto five = subject.holdings(5);
    ASSERT_EQ(five.size(), 2u);
    EXPECT_EQ(five[0].id, "b");  // newest first, as the store lists them
    EXPECT_EQ(five[1].id, "a");
    EXPECT_TRUE(waitIdle(subject));
}

}  // namespace
}  // namespace marrowby::test
