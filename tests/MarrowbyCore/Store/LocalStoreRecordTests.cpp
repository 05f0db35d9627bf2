// Record operations: stamps, newer-wins writes, tombstones, binders, the watchlist and the sync
// engine's exchange, on a real file.
#include "MarrowbyCore/JSON/JSON.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace marrowby;
using namespace marrowby::testsupport;
using namespace std::chrono_literals;

namespace {

class LocalStoreRecords : public StoreFixture {
protected:
    // The stored copy of a holding, as the app model would read it back.
    CollectionItem stored(const std::string& id) {
        for (auto& item : store->items()) {
            if (item.id == id) return item;
        }
        ADD_FAILURE() << "no live holding " << id;
        return {};
    }

    void setStamp(std::string_view kind, const std::string& id, double seconds) {
        const SqliteValue bindings[] = {SqliteValue::real(seconds),
                                        SqliteValue::text(std::string(kind)),
                                        SqliteValue::text(id)};
        store->run("UPDATE record SET updated_at = ? WHERE kind = ? AND id = ?", bindings);
    }

    void setBody(const std::string& id, const std::string& body) {
        const SqliteValue bindings[] = {SqliteValue::text(body), SqliteValue::text(id)};
        store->run("UPDATE record SET body = ? WHERE id = ?", bindings);
    }
};

}  // namespace

TEST_F(LocalStoreRecords, HoldingStampsMoveForwardAtLeastOneMillisecond) {
    const Date start = now();
    auto item = holding("h1");
    item.updatedAt = start - 1h;
    store->saveItem(item);
    auto first = stored("h1");
    EXPECT_EQ(first.updatedAt, now());
    auto row1 = row("item", "h1");
    EXPECT_EQ(row1->updatedAt, seconds(now()));
    EXPECT_EQ(row1->dirty, 1);

    // Saved again within the same millisecond: one millisecond later, and it replaces.
    first.qty = 3;
    store->saveItem(first);
    EXPECT_EQ(stored("h1").updatedAt, now() + 1ms);
    EXPECT_EQ(stored("h1").qty, 3);

    // A stamp in the future moves one millisecond past itself.
    auto future = holding("h2");
    future.updatedAt = now() + 1h;
    store->saveItem(future);
    EXPECT_EQ(stored("h2").updatedAt, now() + 1h + 1ms);

    // Now is rounded to the millisecond, halves away from zero.
    clock->advance(10ms + 500us);
    store->saveItem(holding("h3"));
    EXPECT_EQ(stored("h3").updatedAt, now() + 1ms);
    clock->advance(900us);
    store->saveItem(holding("h4"));
    EXPECT_EQ(stored("h4").updatedAt, now());

    // An older copy than the stored row changes nothing and reports nothing.
    auto old = holding("h2");
    old.qty = 99;
    store->saveItem(old);
    EXPECT_EQ(stored("h2").qty, 1);
    EXPECT_EQ(stored("h2").updatedAt, start + 1h + 1ms);
}

TEST_F(LocalStoreRecords, DeletingAHoldingLeavesADirtyTombstone) {
    store->saveItem(holding("h1"));
    store->saveItem(holding("h2"));
    store->markClean("item", {{"h1", stored("h1").updatedAt}, {"h2", stored("h2").updatedAt}});
    EXPECT_EQ(store->pendingCount(), 0);

    store->deleteItem(stored("h1"));
    const auto tombstone = row("item", "h1");
    EXPECT_EQ(tombstone->deleted, 1);
    EXPECT_EQ(tombstone->dirty, 1);
    EXPECT_TRUE(JSON::decode<CollectionItem>(tombstone->body).deleted);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].id, "h2");
    EXPECT_EQ(store->pendingCount(), 1);
    ASSERT_EQ(store->dirtyRecords<CollectionItem>("item").size(), 1u);

    // Saving the tombstone with the flag cleared restores it (undo).
    auto restored = JSON::decode<CollectionItem>(tombstone->body);
    restored.deleted = false;
    store->saveItem(restored);
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(row("item", "h1")->deleted, 0);
}

TEST_F(LocalStoreRecords, BinderWritesLoseToANewerStoredStamp) {
    clock->advance(1h);
    store->savePortfolio({"p1", "Old name", 0, {}, false});
    clock->setWall(clock->wallNow() - 1h);  // the user set the clock back
    store->savePortfolio({"p1", "New name", 0, {}, false});
    ASSERT_EQ(store->portfolios().size(), 1u);
    EXPECT_EQ(store->portfolios()[0].name, "Old name");
    EXPECT_EQ(store->portfolios()[0].updatedAt, now() + 1h);
    // An equal stamp replaces.
    clock->advance(1h);
    store->savePortfolio({"p1", "Same time", 0, {}, false});
    EXPECT_EQ(store->portfolios()[0].name, "Same time");
}

TEST_F(LocalStoreRecords, BindersSortBySortThenLowerCasedName) {
    store->savePortfolio({"a", "beta", 1, {}, false});
    store->savePortfolio({"b", "Alpha", 1, {}, false});
    store->savePortfolio({"c", "zeta", 0, {}, false});
    store->savePortfolio({"d", "\u00C9clair", 1, {}, false});  // É sorts after every ASCII letter
    store->savePortfolio({"e", "gone", -5, {}, true});
    clock->advance(1ms);
    store->savePortfolio({"f", "ALPHA", 1, {}, false});  // ties keep newest first
    std::vector<std::string> order;
    for (const auto& binder : store->portfolios()) order.push_back(binder.id);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "f", "b", "a", "d"}));
}

TEST_F(LocalStoreRecords, DeletingABinderDetachesOnlyItsLiveHoldings) {
    store->savePortfolio({"p1", "Trade binder", 0, {}, false});
    for (const char* id : {"h1", "h2", "h3", "dead", "other"}) {
        auto item = holding(id);
        item.portfolioId = std::string(id) == "other" ? "p2" : "p1";
        item.deleted = std::string(id) == "dead";
        store->saveItem(item);
    }
    const Date before = now();
    store->deletePortfolio(store->portfolios()[0]);

    const auto binder = row("portfolio", "p1");
    EXPECT_EQ(binder->deleted, 1);
    EXPECT_EQ(binder->dirty, 1);
    EXPECT_TRUE(store->portfolios().empty());
    for (const char* id : {"h1", "h2", "h3"}) {
        const auto item = stored(id);
        EXPECT_FALSE(item.portfolioId) << id;
        EXPECT_GE(item.updatedAt, before + 1ms) << id;
        EXPECT_EQ(row("item", id)->dirty, 1);
    }
    EXPECT_EQ(stored("other").portfolioId, "p2");
    EXPECT_EQ(stored("other").updatedAt, before);
    const auto dead = JSON::decode<CollectionItem>(row("item", "dead")->body);
    EXPECT_EQ(dead.portfolioId, "p1");
    EXPECT_EQ(dead.updatedAt, before);
}

TEST_F(LocalStoreRecords, ToggleWatchCreatesTombstonesAndCreatesAnew) {
    EXPECT_TRUE(store->toggleWatch(42, 4));
    ASSERT_TRUE(store->watchItem(42));
    EXPECT_EQ(*store->watchItem(42), (WatchItem{"id-1", 42, 4, now(), false}));

    clock->advance(5ms);
    EXPECT_FALSE(store->toggleWatch(42, 999));  // the card id given here is not used
    EXPECT_FALSE(store->watchItem(42));
    const auto tombstone = JSON::decode<WatchItem>(row("watch", "id-1")->body);
    EXPECT_EQ(tombstone, (WatchItem{"id-1", 42, 4, now(), true}));

    EXPECT_TRUE(store->toggleWatch(42, 4));
    EXPECT_EQ(store->watchItem(42)->id, "id-2");
    EXPECT_EQ(store->watchItems().size(), 1u);
}

TEST_F(LocalStoreRecords, ToggleWithTwoLiveEntriesTombstonesOnlyTheNewest) {
    EXPECT_TRUE(store->applyRemote<WatchItem>("watch", "old", {"old", 7, 1, now() - 2s, false},
                                              now() - 2s, false));
    EXPECT_TRUE(store->applyRemote<WatchItem>("watch", "new", {"new", 7, 1, now() - 1s, false},
                                              now() - 1s, false));
    EXPECT_FALSE(store->toggleWatch(7, 1));
    EXPECT_EQ(row("watch", "new")->deleted, 1);
    EXPECT_EQ(row("watch", "old")->deleted, 0);
    EXPECT_EQ(store->watchItem(7)->id, "old");
}

TEST_F(LocalStoreRecords, MarkCleanNeedsTheStampWithinHalfAMillisecond) {
    struct Case {
        double offset;  // seconds between the stored stamp and the one given
        std::int64_t dirty;
    };
    const Case cases[] = {{0, 0}, {0.0004, 0}, {-0.0004, 0}, {0.0006, 1}, {-0.0006, 1}};
    for (const auto& c : cases) {
        store->saveItem(holding("h1"));
        const Date stamp = stored("h1").updatedAt;
        setStamp("item", "h1", seconds(stamp) + c.offset);
        store->markClean("item", {{"h1", stamp}});
        EXPECT_EQ(row("item", "h1")->dirty, c.dirty) << c.offset;
        store->markAllDirty();
        setStamp("item", "h1", seconds(stamp));
    }
    // Only the named kind is touched, and an empty list does nothing.
    store->savePortfolio({"h1", "binder with the holding's id", 0, {}, false});
    store->markClean("item", {});
    store->markClean("portfolio", {{"h1", now()}});
    EXPECT_EQ(row("item", "h1")->dirty, 1);
    EXPECT_EQ(row("portfolio", "h1")->dirty, 0);
}

TEST_F(LocalStoreRecords, ApplyRemoteKeepsOnlyADirtyNewerLocalRow) {
    struct Case {
        const char* name;
        bool local;
        bool dirty;
        std::chrono::milliseconds localAhead;  // local stamp minus the service's
        bool written;
    };
    const Case cases[] = {
        {"no local row", false, false, 0ms, true},
        {"clean, local newer", true, false, 1h, true},
        {"clean, local older", true, false, -1h, true},
        {"dirty, same stamp", true, true, 0ms, true},
        {"dirty, service newer", true, true, -1ms, true},
        {"dirty, local newer", true, true, 1ms, false},
    };
    for (const auto& c : cases) {
        const std::string id = c.name;
        const Date remoteStamp = now() - 1h;
        if (c.local) {
            auto local = holding(id);
            local.notes = "local";
            local.updatedAt = remoteStamp + c.localAhead;
            const LocalStore::Remote<CollectionItem> seed{id, local, local.updatedAt, false};
            store->applyRemote<CollectionItem>("item", std::vector{seed});
            if (c.dirty) store->run("UPDATE record SET dirty = 1");
        }
        auto remote = holding(id);
        remote.notes = "service";
        remote.updatedAt = remoteStamp;
        EXPECT_EQ(store->applyRemote("item", id, remote, remoteStamp, true), c.written) << c.name;
        const auto stored = row("item", id);
        const auto body = JSON::decode<CollectionItem>(stored->body);
        EXPECT_EQ(body.notes, c.written ? "service" : "local") << c.name;
        EXPECT_EQ(stored->dirty, c.written ? 0 : 1) << c.name;
        EXPECT_EQ(stored->deleted, c.written ? 1 : 0) << c.name;
        EXPECT_EQ(stored->updatedAt, seconds(c.written ? remoteStamp : remoteStamp + c.localAhead))
            << c.name;
        store->run("UPDATE record SET dirty = 0");
    }
}

TEST_F(LocalStoreRecords, UnreadableBodiesAreSkippedButStillPending) {
    store->saveItem(holding("good"));
    store->saveItem(holding("broken"));
    store->saveItem(holding("lower"));
    setBody("broken", "not json");
    setBody("lower", R"({"id":"lower","printing_id":1,"card_id":1,"grader":"psa",)"
                     R"("updated_at":"2026-12-15T09:00:00.000Z"})");
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].id, "good");
    ASSERT_EQ(store->dirtyRecords<CollectionItem>("item").size(), 1u);
    EXPECT_EQ(store->pendingCount(), 3);
}

TEST_F(LocalStoreRecords, HoldingsByIdAreTheLiveDecodableOnesItemsWouldList) {
    store->saveItem(holding("live"));
    store->saveItem(holding("other"));
    store->saveItem(holding("gone"));
    store->deleteItem(holding("gone"));
    store->saveItem(holding("broken"));
    setBody("broken", "not json");
    const auto found = store->itemsWithIds({"live", "gone", "broken", "unknown"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "live");
    const auto listed = store->items();
    const auto live = std::find_if(listed.begin(), listed.end(),
                                   [](const CollectionItem& item) { return item.id == "live"; });
    ASSERT_NE(live, listed.end());
    EXPECT_EQ(found[0], *live);
    EXPECT_TRUE(store->itemsWithIds({}).empty());
}

TEST_F(LocalStoreRecords, LongListingsAreNewestFirstAcrossReadBatches) {
    // More rows than one read batch, stamps out of id order, unreadable rows and tombstones
    // spread over the batches.
    std::vector<CollectionItem> items;
    for (int i = 0; i < 9000; ++i) {
        auto item = holding("h" + std::to_string(i));
        item.updatedAt = now() + std::chrono::milliseconds((i * 7919) % 9000);
        item.deleted = i % 1000 == 7;
        items.push_back(item);
    }
    for (const auto& result : store->saveItems(items)) ASSERT_TRUE(result.saved);
    for (int i = 3; i < 9000; i += 2000) setBody("h" + std::to_string(i), "not json");
    const auto listed = store->items();
    ASSERT_EQ(listed.size(), 9000u - 9 - 5);
    for (std::size_t i = 1; i < listed.size(); ++i) {
        ASSERT_GT(listed[i - 1].updatedAt, listed[i].updatedAt) << i;
    }
    for (const auto& item : listed) ASSERT_FALSE(item.deleted);
}

TEST_F(LocalStoreRecords, DirtyRecordsIncludeTombstonesOfTheKindOnly) {
    store->saveItem(holding("live"));
    auto gone = holding("gone");
    gone.deleted = true;
    store->saveItem(gone);
    store->saveItem(holding("clean"));
    store->markClean("item", {{"clean", stored("clean").updatedAt}});
    store->savePortfolio({"p", "binder", 0, {}, false});
    std::vector<std::string> ids;
    for (const auto& item : store->dirtyRecords<CollectionItem>("item")) ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"gone", "live"}));
    EXPECT_EQ(store->pendingCount(), 3);
    store->markAllDirty();
    EXPECT_EQ(store->pendingCount(), 4);
}

// A sync applies an older service copy while the user keeps editing. The apply's read and write
// are one step, so a save can never land between them and be overwritten: right after each save
// the row is that save, and it stays so until the user's own mark-clean.
TEST_F(LocalStoreRecords, ApplyRemoteNeverOverwritesASaveThatLandsMidway) {
    auto item = holding("h1");
    store->saveItem(item);
    const Date serviceStamp = now() - 1h;
    auto service = holding("h1");
    service.notes = "service";

    std::atomic<bool> done{false};
    std::atomic<int> applied{0};
    std::thread sync([&] {
        while (!done) {
            if (store->applyRemote("item", "h1", service, serviceStamp, false)) ++applied;
        }
    });
    int lost = 0;
    for (int k = 1; k <= 300; ++k) {
        clock->advance(1ms);
        item.qty = k;
        store->saveItem(item);
        const auto dirty = store->dirtyRecords<CollectionItem>("item");
        if (dirty.size() != 1 || dirty[0].qty != k) {
            ++lost;
            continue;
        }
        item = dirty[0];
        // The row is clean now: the service copy may replace it, which is the rule.
        if (k < 300) store->markClean("item", {{"h1", item.updatedAt}});
    }
    done = true;
    sync.join();
    EXPECT_EQ(lost, 0);
    const auto final = row("item", "h1");
    EXPECT_EQ(final->dirty, 1);
    EXPECT_EQ(JSON::decode<CollectionItem>(final->body).qty, 300);
}

// Two callers toggling one printing behave as if they took turns: never two live entries.
TEST_F(LocalStoreRecords, ConcurrentTogglesNeverMakeTwoLiveEntries) {
    constexpr int kToggles = 100;
    std::atomic<int> watched{0};
    const auto toggler = [&] {
        for (int i = 0; i < kToggles; ++i) {
            if (store->toggleWatch(9, 1)) ++watched;
        }
    };
    std::thread other(toggler);
    toggler();
    other.join();
    // Turn by turn, the 200 toggles alternate: 100 made an entry, 100 removed one.
    EXPECT_EQ(watched, kToggles);
    EXPECT_TRUE(store->watchItems().empty());
}
