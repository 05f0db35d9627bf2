// The card cache, settings values, cached valuations and the HTTP response cache.
#include "MarrowbyCore/JSON/JSON.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace marrowby;
using namespace marrowby::testsupport;
using namespace std::chrono_literals;

namespace {

// Checks the tables the store keeps beside its records: cached cards, settings, valuations and
// HTTP responses. Each test writes through the store's own calls, then reads back both through the
// matching lookup and by direct SQL, so that row counts, times and stored forms are covered as
// well as values. Damaged rows are made by SQL and have to come back as a miss. Times come from
// the fixture's clock, which tests advance by hand, and pruning of responses hangs on drawValue,
// with draws counting how often it was asked for.
class LocalStoreCaches : public StoreFixture {
protected:
    // The same arguments give an equal card, so a test can compare a card read back with a freshly
    // built one instead of keeping the original.
    static CardSummary card(std::int64_t id, std::string name = "Card") {
        CardSummary summary;
        summary.id = id;
        summary.game = "pokemon";
        summary.setId = 3;
        summary.setCode = "BS";
        summary.setName = "Base Set";
        summary.number = std::to_string(id);
        summary.name = std::move(name);
        return summary;
    }

    // Seconds since the epoch with their fraction, the form in which cached_at and stored_at are
    // kept, so the columns can be compared directly.
    double wallSeconds() const {
        return std::chrono::duration<double>(clock->wallNow().time_since_epoch()).count();
    }

    std::int64_t httpRows() { return count("SELECT count(*) FROM http_cache"); }
};

}  // namespace

TEST_F(LocalStoreCaches, CachingACardAgainReplacesBodyAndTime) {
    store->cacheCard(card(5, "First"));
    clock->advance(1500us);  // times are kept unrounded
    store->cacheCard(card(5, "Second"));
    double cachedAt = 0;
    std::string body;
    // The callback runs once per row and would keep the last one; the count below makes sure there
    // is just one.
    store->run("SELECT body, cached_at FROM card_cache", {}, [&](const SqliteStatement& r) {
        body = r.text(0);
        cachedAt = r.real(1);
    });
    EXPECT_EQ(count("SELECT count(*) FROM card_cache"), 1);
    EXPECT_EQ(JSON::decode<CardSummary>(body).name, "Second");
    EXPECT_DOUBLE_EQ(cachedAt, wallSeconds());
}

TEST_F(LocalStoreCaches, CachedCardsByIdSkippingUnreadableRows) {
    store->cacheCard(card(5));
    store->cacheCard(card(6));
    // Valid JSON, but without the other fields of a card, so it does not decode. The row stays in
    // the table and is left out of the answer.
    store->run("UPDATE card_cache SET body = '{\"id\": 6}' WHERE id = 6");
    EXPECT_TRUE(store->cachedCards({}).empty());
    // Of four ids, 5 is asked for twice and gives one entry, 7 was not cached and 6 cannot be
    // read, which leaves one card.
    const auto found = store->cachedCards({5, 7, 5, 6});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(5), card(5));
}

TEST_F(LocalStoreCaches, CachedCardsBeyondTheParameterLimit) {
    int limit = 0;
    {
        TempDir other;
        // Asked of SQLite because the limit depends on how the library was built. The block closes
        // the database and removes its directory before the test goes on.
        limit = SqliteDatabase(other / "limit.sqlite").variableLimit();
    }
    // Past the limit, so the ids cannot be bound in one statement. With a limit of 32,766, say,
    // 42,766 ids are looked up, of which the first, the one at the limit and the last are cached;
    // losing any part of the list would lose one of them.
    const std::int64_t last = limit + 10'000;
    for (const std::int64_t id : {std::int64_t{1}, std::int64_t{limit}, last}) {
        store->cacheCard(card(id));
    }
    std::vector<std::int64_t> ids(static_cast<std::size_t>(last));
    std::iota(ids.begin(), ids.end(), 1);
    const auto found = store->cachedCards(ids);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_TRUE(found.count(1) && found.count(limit) && found.count(last));
}

TEST_F(LocalStoreCaches, MetaValues) {
    EXPECT_FALSE(store->metaValue("market"));
    // The value comes first and the key second. Both are strings, so swapped arguments would
    // compile.
    store->setMeta("US", "market");
    store->setMeta("EU", "market");
    EXPECT_EQ(store->metaValue("market"), "EU");
    EXPECT_EQ(count("SELECT count(*) FROM meta"), 1);

    // No value removes the row, and doing so for a key that was not set is no error.
    store->setMeta(std::nullopt, "market");
    store->setMeta(std::nullopt, "never-set");
    EXPECT_FALSE(store->metaValue("market"));
    EXPECT_EQ(count("SELECT count(*) FROM meta"), 0);

    // Keys and values come back whole, past an embedded NUL.
    const std::string key("cursor\0a", 8);
    // The explicit lengths, 8 for the key and 6 for the value, keep what follows the NUL. The
    // space after \0 matters: without it the compiler would read \034 as a single character.
    const std::string value("12\0 34", 6);
    store->setMeta(value, key);
    EXPECT_EQ(store->metaValue(key), value);
    // Would be found if the key had been cut at its NUL.
    EXPECT_FALSE(store->metaValue("cursor"));
    store->setMeta("", "empty");
    EXPECT_EQ(store->metaValue("empty"), "");
}

TEST_F(LocalStoreCaches, CachedValuations) {
    const auto valuation = JSON::decode<Valuation>(readFixture("models/valuation.json"));
    ASSERT_GE(valuation.items.size(), 2u);
    store->saveValuation(valuation, "US|USD|1m|market");
    EXPECT_EQ(store->cachedValuation("US|USD|1m|market"), valuation);
    // A header and a row per item, in the items' order.
    EXPECT_EQ(count("SELECT count(*) FROM valuation WHERE key = 'US|USD|1m|market'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM valuation_item WHERE key = 'US|USD|1m|market'"),
              std::int64_t(valuation.items.size()));
    // Positions count from 0, so pos 1 is items[1]. The JSON is pasted into a quoted SQL literal,
    // so this item of the fixture must not contain a single quote.
    EXPECT_EQ(count("SELECT count(*) FROM valuation_item WHERE pos = 1 AND body = '" +
                    JSON::encode(valuation.items[1]) + "'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM meta"), 0);
    EXPECT_FALSE(store->cachedValuation("EU|EUR|1m|market"));
    // The key prefix is that of the older form, which is still looked up; a text that does not
    // decode there is a miss, not an exception.
    store->setMeta("{\"currency\": 5}", "valuation:broken");
    EXPECT_FALSE(store->cachedValuation("broken"));
}

TEST_F(LocalStoreCaches, ASavedValuationRewritesOnlyTheItemsThatChanged) {
    auto valuation = JSON::decode<Valuation>(readFixture("models/valuation.json"));
    ASSERT_GE(valuation.items.size(), 3u);
    const std::string key = "US-USD-3m-actual";
    store->saveValuation(valuation, key);
    // SQLite counts the rows inserted, updated or deleted on this connection since it was opened,
    // so the difference around a save is what that save wrote. It has to be read through the same
    // store.
    const auto changes = [&] { return count("SELECT total_changes()"); };
    struct Case {
        const char* name;
        std::function<void(Valuation&)> change;
        std::int64_t rowsWritten;  // the header's row counts one
    };
    // The changes add up, as all cases work on one valuation. Each save writes the header and the
    // items that differ: one value moved is 1 + 1. After one item is removed and another added the
    // count is back at that of the fixture, so clearing it costs the header and three deleted
    // rows.
    const Case cases[] = {
        {"the same again", [](Valuation&) {}, 1},
        {"one value moved",
         [](Valuation& v) {
             v.items[1].value = Money{123456, "USD"};
         },
         2},
        {"the last item gone", [](Valuation& v) { v.items.pop_back(); }, 2},
        {"an item added",
         [](Valuation& v) {
             ItemValue added;
             added.id = "new";
             v.items.push_back(added);
         },
         2},
        {"the header alone", [](Valuation& v) { v.current.minor += 1; }, 1},
        {"all items gone", [](Valuation& v) { v.items.clear(); }, 1 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(valuation);
        // Taken after the change in memory and right before the save, so nothing else falls
        // between the two readings.
        const std::int64_t before = changes();
        store->saveValuation(valuation, key);
        EXPECT_EQ(changes() - before, c.rowsWritten);
        EXPECT_EQ(store->cachedValuation(key), valuation);
        EXPECT_EQ(count("SELECT count(*) FROM valuation_item"),
                  std::int64_t(valuation.items.size()));
    }
}

TEST_F(LocalStoreCaches, AValuationWhoseRowsNoLongerAddUpIsMissing) {
    const auto valuation = JSON::decode<Valuation>(readFixture("models/valuation.json"));
    struct Case {
        const char* name;
        const char* damage;
    };
    const Case cases[] = {
        {"an item that no longer decodes", "UPDATE valuation_item SET body = '{}' WHERE pos = 1"},
        {"an item row gone", "DELETE FROM valuation_item WHERE pos = 0"},
        {"a header that no longer decodes", "UPDATE valuation SET body = '[1]'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->saveValuation(valuation, "k");
        // Also shows that the save mended the damage of the case before. Items are rewritten only
        // where they differ, so the comparison has to be with the rows in the table and not with
        // what was saved last.
        ASSERT_EQ(store->cachedValuation("k"), valuation);
        store->run(c.damage);
        // One bad or missing row makes the whole valuation a miss; a shortened list of items is
        // not handed out.
        EXPECT_EQ(store->cachedValuation("k"), std::nullopt);
    }
}

TEST_F(LocalStoreCaches, AValuationOfTheOlderFormIsReadUntilTheFirstSave) {
    const auto valuation = JSON::decode<Valuation>(readFixture("models/valuation.json"));
    Valuation other = valuation;
    // Differs from the older copy in its total, so the read after the save shows which of the two
    // forms answered.
    other.current.minor += 7;
    store->setMeta(JSON::encode(valuation), "valuation:US-USD-3m-actual");
    store->setMeta(JSON::encode(valuation), "valuation:EU-USD-3m-actual");
    store->setMeta("US", "market");
    EXPECT_EQ(store->cachedValuation("US-USD-3m-actual"), valuation);
    EXPECT_EQ(store->cachedValuation("EU-USD-3m-actual"), valuation);

    // The first save in the new form drops every one of the older form, other settings stay.
    store->saveValuation(other, "US-USD-3m-actual");
    EXPECT_EQ(store->cachedValuation("US-USD-3m-actual"), other);
    // This key was not saved in the new form, so dropping its older copy leaves nothing to read.
    EXPECT_EQ(store->cachedValuation("EU-USD-3m-actual"), std::nullopt);
    EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key LIKE 'valuation:%'"), 0);
    EXPECT_EQ(store->metaValue("market"), "US");
}

TEST_F(LocalStoreCaches, HttpCacheStoresAndLooksUp) {
    EXPECT_FALSE(store->cachedResponse("https://api.example/v1/games"));

    store->storeResponse("https://api.example/v1/games", "\"v1\"", "[1]");
    clock->advance(2s);
    // Holds a NUL and a byte that is not valid UTF-8, with its length given, so the body has to be
    // stored as bytes and not as text.
    const std::string binary("\x00\x01\xFF{", 4);
    store->storeResponse("https://api.example/v1/games", "\"v2\"", binary);
    EXPECT_EQ(httpRows(), 1);
    EXPECT_EQ(store->cachedResponse("https://api.example/v1/games"),
              (CachedResponse{"\"v2\"", binary}));
    double storedAt = 0;
    store->run("SELECT stored_at FROM http_cache", {},
               [&](const SqliteStatement& r) { storedAt = r.real(0); });
    EXPECT_DOUBLE_EQ(storedAt, wallSeconds());

    // An empty body is an empty blob, read back as an empty buffer with its tag.
    store->storeResponse("https://api.example/v1/empty", "W/\"e\"", "");
    EXPECT_EQ(count("SELECT count(*) FROM http_cache WHERE typeof(body) = 'blob' AND "
                    "length(body) = 0"),
              1);
    EXPECT_EQ(store->cachedResponse("https://api.example/v1/empty"),
              (CachedResponse{"W/\"e\"", ""}));
    // One draw for each of the three stores; the lookups made none.
    EXPECT_EQ(draws, 3);
}

TEST_F(LocalStoreCaches, PruneKeepsTheMostRecentTwoThousand) {
    store->run("BEGIN IMMEDIATE");  // one commit for the lot
    for (int i = 0; i < 2050; ++i) {
        // Gives each response a time of its own, so it is settled which ones are the oldest.
        clock->advance(1ms);
        store->storeResponse("https://api.example/" + std::to_string(i), "e", "b");
    }
    store->run("COMMIT");
    EXPECT_EQ(httpRows(), 2050);
    EXPECT_EQ(draws, 2050);
    // A draw of 0 makes the next store prune; the 2,050 draws before it did not.
    drawValue = 0;
    clock->advance(1ms);
    store->storeResponse("https://api.example/last", "e", "b");
    // 2,051 rows with the new one, so the 51 oldest go: numbers 0 to 50. Number 51 is the oldest
    // one kept.
    EXPECT_EQ(httpRows(), 2000);
    EXPECT_FALSE(store->cachedResponse("https://api.example/50"));
    EXPECT_TRUE(store->cachedResponse("https://api.example/51"));
    EXPECT_TRUE(store->cachedResponse("https://api.example/last"));
}

TEST_F(LocalStoreCaches, HttpCacheFailuresNeverReachTheCaller) {
    store->storeResponse("https://api.example/kept", "e", "b");
    store->run(
        "CREATE TRIGGER refuse_store BEFORE INSERT ON http_cache BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    drawValue = 0;
    store->storeResponse("https://api.example/new", "e", "b");  // no throw
    EXPECT_EQ(draws, 2);                                        // the draw still happened
    EXPECT_FALSE(store->cachedResponse("https://api.example/new"));
    EXPECT_TRUE(store->cachedResponse("https://api.example/kept"));

    // A draw that throws is no prune and no failure.
    LocalStore::Seams seams;
    seams.clock = clock;
    // Takes the place of the fixture's draw for this second store on the same file, so its stores
    // do not add to draws.
    seams.pruneDraw = []() -> int { throw std::runtime_error("no randomness"); };
    LocalStore other(dir / "store.sqlite", seams);
    other.run("DROP TRIGGER refuse_store");
    other.storeResponse("https://api.example/other", "e", "b");
    EXPECT_TRUE(other.cachedResponse("https://api.example/other"));

    // With the table gone, lookups miss and stores are dropped.
    store->run("DROP TABLE http_cache");
    EXPECT_FALSE(store->cachedResponse("https://api.example/kept"));
    store->storeResponse("https://api.example/kept", "e", "b");
    // "kept", "new" and the last store after the table was dropped: a failed write still draws.
    EXPECT_EQ(draws, 3);
}

TEST_F(LocalStoreCaches, CachingInBatchesKeepsTheLaterCopyAndReportsEachCard) {
    std::vector<CardSummary> cards;
    for (std::int64_t id = 2500; id > 0; --id) cards.push_back(card(id));  // groups of 1,000
    cards.push_back(card(7, "Later copy"));
    // Ids run down from 2500, so card 7 sits at index 2493 and its later copy at index 2500, both
    // in the third group. Each of the 2,501 entries is reported as cached, though they make 2,500
    // rows.
    const std::vector<bool> cached = store->cacheCards(cards);
    EXPECT_EQ(std::count(cached.begin(), cached.end(), true), 2501);
    EXPECT_EQ(count("SELECT count(*) FROM card_cache"), 2500);
    EXPECT_EQ(store->cachedCards({7}).at(7).name, "Later copy");

    // A refused card is reported; the rest of its group is written.
    store->run(
        "CREATE TRIGGER refuse BEFORE INSERT ON card_cache WHEN NEW.id = 9001 BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END");
    // Three cards in one group with the refused one in the middle: the card before it is not
    // undone and the one after it is still tried.
    const std::vector<bool> second = store->cacheCards({card(9000), card(9001), card(9002)});
    EXPECT_EQ(second, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(store->cachedCards({9000, 9001, 9002}).size(), 2u);
}
