// The batch forms: the same per-record rules as the single operations, committed in groups.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

using namespace marrowby;
using namespace marrowby::testsupport;
using namespace std::chrono_literals;

namespace {

class LocalStoreBatches : public StoreFixture {
protected:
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

    std::vector<StoredRow> rows() {
        std::vector<StoredRow> all;
        store->run("SELECT body, updated_at, dirty, deleted FROM record ORDER BY kind, id", {},
                   [&](const SqliteStatement& r) {
                       all.push_back({r.text(0), r.real(1), r.integer(2), r.integer(3)});
                   });
        return all;
    }

    std::string messageOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const StoreError& error) {
            return error.message();
        }
        return "(no error)";
    }
};

bool operator==(const StoredRow& a, const StoredRow& b) {
    return a.body == b.body && a.updatedAt == b.updatedAt && a.dirty == b.dirty &&
           a.deleted == b.deleted;
}

}  // namespace

TEST_F(LocalStoreBatches, SaveItemsWritesWhatSaveItemWrites) {
    auto items = mixedHoldings();
    // A stored row newer than the caller's copy wins in both forms.
    auto newer = holding("h5");
    newer.updatedAt = now() + 1h;
    store->saveItem(newer);
    items[5].updatedAt = now();

    for (const auto& item : items) store->saveItem(item);
    const auto single = rows();

    store = open("batch.sqlite");
    store->saveItem(newer);
    const auto results = store->saveItems(items);
    ASSERT_EQ(results.size(), items.size());
    for (const auto& result : results) {
        EXPECT_TRUE(result.saved);
        EXPECT_EQ(result.error, "");
    }
    EXPECT_EQ(results[0].stamp, now() + 1ms);
    EXPECT_EQ(results[1].stamp, now());
    EXPECT_EQ(results[12].stamp, now());
    const auto batch = rows();
    ASSERT_EQ(batch.size(), single.size());
    for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_TRUE(batch[i] == single[i]) << i;
    EXPECT_TRUE(store->saveItems({}).empty());
}

TEST_F(LocalStoreBatches, SaveItemsReportsEachFailureAndGoesOn) {
    refuseRecord("bad");
    std::vector<CollectionItem> items = {holding("a"), holding("bad"), holding("b"),
                                         holding("unencodable"), holding("c")};
    items[3].notes = std::string("\xFF\xFE", 2);  // not UTF-8
    const auto results = store->saveItems(items);
    const bool saved[] = {true, false, true, false, true};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(results[i].saved, saved[i]) << items[i].id;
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
        const bool expected = i < 1000 || i > 1200;
        ASSERT_EQ(results[i].saved, expected) << i;
        ASSERT_EQ(row("item", items[i].id).has_value(), expected) << i;
    }
    EXPECT_EQ(results[1200].error, "refused");
    EXPECT_NE(results[1100].error.find("refused"), std::string::npos);
    EXPECT_EQ(count("SELECT count(*) FROM record"), 1299);
    // Nothing was left open: a single save after the batch commits on its own.
    store->saveItem(holding("after"));
    store = open("store.sqlite");
    EXPECT_TRUE(row("item", "after"));
}

TEST_F(LocalStoreBatches, MarkCleanStopsAtTheFirstFailureKeepingEarlierRecords) {
    std::vector<LocalStore::Stamp> stamps;
    for (const char* id : {"a", "b", "bad", "c"}) {
        store->saveItem(holding(id));
        stamps.push_back({id, now()});
    }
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
    stamps[2400].updatedAt += 1ms;  // changed since: stays dirty
    store->markClean("item", stamps);
    EXPECT_EQ(store->pendingCount(), 1);
    EXPECT_EQ(row("item", "h2400")->dirty, 1);
}

TEST_F(LocalStoreBatches, ApplyRemoteBatchMatchesSingleApplies) {
    // Local rows: clean older, dirty newer, dirty older; the service sends those and a new one.
    const Date remoteStamp = now();
    const auto seed = [&](LocalStore& target) {
        target.saveItem(holding("clean"));
        target.markClean("item", {{"clean", now()}});
        auto newer = holding("dirty-newer");
        newer.updatedAt = remoteStamp + 5ms;
        target.saveItem(newer);
        auto older = holding("dirty-older");
        older.updatedAt = remoteStamp - 1h;
        target.applyRemote<CollectionItem>("item", "dirty-older", older, remoteStamp - 1h, false);
        target.run("UPDATE record SET dirty = 1 WHERE id = 'dirty-older'");
    };
    std::vector<LocalStore::Remote<CollectionItem>> copies;
    for (const char* id : {"clean", "dirty-newer", "dirty-older", "new", "new"}) {
        auto copy = holding(id);
        copy.notes = "service";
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
    unencodable.notes = std::string("\xC3", 1);
    std::vector<LocalStore::Remote<CollectionItem>> items = {{"x", holding("x"), now(), false},
                                                             {"u", unencodable, now(), false},
                                                             {"y", holding("y"), now(), false}};
    EXPECT_THROW(store->applyRemote<CollectionItem>("item", items), EncodeError);
    EXPECT_TRUE(row("item", "x"));
    EXPECT_FALSE(row("item", "y"));
}
