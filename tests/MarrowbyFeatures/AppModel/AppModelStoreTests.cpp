// The model over a store that fails: a damaged file at the first read, a read that fails later,
// a full disk. Each is said; none is shown as an empty collection or confirmed as saved.
#include "ModelFixture.h"

#include "MarrowbyCore/Store/LocalStore.h"

#include <QSignalSpy>

#include <fstream>
#include <iterator>

namespace marrowby::test {
namespace {

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppModelStore : public ModelFixture {};

TEST_F(AppModelStore, TheFirstReadOfADamagedFileSaysSoAndNothingIsWrittenToIt) {
    const std::filesystem::path file = dir / "marrowby.sqlite";
    {
        LocalStore filled(file);
        for (int i = 0; i < 300; ++i) {
            CollectionItem item = holding("h" + std::to_string(i), i + 1);
            item.notes = std::string(200, 'n');
            filled.saveItem(item);
        }
        filled.run("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::string bytes = bytesOf(file);
    bytes.replace(20 * 4096, 4096, std::string(4096, '\x5a'));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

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

}  // namespace
}  // namespace marrowby::test
