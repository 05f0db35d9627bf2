// The model over a store that fails: a damaged file at the first read, a first read that fails
// after the check, a read that fails later, a full disk, a model closed before its first read.
// Each is said; none is shown as an empty collection or confirmed as saved, and nothing waits
// forever.
#include "ModelFixture.h"
#include "ServiceModelFixture.h"

#include "MarrowbyCore/Store/LocalStore.h"

#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace marrowby::test {
namespace {

class AppModelStore : public ModelFixture {};

TEST_F(AppModelStore, TheFirstReadOfADamagedFileSaysSoAndNothingIsWrittenToIt) {
    const std::filesystem::path file = dir / "marrowby.sqlite";
    const std::string bytes = writeDamagedStore(file);

    AppModel& subject = makeModel();
    EXPECT_FALSE(subject.isLocalLoaded());
    ASSERT_TRUE(subject.storeFailure().has_value());
    EXPECT_EQ(subject.storeFailure()->cause(), StoreError::Cause::damaged);
    EXPECT_TRUE(subject.items().empty());
    // A write is refused and said, never confirmed.
    subject.add(holding("new", 7), card(7, "Ashfin"), nullptr, true);
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_EQ(toastTexts().back(),
              QStringLiteral("Your collection's file is damaged, so Tesmira can't read it."));
    EXPECT_TRUE(waitIdle(subject));
    model.reset();
    store.reset();
    EXPECT_EQ(bytesOf(file), bytes);
}

// A file that passes the check but cannot be read (a table of another shape): refused as damage
// is, and neither the file nor its -wal, which holds its last change, moves.
TEST_F(AppModelStore, AFirstReadThatFailsAfterTheCheckRefusesTheStoreAndWritesNothing) {
    const std::filesystem::path file = dir / "marrowby.sqlite";
    {
        LocalStore filled(file);
        filled.saveItem(holding("a", 1));
        filled.run("ALTER TABLE record DROP COLUMN deleted");
        filled.run("PRAGMA wal_checkpoint(TRUNCATE)");
        // Never checked, so never checkpointed at close: the change stays in the -wal.
        filled.setMeta("last", "note");
    }
    const std::string main = bytesOf(file);
    const std::string wal = bytesOf(file.string() + "-wal");
    ASSERT_FALSE(wal.empty());

    store = openStore();
    AppModel& subject = makeModel();
    ASSERT_TRUE(subject.storeFailure());
    EXPECT_FALSE(subject.isLocalLoaded());
    // Later writes of every kind are refused: a setting, a holding, the HTTP cache.
    subject.setMarket(Market::eu);
    subject.add(holding("new", 7), card(7, "Ashfin"), nullptr, true);
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_FALSE(toastTexts().back().startsWith(QStringLiteral("Added")));
    store->storeResponse("https://example/x", "e", "body");
    EXPECT_TRUE(waitIdle(subject));
    model.reset();
    store.reset();
    EXPECT_EQ(bytesOf(file), main);
    EXPECT_EQ(bytesOf(file.string() + "-wal"), wal);
}

TEST_F(AppModelStore, AReadOnTheRunnerNeverHidesAWriteMadeWhileItRan) {
    AppModel& subject = makeModel();
    subject.add(holding("a", 1), card(1, "Emberwing"), nullptr, false);
    // Written elsewhere, as a sync pass writes.
    store->saveItem(holding("b", 2));
    // The read ends before the write below; its lists reach the GUI thread after it.
    subject.runner()->setFinishBeforeReturning(true);
    QFuture<void> read = AppModelTestPeer::reloadLocalLater(subject);
    subject.add(holding("c", 3), card(3, "Cinderpup"), nullptr, false);
    ASSERT_TRUE(waitFor(read));

    std::vector<std::string> ids;
    for (const CollectionItem& item : subject.items()) ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(subject.owned(3), 1);
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelStore, AReadOnTheRunnerThatFailsKeepsTheListsAndSaysSo) {
    AppModel& subject = makeModel();
    subject.add(holding("a", 1), card(1, "Emberwing"), nullptr, false);
    store->run("ALTER TABLE card_cache RENAME TO card_cache_gone");
    ASSERT_TRUE(waitFor(AppModelTestPeer::reloadLocalLater(subject)));
    EXPECT_EQ(subject.items().size(), 1u);
    ASSERT_TRUE(subject.storeFailure().has_value());

    store->run("ALTER TABLE card_cache_gone RENAME TO card_cache");
    ASSERT_TRUE(waitFor(AppModelTestPeer::reloadLocalLater(subject)));
    EXPECT_FALSE(subject.storeFailure().has_value());
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelStore, AReadThatFailsKeepsTheListsAndNeverConfirmsAWrite) {
    AppModel& subject = makeModel();
    subject.add(holding("a", 1), card(1, "Emberwing"), nullptr, false);
    subject.add(holding("b", 2), card(2, "Ashfin"), nullptr, false);
    ASSERT_EQ(subject.items().size(), 2u);
    QSignalSpy failures(&subject, &AppModel::storeFailureChanged);

    // The card cache can no longer be read; holdings can still be written.
    store->run("ALTER TABLE card_cache RENAME TO card_cache_gone");
    EXPECT_FALSE(subject.reloadLocal());
    EXPECT_EQ(subject.items().size(), 2u);
    ASSERT_TRUE(subject.storeFailure().has_value());
    EXPECT_EQ(failures.count(), 1);

    subject.add(holding("c", 3), card(3, "Cinderpup"), nullptr, true);
    EXPECT_EQ(subject.items().size(), 2u);  // the last lists stay
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_FALSE(toastTexts().back().startsWith(QStringLiteral("Added")));

    // A read that works again shows what the store holds and clears the failure.
    store->run("ALTER TABLE card_cache_gone RENAME TO card_cache");
    EXPECT_TRUE(subject.reloadLocal());
    EXPECT_EQ(subject.items().size(), 3u);
    EXPECT_FALSE(subject.storeFailure().has_value());
    EXPECT_EQ(failures.count(), 2);
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelStore, AFullDiskIsSaidInItsOwnWordsAndLosesNothingWritten) {
    AppModel& subject = makeModel();
    subject.add(holding("kept", 1), card(1, "Emberwing"), nullptr, false);
    std::int64_t pages = 0;
    store->run("PRAGMA page_count", {},
               [&](const SqliteStatement& row) { pages = row.integer(0); });
    store->run("PRAGMA max_page_count = " + std::to_string(pages));
    CollectionItem big = holding("big", 2);
    big.notes = std::string(64 * 1024, 'n');
    subject.add(big, card(2, "Ashfin"), nullptr, true);
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_EQ(toastTexts().back(),
              QStringLiteral("There isn't enough free disk space to save your collection."));
    ASSERT_EQ(subject.items().size(), 1u);
    EXPECT_EQ(subject.items().front().id, "kept");
    EXPECT_TRUE(waitIdle(subject));
}

class AppModelStoreService : public ServiceModelFixture {};

// Ends the process when a step of a test hangs, so the hang reads as a failure.
class Watchdog {
public:
    explicit Watchdog(const char* what) {
        m_thread = std::thread([this, what] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_over; })) {
                std::fprintf(stderr, "hung: %s\n", what);
                std::_Exit(1);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

// The window closed before its first frame: the first read never began, while a catalogue
// request's look into the HTTP cache waits for the store's check. Closing lets it go instead of
// waiting for it forever.
TEST_F(AppModelStoreService, ClosingTheModelBeforeItsFirstReadLeavesNothingWaiting) {
    // The frame that would start the first read never comes.
    AppModel& subject = makeModelHoldingFirstRead();
    std::atomic<bool> asked = false;
    auto lookup = subject.runner()->run([cache = store, &asked](std::stop_token) {
        asked = true;
        return cache->cachedResponse("https://api.example/v1/games");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 10'000));
    EXPECT_FALSE(subject.isLocalLoaded());
    {
        const Watchdog watchdog("closing the model");
        model.reset();
    }
    // The store was never checked: the lookup was a miss, and nothing reached the file.
    ASSERT_TRUE(lookup.isFinished());
    ASSERT_TRUE(lookup.result().ok());
    EXPECT_FALSE(lookup.result().value().has_value());
    EXPECT_THROW((void)store->metaValue("market"), StoreError);
}

}  // namespace
}  // namespace marrowby::test
