// Damaged copies of a real store: each is refused with the cause "damaged" and left exactly as it
// was; the causes of the other ways a store cannot be used.
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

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
    // A folder that may not be written: only a user other than root meets it.
    if (::geteuid() != 0) {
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
