// The batch forms: the same per-record rules as the single operations, committed in groups.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

using namespace marrowby;
using namespace marrowby::testsupport;
using namespace std::chrono_literals;

namespace {

// Runs the batch calls of the store (saveItems, markClean, applyRemote, importCollection) and
// checks the rows, flags, stamps and per-record results they leave behind. Two tests replay the
// same input through the single calls in one file and the batch call in a second, then compare
// every row, which works because the clock stands still between the runs. The others make a record
// fail through a trigger or bytes that are not UTF-8, and check how much survives: saveItems goes
// on, markClean and applyRemote stop but keep earlier records, and importCollection is all or
// nothing when its transaction ends or it is stopped.
class LocalStoreBatches : public StoreFixture {
protected:
    // Gives 13 holdings: h0 to h11, then h2 once more at index 12. Deleted are h3, h7 and h11; h0,
    // h3, h6 and h9 carry times of now() plus 0, 3, 6 and 9 ms, so h3 is both deleted and ahead of
    // the clock. Tests address results by these indexes, so a new holding in the middle would
    // shift them.
    std::vector<CollectionItem> mixedHoldings() {
        std::vector<CollectionItem> items;
        for (int i = 0; i < 12; ++i) {
            auto item = holding("h" + std::to_string(i), 100 + i);
            item.qty = i + 1;
            item.deleted = i % 4 == 3;
            if (i % 3 == 0) item.updatedAt = now() + std::chrono::milliseconds(i);  // future
            items.push_back(item);
        }
        items.push_back(items[2]);  // the same holding twice: the second save moves it on
        items.back().notes = "again";
        return items;
    }

    // Reads all records in a fixed order, by kind and then id, so that the dumps of two stores can
    // be compared index by index whatever order the rows were written in.
    std::vector<StoredRow> rows() {
        std::vector<StoredRow> all;
        store->run("SELECT body, updated_at, dirty, deleted FROM record ORDER BY kind, id", {},
                   [&](const SqliteStatement& r) {
                       all.push_back({r.text(0), r.real(1), r.integer(2), r.integer(3)});
                   });
        return all;
    }

    // Turns a StoreError into its text so a test can compare it. The fallback text differs from
    // the "refused" the tests expect, so an action that does not throw fails the comparison; an
    // exception of another type passes through to the test.
    std::string messageOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const StoreError& error) {
            return error.message();
        }
        return "(no error)";
    }
};

// Times are compared exactly, with no tolerance: a batch that stamped a row even 1 ms apart from
// the single call counts as different.
bool operator==(const StoredRow& a, const StoredRow& b) {
    return a.body == b.body && a.updatedAt == b.updatedAt && a.dirty == b.dirty &&
           a.deleted == b.deleted;
}

}  // namespace

TEST_F(LocalStoreBatches, SaveItemsWritesWhatSaveItemWrites) {
    auto items = mixedHoldings();
    // A stored row newer than the caller's copy wins in both forms.
    auto newer = holding("h5");
    // An hour ahead of the clock, while the copy in items[5] is set to now(), so the stored row is
    // clearly the later one when the batch reaches h5.
    newer.updatedAt = now() + 1h;
    store->saveItem(newer);
    items[5].updatedAt = now();

    for (const auto& item : items) store->saveItem(item);
    const auto single = rows();

    // A second file, so the batch starts from an empty store. The newer h5 has to be saved again
    // here, or the two runs would not begin alike.
    store = open("batch.sqlite");
    store->saveItem(newer);
    const auto results = store->saveItems(items);
    ASSERT_EQ(results.size(), items.size());
    for (const auto& result : results) {
        EXPECT_TRUE(result.saved);
        EXPECT_EQ(result.error, "");
    }
    // h0 came in with a time equal to now(), so its stamp is moved 1 ms past it. h1 had no such
    // time and gets now() itself, and so does the repeated h2 at index 12.
    EXPECT_EQ(results[0].stamp, now() + 1ms);
    EXPECT_EQ(results[1].stamp, now());
    EXPECT_EQ(results[12].stamp, now());
    const auto batch = rows();
    ASSERT_EQ(batch.size(), single.size());
    for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_TRUE(batch[i] == single[i]) << i;
    EXPECT_TRUE(store->saveItems({}).empty());
}

TEST_F(LocalStoreBatches, SaveItemsReportsEachFailureAndGoesOn) {
    // From here a write of this id fails with the message "refused"; the check sits in the
    // database, so the batch meets it in the middle of its work.
    refuseRecord("bad");
    std::vector<CollectionItem> items = {holding("a"), holding("bad"), holding("b"),
                                         holding("unencodable"), holding("c")};
    items[3].notes = std::string("\xFF\xFE", 2);  // not UTF-8
    const auto results = store->saveItems(items);
    const bool saved[] = {true, false, true, false, true};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(results[i].saved, saved[i]) << items[i].id;
        // A result holds either saved or an error text, and the two must agree with whether the
        // row exists. Results keep the order of the input, so index 3 is the holding that cannot
        // be encoded.
        EXPECT_EQ(results[i].error.empty(), saved[i]) << items[i].id;
        EXPECT_EQ(row("item", items[i].id).has_value(), saved[i]) << items[i].id;
    }
    EXPECT_EQ(results[1].error, "refused");
}

TEST_F(LocalStoreBatches, ARolledBackGroupReportsNoneOfItsHoldings) {
    // ROLLBACK ends the open transaction: the holdings of that group written before the failing
    // one are gone; earlier groups were committed, later holdings start a new transaction.
    refuseRecord("h1200", "ROLLBACK");
    std::vector<CollectionItem> items;
    for (int i = 0; i < 1500; ++i) items.push_back(holding("h" + std::to_string(i)));
    const auto results = store->saveItems(items);
    for (int i = 0; i < 1500; ++i) {
        // Groups hold 1,000 holdings. h0 to h999 were committed as the first group; h1000 to h1199
        // were written but undone by the rollback at h1200; h1201 to h1499 went into a new
        // transaction.
        const bool expected = i < 1000 || i > 1200;
        ASSERT_EQ(results[i].saved, expected) << i;
        ASSERT_EQ(row("item", items[i].id).has_value(), expected) << i;
    }
    EXPECT_EQ(results[1200].error, "refused");
    // h1100 did not fail itself, but its row is gone, so its result has to carry an error that
    // names the cause.
    EXPECT_NE(results[1100].error.find("refused"), std::string::npos);
    // 1,000 from the first group and 299 after the failure, h1201 to h1499.
    EXPECT_EQ(count("SELECT count(*) FROM record"), 1299);
    // Nothing was left open: a single save after the batch commits on its own.
    store->saveItem(holding("after"));
    // Reopening reads what was committed to the file; a row left in an open transaction would not
    // be there.
    store = open("store.sqlite");
    EXPECT_TRUE(row("item", "after"));
}

TEST_F(LocalStoreBatches, MarkCleanStopsAtTheFirstFailureKeepingEarlierRecords) {
    std::vector<LocalStore::Stamp> stamps;
    for (const char* id : {"a", "b", "bad", "c"}) {
        store->saveItem(holding(id));
        // The stamp has to match the one the save gave the row, which is now() as the clock has
        // not moved.
        stamps.push_back({id, now()});
    }
    // Set up after the saves, since it would refuse the insert of "bad" as well; here it is the
    // update of the dirty flag that must fail.
    refuseRecord("bad");
    EXPECT_EQ(messageOf([&] { store->markClean("item", stamps); }), "refused");
    EXPECT_EQ(row("item", "a")->dirty, 0);
    EXPECT_EQ(row("item", "b")->dirty, 0);
    EXPECT_EQ(row("item", "bad")->dirty, 1);
    EXPECT_EQ(row("item", "c")->dirty, 1);
}

TEST_F(LocalStoreBatches, MarkCleanAcrossGroups) {
    std::vector<CollectionItem> items;
    std::vector<LocalStore::Stamp> stamps;
    for (int i = 0; i < 2500; ++i) items.push_back(holding("h" + std::to_string(i)));
    for (const auto& result : store->saveItems(items)) ASSERT_TRUE(result.saved);
    for (int i = 0; i < 2500; ++i) stamps.push_back({items[i].id, now()});
    // One ms off the stored stamp is enough for markClean to pass over the row without an error.
    // Index 2400 lies beyond the first two thousand, so a late record gets the same check as an
    // early one.
    stamps[2400].updatedAt += 1ms;  // changed since: stays dirty
    store->markClean("item", stamps);
    EXPECT_EQ(store->pendingCount(), 1);
    EXPECT_EQ(row("item", "h2400")->dirty, 1);
}

TEST_F(LocalStoreBatches, ApplyRemoteBatchMatchesSingleApplies) {
    // Local rows: clean older, dirty newer, dirty older; the service sends those and a new one.
    const Date remoteStamp = now();
    // Run on both stores, so the single and the batch form meet the same three local rows.
    const auto seed = [&](LocalStore& target) {
        target.saveItem(holding("clean"));
        target.markClean("item", {{"clean", now()}});
        auto newer = holding("dirty-newer");
        newer.updatedAt = remoteStamp + 5ms;
        target.saveItem(newer);
        auto older = holding("dirty-older");
        older.updatedAt = remoteStamp - 1h;
        // saveItem would stamp the row with the current time, so applyRemote is used to place one
        // that is an hour old. It arrives clean, hence the direct update of the flag afterwards.
        target.applyRemote<CollectionItem>("item", "dirty-older", older, remoteStamp - 1h, false);
        target.run("UPDATE record SET dirty = 1 WHERE id = 'dirty-older'");
    };
    std::vector<LocalStore::Remote<CollectionItem>> copies;
    for (const char* id : {"clean", "dirty-newer", "dirty-older", "new", "new"}) {
        auto copy = holding(id);
        copy.notes = "service";
        // The copies are stamped 1 ms before now(). One of them is a deletion, so the deleted flag
        // is compared too, and "new" comes twice to have the second copy meet a row the same batch
        // wrote.
        copies.push_back({id, copy, remoteStamp - 1ms, std::string(id) == "dirty-older"});
    }

    seed(*store);
    std::vector<bool> single;
    for (const auto& c : copies) {
        single.push_back(store->applyRemote("item", c.id, c.record, c.updatedAt, c.deleted));
    }
    const auto singleRows = rows();

    store = open("batch.sqlite");
    seed(*store);
    EXPECT_EQ(store->applyRemote<CollectionItem>("item", copies), single);
    // "clean" is overwritten although its own stamp is 1 ms later, because a clean row has no
    // local change to protect. "dirty-newer" is kept, "dirty-older" gives way, and both copies of
    // "new" are applied, the second over a row that is clean by then.
    EXPECT_EQ(single, (std::vector<bool>{true, false, true, true, true}));
    const auto batchRows = rows();
    ASSERT_EQ(batchRows.size(), singleRows.size());
    for (std::size_t i = 0; i < batchRows.size(); ++i) EXPECT_TRUE(batchRows[i] == singleRows[i]);
}

TEST_F(LocalStoreBatches, ApplyRemoteBatchStopsAtTheFirstFailure) {
    refuseRecord("bad");
    std::vector<LocalStore::Remote<WatchItem>> copies;
    for (const char* id : {"a", "bad", "c"}) {
        copies.push_back({id, WatchItem{id, 1, 2, now(), false}, now(), false});
    }
    EXPECT_EQ(messageOf([&] { store->applyRemote<WatchItem>("watch", copies); }), "refused");
    EXPECT_TRUE(row("watch", "a"));
    EXPECT_FALSE(row("watch", "bad"));
    EXPECT_FALSE(row("watch", "c"));

    // A copy that cannot be encoded stops the batch too, once it is to be written.
    CollectionItem unencodable = holding("u");
    // A lone lead byte of a two-byte UTF-8 sequence, with nothing after it.
    unencodable.notes = std::string("\xC3", 1);
    std::vector<LocalStore::Remote<CollectionItem>> items = {{"x", holding("x"), now(), false},
                                                             {"u", unencodable, now(), false},
                                                             {"y", holding("y"), now(), false}};
    EXPECT_THROW(store->applyRemote<CollectionItem>("item", items), EncodeError);
    EXPECT_TRUE(row("item", "x"));
    EXPECT_FALSE(row("item", "y"));
}

namespace {

// 2,500 holdings, each in its own new binder, with one card summary; enough for several progress
// steps.
struct ImportBatch {
    std::vector<Portfolio> binders;
    std::vector<CardSummary> cards;
    std::vector<CollectionItem> items;
};

// Holding i points at binder i through portfolioId, and all of them at card 7, so a test can tell
// from the numbers which binder belongs to which holding.
ImportBatch importBatch() {
    ImportBatch batch;
    CardSummary card;
    card.id = 7;
    card.game = "pokemon";
    card.name = "Seven";
    batch.cards.push_back(card);
    for (int i = 0; i < 2500; ++i) {
        const std::string n = std::to_string(i);
        batch.binders.push_back(Portfolio{"b" + n, "Binder " + n, 1, Date{}, false});
        auto item = holding("h" + n);
        item.cardId = 7;
        item.portfolioId = "b" + n;
        batch.items.push_back(item);
    }
    return batch;
}

}  // namespace

TEST_F(LocalStoreBatches, ImportWritesBindersCardsAndHoldingsTogether) {
    const ImportBatch batch = importBatch();
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    const auto results = store->importCollection(
        batch.binders, batch.cards, batch.items, {},
        [&](std::size_t done, std::size_t total) { steps.emplace_back(done, total); });
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), batch.items.size());
    for (const auto& result : *results) ASSERT_TRUE(result.saved);
    EXPECT_EQ(count("SELECT count(*) FROM record WHERE kind = 'portfolio' AND dirty = 1"), 2500);
    EXPECT_EQ(count("SELECT count(*) FROM record WHERE kind = 'item' AND dirty = 1"), 2500);
    EXPECT_EQ(store->cachedCards({7}).size(), 1u);
    // A call before the first holding, one after each full thousand and one at the end. The total
    // counts holdings; binders and the card are not added to it.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {0, 2500}, {1000, 2500}, {2000, 2500}, {2500, 2500}};
    EXPECT_EQ(steps, expected);
    // The same stamps and bodies as the single save.
    EXPECT_EQ((*results)[0].stamp, now());
    EXPECT_EQ(JSON::decode<CollectionItem>(row("item", "h5")->body).portfolioId, "b5");
}

TEST_F(LocalStoreBatches, AnImportThatFailsOrStopsMidwayLeavesTheStoreAsItWas) {
    store->savePortfolio(Portfolio{"old", "Old", 1, Date{}, false});
    store->saveItem(holding("before"));
    const auto before = rows();
    const ImportBatch batch = importBatch();

    struct Case {
        const char* name;
        bool rollback;          // a statement that makes SQLite end the transaction
        std::size_t stopAfter;  // progress steps before a stop request; 0 for none
        bool stopFirst;         // stopped before the call
    };
    for (const Case& c : {Case{"rolled back by a holding", true, 0, false},
                          Case{"stopped after a thousand holdings", false, 1, false},
                          Case{"stopped after two thousand holdings", false, 2, false},
                          Case{"stopped before it began", false, 0, true}}) {
        SCOPED_TRACE(c.name);
        if (c.rollback) refuseRecord("h1500", "ROLLBACK");
        // A new source for each case, as a stop request cannot be taken back.
        std::stop_source stop;
        if (c.stopFirst) stop.request_stop();
        std::size_t steps = 0;
        const auto progress = [&](std::size_t, std::size_t) {
            // The count is at least 1 when compared, so a stopAfter of 0 matches no step and the
            // import is not stopped from here.
            if (++steps == c.stopAfter) stop.request_stop();
        };
        if (c.rollback) {
            // A failure that ends the transaction is thrown, while a stop is reported by an empty
            // result. h1500 comes after the first progress thousand, which must vanish too, as the
            // whole import shares one transaction.
            EXPECT_THROW((void)store->importCollection(batch.binders, batch.cards, batch.items,
                                                       stop.get_token(), progress),
                         StoreError);
            // The triggers are part of the database file and would outlive the reopen below, so
            // they are dropped before the next case.
            store->run("DROP TRIGGER refuse_INSERT");
            store->run("DROP TRIGGER refuse_UPDATE");
        } else {
            EXPECT_FALSE(store->importCollection(batch.binders, batch.cards, batch.items,
                                                 stop.get_token(), progress));
        }
        const auto after = rows();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i] == before[i]) << i;
        EXPECT_TRUE(store->cachedCards({7}).empty());
        // Nothing left open: the next write commits on its own and survives a reopen.
        store->saveItem(holding("after"));
        store = open("store.sqlite");
        EXPECT_TRUE(row("item", "after"));
        // Brings the store back to the rows in `before`, which the next case compares with again.
        store->run("DELETE FROM record WHERE id = 'after'");
    }
}

TEST_F(LocalStoreBatches, AnImportLeavesOutOnlyTheRecordsRefusedOnTheirOwn) {
    refuseRecord("h3");
    ImportBatch batch = importBatch();
    batch.items.resize(5);
    batch.items[1].notes = std::string("\xFF\xFE", 2);  // not UTF-8
    // Passed without binders or cards: the holdings still name binders b0 to b4, and that alone
    // does not get them refused.
    const auto results = store->importCollection({}, {}, batch.items, {});
    ASSERT_TRUE(results);
    // h1 fails while being encoded and h3 in the database; neither ends the transaction, so the
    // other three are committed.
    const bool saved[] = {true, false, true, false, true};
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
        EXPECT_EQ((*results)[i].saved, saved[i]) << i;
        EXPECT_EQ((*results)[i].error.empty(), saved[i]) << i;
        EXPECT_EQ(row("item", batch.items[i].id).has_value(), saved[i]) << i;
    }
    EXPECT_EQ((*results)[3].error, "refused");
}
