// Damaged copies of a real store: each is refused with the cause "damaged" and left exactly as it
// was; the causes of the other ways a store cannot be used; the check other calls wait for.
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

using namespace marrowby;
using marrowby::testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

CollectionItem holding(int index) {
    CollectionItem item;
    item.id = "holding-" + std::to_string(index);
    item.cardId = 1000 + index;
    item.printingId = (1000 + index) * 10;
    item.notes = std::string(200, 'n');  // enough rows for many pages
    return item;
}

// A store of 400 holdings, checkpointed and closed: a plain file of many pages.
void makeStore(const fs::path& path) {
    LocalStore store(path);
    std::vector<CollectionItem> items;
    for (int i = 0; i < 400; ++i) items.push_back(holding(i));
    (void)store.saveItems(items);
    store.run("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Opens and verifies; the error of whichever step refused the file.
std::optional<StoreError> openAndVerify(const fs::path& path) {
    try {
        LocalStore store(path);
        store.verify();
        (void)store.items();
    } catch (const StoreError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace

TEST(LocalStoreDamage, DamagedCopiesAreRefusedAndLeftByteForByte) {
    TempDir dir;
    const fs::path sound = dir / "sound.sqlite";
    makeStore(sound);
    const std::string bytes = bytesOf(sound);
    ASSERT_GT(bytes.size(), 40u * 4096);
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
    };
    const Case cases[] = {
        {"truncated", [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"scribbled header",
         [](std::string b) { return b.replace(0, 100, std::string(100, '\x5a')); }},
        {"scribbled table page",
         [](std::string b) { return b.replace(20 * 4096, 4096, std::string(4096, '\x5a')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = dir / (std::string(c.name) + ".sqlite");
        const std::string damaged = c.damage(bytes);
        writeBytes(copy, damaged);
        const std::optional<StoreError> error = openAndVerify(copy);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->cause(), StoreError::Cause::damaged) << error->message();
        EXPECT_EQ(bytesOf(copy), damaged);
    }
}

TEST(LocalStoreDamage, ARefusedStoreAnswersEveryCallWithItsErrorAndNeverCheckpoints) {
    TempDir dir;
    const fs::path path = dir / "m.sqlite";
    std::string main;
    {
        // Copied while the writer is open, so the copy's newest rows are only in its WAL.
        LocalStore writer(path);
        std::vector<CollectionItem> items;
        for (int i = 0; i < 400; ++i) items.push_back(holding(i));
        (void)writer.saveItems(items);
        writer.run("PRAGMA wal_checkpoint(TRUNCATE)");
        writer.saveItem(holding(1000));
        fs::create_directory(dir / "copy");
        fs::copy_file(path, dir / "copy" / "m.sqlite");
        fs::copy_file(path.string() + "-wal", dir / "copy" / "m.sqlite-wal");
    }
    const fs::path copy = dir / "copy" / "m.sqlite";
    main = bytesOf(copy);
    main.replace(20 * 4096, 4096, std::string(4096, '\x5a'));
    writeBytes(copy, main);
    const std::string wal = bytesOf(copy.string() + "-wal");
    ASSERT_FALSE(wal.empty());
    {
        LocalStore store(copy);
        EXPECT_THROW(store.verify(), StoreError);
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { (void)store.items(); },
                 [&] { store.saveItem(holding(2000)); },
                 [&] { store.setMeta("x", "y"); },
                 [&] { store.verify(); },
             }) {
            try {
                call();
                ADD_FAILURE() << "a refused store answered";
            } catch (const StoreError& error) {
                EXPECT_EQ(error.cause(), StoreError::Cause::damaged);
            }
        }
    }
    // Closed without a checkpoint: neither the file nor its WAL moved.
    EXPECT_EQ(bytesOf(copy), main);
    EXPECT_EQ(bytesOf(copy.string() + "-wal"), wal);
}

TEST(LocalStoreDamage, ASoundStorePassesAndItsNewFilesArePrivate) {
    TempDir dir;
    const fs::path path = dir / "Marrowby" / "marrowby.sqlite";
    LocalStore store(path);
    store.verify();
    store.saveItem(holding(1));
    EXPECT_EQ(store.items().size(), 1u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        ASSERT_EQ(::stat((path.string() + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
    struct stat folder {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(LocalStoreDamage, CausesOfAStoreThatCannotBeUsed) {
    TempDir dir;
    // A file where the folder should be.
    std::ofstream(dir / "plain") << "x";
    try {
        LocalStore store(dir / "plain" / "marrowby.sqlite");
        ADD_FAILURE() << "opened below a file";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.cause(), StoreError::Cause::access) << error.message();
    }
    // A full disk, as SQLite reports it when the file may grow no further.
    {
        LocalStore store(dir / "full.sqlite");
        store.saveItem(holding(0));
        std::int64_t pages = 0;
        store.run("PRAGMA page_count", {},
                  [&](const SqliteStatement& row) { pages = row.integer(0); });
        store.run("PRAGMA max_page_count = " + std::to_string(pages));
        try {
            std::vector<CollectionItem> items;
            for (int i = 1; i < 200; ++i) items.push_back(holding(i));
            for (const auto& item : items) store.saveItem(item);
            ADD_FAILURE() << "the store grew past its limit";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.cause(), StoreError::Cause::space) << error.message();
        }
        // What was written before stays readable.
        EXPECT_FALSE(store.items().empty());
    }
}

TEST(LocalStoreDamage, AFolderThatMayNotBeWrittenIsAnAccessProblem) {
    // Root may write anywhere: the refusal itself is checked through the mapping below.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write in a read-only folder";
    TempDir dir;
    fs::create_directory(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0500);
    try {
        LocalStore store(dir / "locked" / "marrowby.sqlite");
        ADD_FAILURE() << "opened in a read-only folder";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.cause(), StoreError::Cause::access) << error.message();
    }
    ::chmod((dir / "locked").c_str(), 0700);
}

// SQLite reports a full disk met while it grows the -shm, syncs or truncates the log as an I/O
// error, and a file the system refuses as one it cannot open: the system's errno tells the cause.
TEST(LocalStoreDamage, TheSystemsReasonNamesTheCause) {
    using Cause = StoreError::Cause;
    const struct {
        const char* name;
        int code;
        int systemErrno;
        Cause cause;
    } cases[] = {
        {"full disk on write", SQLITE_IOERR_WRITE, ENOSPC, Cause::space},
        {"full disk on sync", SQLITE_IOERR_FSYNC, ENOSPC, Cause::space},
        {"quota on the -shm", SQLITE_IOERR_SHMSIZE, EDQUOT, Cause::space},
        {"full disk on truncate", SQLITE_IOERR_TRUNCATE, ENOSPC, Cause::space},
        {"refused file", SQLITE_CANTOPEN, EACCES, Cause::access},
        {"read-only file system", SQLITE_CANTOPEN, EROFS, Cause::access},
        {"not permitted", SQLITE_IOERR_WRITE, EPERM, Cause::access},
        {"cannot open, no errno", SQLITE_CANTOPEN, 0, Cause::access},
        {"read-only file", SQLITE_READONLY, 0, Cause::access},
        {"full, as SQLite says it", SQLITE_FULL, 0, Cause::space},
        {"a plain I/O error", SQLITE_IOERR_READ, EIO, Cause::other},
        // An errno left from an earlier call says nothing of damage.
        {"damaged", SQLITE_CORRUPT, ENOSPC, Cause::damaged},
        {"locked", SQLITE_BUSY, EACCES, Cause::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoreError::fromSqlite(c.code, "m", c.systemErrno).cause(), c.cause) << c.name;
    }
}

// A store whose last change lives only in its -wal (its writer died before a checkpoint), then
// damaged: whichever step finds the damage, the file and its -wal are left byte for byte.
TEST(LocalStoreDamage, ARefusedStoreKeepsItsFileAndItsWalWhateverStepFoundIt) {
    TempDir dir;
    const fs::path path = dir / "m.sqlite";
    {
        LocalStore writer(path);
        std::vector<CollectionItem> items;
        for (int i = 0; i < 400; ++i) items.push_back(holding(i));
        (void)writer.saveItems(items);
        writer.run("PRAGMA wal_checkpoint(TRUNCATE)");
        // Changed in place: the log holds the record's page, not page 1.
        CollectionItem changed = holding(5);
        changed.qty = 9;
        writer.saveItem(changed);
        fs::copy_file(path, dir / "base.sqlite");
        fs::copy_file(path.string() + "-wal", dir / "base.sqlite-wal");
    }
    const std::string base = bytesOf(dir / "base.sqlite");
    const std::string wal = bytesOf(dir / "base.sqlite-wal");
    ASSERT_FALSE(wal.empty());

    const auto scribble = [](std::string bytes, std::size_t from, std::size_t to) {
        return bytes.replace(from, to - from, std::string(to - from, '\x5a'));
    };
    const struct {
        const char* name;
        std::string main;
        bool readFails;  // the first read, after a check that passed, fails
    } cases[] = {
        {"page one, found by the schema", scribble(base, 100, 4096), false},
        {"a table page, found by the check", scribble(base, 20 * 4096, 21 * 4096), false},
        {"the first read", base, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = dir / (std::string(c.name).substr(0, 5) + ".sqlite");
        writeBytes(copy, c.main);
        writeBytes(copy.string() + "-wal", wal);
        bool refused = false;
        try {
            LocalStore store(copy);
            store.verify([&] {
                (void)store.items();
                if (c.readFails) throw StoreError("no such column: deleted");
            });
        } catch (const StoreError&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(bytesOf(copy), c.main);
        EXPECT_EQ(bytesOf(copy.string() + "-wal"), wal);
    }
}

TEST(LocalStoreDamage, AStoreRefusedAtItsFirstReadAnswersEveryCallWithThatError) {
    TempDir dir;
    LocalStore store(dir / "m.sqlite");
    store.holdUntilVerified();
    EXPECT_THROW(store.verify([] { throw StoreError("no such column: deleted"); }), StoreError);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { (void)store.items(); },
             [&] { store.saveItem(holding(1)); },
             [&] { store.setMeta("x", "y"); },
         }) {
        try {
            call();
            ADD_FAILURE() << "a refused store answered";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.message(), "no such column: deleted");
        }
    }
}

// Calls from other threads wait for the check and the first read; the first read's own calls do
// not. A check that will not come lets the waiting calls go with an error, and nothing waits
// forever.
TEST(LocalStoreDamage, CallsWaitForTheCheckAndAreLetGoWhenItIsAbandoned) {
    TempDir dir;
    LocalStore store(dir / "m.sqlite");
    store.saveItem(holding(1));

    store.holdUntilVerified();
    std::atomic<bool> waiting = false;
    auto read = std::async(std::launch::async, [&] {
        waiting = true;
        return store.items().size();
    });
    while (!waiting) std::this_thread::yield();
    store.verify([&] {
        // The first read's own call goes through while the other waits.
        EXPECT_EQ(store.items().size(), 1u);
        store.saveItem(holding(2));
    });
    EXPECT_EQ(read.get(), 2u);

    store.holdUntilVerified();
    waiting = false;
    auto abandoned = std::async(std::launch::async, [&] {
        waiting = true;
        return store.metaValue("x");
    });
    while (!waiting) std::this_thread::yield();
    store.abandonCheck();
    EXPECT_THROW((void)abandoned.get(), StoreError);
    EXPECT_THROW((void)store.items(), StoreError);
    // A check that comes after all, with its own first read, lets everything through again.
    store.verify([&] { EXPECT_EQ(store.items().size(), 2u); });
    EXPECT_EQ(store.items().size(), 2u);
}

// Another process holding the file's write lock for a moment is waited out.
TEST(LocalStoreDamage, AShortLockOfAnotherConnectionIsWaitedOut) {
    TempDir dir;
    const fs::path path = dir / "m.sqlite";
    LocalStore store(path);
    store.verify();
    SqliteDatabase other(path);
    other.run("BEGIN IMMEDIATE");
    std::atomic<bool> writing = false;
    std::thread release([&] {
        while (!writing) std::this_thread::yield();
        // Long enough for the write to meet the lock, far below the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.run("COMMIT");
    });
    writing = true;
    EXPECT_NO_THROW(store.saveItem(holding(1)));
    release.join();
    EXPECT_EQ(store.items().size(), 1u);
}

// The file goes first; a move that fails puts back what moved, and a put-back that fails too is
// said as a split store, naming where the file went.
TEST(LocalStoreDamage, SettingAsideMovesTheFileFirstAndNeverLeavesItWithoutItsWal) {
    TempDir dir;
    const fs::path path = dir / "marrowby.sqlite";
    const Date day = toDate(std::chrono::sys_days{std::chrono::year{2026} / 12 / 16});
    const auto fresh = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) writeBytes(path.string() + suffix, suffix);
    };
    std::vector<std::string> order;
    const auto failing = [&](std::string failFrom, std::string failBack) {
        return [&order, failFrom, failBack](const char* from, const char* to) {
            order.emplace_back(from);
            const std::string source = from;
            const bool back = source.find(".damaged") != std::string::npos;
            if ((!failFrom.empty() && !back && source.ends_with(failFrom)) ||
                (!failBack.empty() && back && source.ends_with(failBack))) {
                errno = EACCES;
                return -1;
            }
            return std::rename(from, to);
        };
    };

    fresh();
    (void)LocalStore::setAside(path, day, failing("", ""));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], path.string());

    // The -wal will not move: the file comes back, and all three stay where they were.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    fresh();
    order.clear();
    try {
        (void)LocalStore::setAside(path, day, failing("-wal", ""));
        ADD_FAILURE() << "set aside without its -wal";
    } catch (const LocalStore::SplitStore&) {
        ADD_FAILURE() << "the file could be put back";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.cause(), StoreError::Cause::access);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(bytesOf(path.string() + suffix), suffix) << suffix;
    }

    // Nor will the file move back: that is said, with the file's new place.
    order.clear();
    try {
        (void)LocalStore::setAside(path, day, failing("-wal", "sqlite.damaged-2026-12-16"));
        ADD_FAILURE() << "set aside without its -wal";
    } catch (const LocalStore::SplitStore& split) {
        EXPECT_EQ(split.target(), dir / "marrowby.sqlite.damaged-2026-12-16");
        EXPECT_EQ(bytesOf(split.target()), "");
        EXPECT_EQ(bytesOf(path.string() + "-wal"), "-wal");
    }
}

TEST(LocalStoreDamage, SettingAsideMovesTheFileWithItsWalAndShmUnderOneNewName) {
    TempDir dir;
    const fs::path path = dir / "marrowby.sqlite";
    const Date day = toDate(std::chrono::sys_days{std::chrono::year{2026} / 12 / 16});
    std::vector<fs::path> moved;
    for (int round = 0; round < 2; ++round) {
        for (const char* suffix : {"", "-wal", "-shm"}) writeBytes(path.string() + suffix, suffix);
        moved.push_back(LocalStore::setAside(path, day));
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_FALSE(fs::exists(path.string() + suffix)) << suffix;
            EXPECT_EQ(bytesOf(moved.back().string() + suffix), suffix);
        }
    }
    EXPECT_EQ(moved[0], dir / "marrowby.sqlite.damaged-2026-12-16");
    EXPECT_EQ(moved[1], dir / "marrowby.sqlite.damaged-2026-12-16-2");
    // A new store takes the old place and knows nothing of the old files.
    LocalStore fresh(path);
    fresh.verify();
    EXPECT_TRUE(fresh.items().empty());
}

namespace {

// Every file of a folder with its size and a hash of its bytes.
std::map<std::string, std::string> folderOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string bytes = bytesOf(entry.path());
        files.emplace(entry.path().filename().string(),
                      std::to_string(bytes.size()) + " bytes, hash " +
                          std::to_string(std::hash<std::string>{}(bytes)));
    }
    return files;
}

// Opens and checks the store at `path`: refused as damaged, its folder as it was found.
void expectRefusedAsFound(const fs::path& path) {
    const auto before = folderOf(path.parent_path());
    const std::optional<StoreError> error = openAndVerify(path);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->cause(), StoreError::Cause::damaged) << error->message();
    EXPECT_EQ(folderOf(path.parent_path()), before);
}

std::string scribbled(std::string bytes, std::size_t page) {
    return bytes.replace(page * 4096, 4096, std::string(4096, '\x5a'));
}

// A store of 400 holdings checkpointed into its file, then in rollback-journal mode, as a backup
// copy or another tool can leave one.
void makeRollbackStore(const fs::path& path) {
    makeStore(path);
    SqliteDatabase raw(path);
    raw.run("PRAGMA journal_mode = DELETE");
}

}  // namespace

// Until a store has passed its check nothing is written to it, whatever its journal mode: a
// refused store's folder holds the files it held before, with the same bytes, and none the
// check made.
TEST(LocalStoreDamage, ARefusedStoreLeavesItsFolderAsItWas) {
    TempDir dir;
    const fs::path base = dir / "base.sqlite";
    makeStore(base);
    const std::string walMode = bytesOf(base);
    fs::remove(base);
    makeRollbackStore(base);
    const std::string rollbackMode = bytesOf(base);
    ASSERT_EQ(rollbackMode.substr(18, 2), std::string("\x01\x01", 2));
    ASSERT_EQ(walMode.substr(18, 2), std::string("\x02\x02", 2));

    const struct {
        const char* name;
        std::string main;
    } cases[] = {
        {"rollback mode, a damaged table page", scribbled(rollbackMode, 20)},
        {"rollback mode, a damaged first page", scribbled(rollbackMode, 0)},
        {"WAL mode without its -wal and -shm", scribbled(walMode, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        writeBytes(folder / "m.sqlite", c.main);
        expectRefusedAsFound(folder / "m.sqlite");
    }
}

// A store of an older build that lacks one of today's tables, with a log past SQLite's automatic
// checkpoint that is not yet in its file: creating the table before the check would copy the log
// into the damaged file.
TEST(LocalStoreDamage, AnOlderStoreWithALongLogIsCheckedBeforeItsTablesAreMade) {
    TempDir dir;
    const fs::path path = dir / "old.sqlite";
    makeStore(path);
    {
        SqliteDatabase raw(path);
        raw.setCheckpointOnClose(false);
        raw.run("PRAGMA wal_autocheckpoint = 0");
        raw.run("DROP TABLE valuation_item");
        raw.run("PRAGMA wal_checkpoint(TRUNCATE)");
        // Over a thousand frames, none of them a page of the holdings.
        for (int i = 0; i < 700; ++i) {
            const SqliteValue values[] = {SqliteValue::text("k" + std::to_string(i)),
                                          SqliteValue::text(std::string(300, 'v'))};
            raw.run("INSERT INTO meta (key, value) VALUES (?, ?)", values);
        }
    }
    const std::string wal = bytesOf(path.string() + "-wal");
    ASSERT_GT(wal.size(), 1000u * (4096 + 24));
    writeBytes(path, scribbled(bytesOf(path), 20));
    expectRefusedAsFound(path);
}

// A sound store of either kind passes, and only then becomes today's store: in WAL mode, with
// every table, its rows as they were.
TEST(LocalStoreDamage, ASoundOlderStoreBecomesTodaysOnceChecked) {
    TempDir dir;
    const fs::path rollback = dir / "rollback.sqlite";
    makeRollbackStore(rollback);
    const fs::path older = dir / "older.sqlite";
    makeStore(older);
    {
        SqliteDatabase raw(older);
        raw.run("DROP TABLE valuation_item");
        raw.run("DROP TABLE valuation");
    }
    for (const fs::path& path : {rollback, older}) {
        SCOPED_TRACE(path.filename().string());
        LocalStore store(path);
        std::size_t read = 0;
        store.verify([&] {
            read = store.items().size();
            EXPECT_FALSE(store.cachedValuation("k").has_value());
        });
        EXPECT_EQ(read, 400u);
        Valuation valuation;
        EXPECT_NO_THROW(store.saveValuation(valuation, "k"));
        store.saveItem(holding(1000));
        EXPECT_EQ(store.items().size(), 401u);
        EXPECT_EQ(bytesOf(path).substr(18, 2), std::string("\x02\x02", 2));
    }
}

// A transaction another program left unfinished in a rollback journal is rolled back only once
// the file, rolled back in a copy, has passed the check.
TEST(LocalStoreDamage, AHotJournalIsRolledBackOnlyInASoundFile) {
    TempDir dir;
    const fs::path source = dir / "source.sqlite";
    makeRollbackStore(source);
    // Copied while a writer's transaction has spilled into the file: the copy's journal is hot.
    {
        SqliteDatabase writer(source);
        writer.run("PRAGMA cache_size = 1");
        writer.run("BEGIN IMMEDIATE");
        for (int i = 0; i < 300; ++i) {
            const SqliteValue values[] = {SqliteValue::text("w" + std::to_string(i)),
                                          SqliteValue::text(std::string(600, 'w'))};
            writer.run("INSERT INTO meta (key, value) VALUES (?, ?)", values);
        }
        fs::create_directory(dir / "hot");
        fs::copy_file(source, dir / "hot" / "m.sqlite");
        fs::copy_file(source.string() + "-journal", dir / "hot" / "m.sqlite-journal");
        writer.run("ROLLBACK");
    }
    const std::string main = bytesOf(dir / "hot" / "m.sqlite");
    const std::string journal = bytesOf(dir / "hot" / "m.sqlite-journal");
    ASSERT_GT(journal.size(), 512u);

    // Damaged where the journal holds no page: refused, and nothing rolled back.
    TempDir damaged;
    writeBytes(damaged / "m.sqlite", scribbled(main, 20));
    writeBytes(damaged / "m.sqlite-journal", journal);
    expectRefusedAsFound(damaged / "m.sqlite");

    // Sound: rolled back, so nothing of the unfinished transaction is read.
    LocalStore store(dir / "hot" / "m.sqlite");
    std::size_t read = 0;
    std::optional<std::string> unfinished;
    store.verify([&] {
        read = store.items().size();
        unfinished = store.metaValue("w0");
    });
    EXPECT_EQ(read, 400u);
    EXPECT_FALSE(unfinished.has_value());
    EXPECT_FALSE(fs::exists(dir / "hot" / "m.sqlite-journal"));
}
