// Where the store file lives, how it is created and what opening it leaves behind.
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

using namespace marrowby;
using marrowby::testsupport::ScopedEnv;
using marrowby::testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Answers the nine permission bits together with set-user-ID, set-group-ID and sticky, so a folder
// at 02700 would not pass for 0700. A path that cannot be read fails the test here and answers 0,
// because the struct starts zeroed.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string pragma(LocalStore& store, const std::string& name) {
    std::string value;
    store.run("PRAGMA " + name, {}, [&](const SqliteStatement& row) { value = row.text(0); });
    return value;
}

}  // namespace

TEST(LocalStoreOpening, DefaultPathFollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    // Only an absolute XDG_DATA_HOME is followed: "/data/me" gets "/Marrowby/marrowby.sqlite"
    // appended, while a relative, empty or unset one falls back to .local/share below HOME.
    const Case cases[] = {
        {"/data/me", "/data/me/Marrowby/marrowby.sqlite"},
        {"relative/data", "/home/tess/.local/share/Marrowby/marrowby.sqlite"},
        {"", "/home/tess/.local/share/Marrowby/marrowby.sqlite"},
        {std::nullopt, "/home/tess/.local/share/Marrowby/marrowby.sqlite"},
    };
    const ScopedEnv home("HOME", "/home/tess");
    for (const auto& c : cases) {
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(LocalStore::defaultPath(), fs::path(c.expected)) << c.xdg.value_or("(unset)");
    }
    // Without HOME the account database names the home folder, if it knows the user at all.
    const ScopedEnv noHome("HOME", std::nullopt);
    // Both variables have to be unset here, since an absolute XDG_DATA_HOME would settle the path
    // before the home folder matters.
    const ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
    try {
        // The answer depends on the account running the test, so only the path's shape is checked,
        // and the one accepted error is a missing home folder.
        const fs::path fallback = LocalStore::defaultPath();
        EXPECT_TRUE(fallback.is_absolute());
        EXPECT_EQ(fallback.filename(), "marrowby.sqlite");
        EXPECT_EQ(fallback.parent_path().filename(), "Marrowby");
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(), "no home folder");
    }
}

TEST(LocalStoreOpening, CreatesMissingFoldersPrivateAndLeavesExistingOnes) {
    TempDir dir;
    const fs::path shared = dir / "shared";
    // The mode is set outright after creation because the umask may have narrowed it; 0755 differs
    // from the 0700 of new folders, so tightening an existing one would show.
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    // Two levels are missing, so the check covers the folder in between as well as the last one.
    const fs::path file = shared / "a" / "b" / "marrowby.sqlite";
    {
        LocalStore store(file);
        // The value comes first and the key second: "k" is stored under "kept".
        store.setMeta("k", "kept");
    }
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(modeOf(shared), 0755u);
    EXPECT_EQ(modeOf(shared / "a"), 0700u);
    EXPECT_EQ(modeOf(shared / "a" / "b"), 0700u);

    // Reopening runs the schema again and keeps the rows.
    LocalStore again(file);
    EXPECT_EQ(again.metaValue("kept"), "k");
    // The list is exact and sorted by name, so a table or index added to the schema has to be
    // added here too. SQLite itself makes the sqlite_autoindex entries for primary key and unique
    // constraints.
    std::vector<std::string> tables;
    again.run("SELECT name FROM sqlite_master ORDER BY name", {},
              [&](const SqliteStatement& row) { tables.push_back(row.text(0)); });
    EXPECT_EQ(tables,
              (std::vector<std::string>{"card_cache", "http_cache", "meta", "record",
                                        "sqlite_autoindex_http_cache_1", "sqlite_autoindex_meta_1",
                                        "sqlite_autoindex_record_1", "sqlite_autoindex_valuation_1",
                                        "valuation", "valuation_item"}));
    // WAL mode is recorded in the file, but synchronous belongs to the connection and has to be
    // set at each opening; 2 is FULL.
    EXPECT_EQ(pragma(again, "journal_mode"), "wal");
    EXPECT_EQ(pragma(again, "synchronous"), "2");
}

TEST(LocalStoreOpening, FailuresToOpen) {
    TempDir dir;
    // A file where a folder should be.
    std::ofstream(dir / "plain") << "x";
    EXPECT_THROW(LocalStore(dir / "plain" / "marrowby.sqlite"), StoreError);
    // A folder where the file should be.
    fs::create_directory(dir / "folder.sqlite");
    try {
        LocalStore store(dir / "folder.sqlite");
        ADD_FAILURE() << "opened a folder";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(), "open failed");
    }
    // A file that is not a database fails at the schema, with SQLite's message.
    std::ofstream(dir / "garbage.sqlite") << std::string(4096, 'g');
    // SQLite reads nothing of a file when it opens it, so the bad header shows only at the first
    // statement, which the constructor already runs. The file needs content, as an empty one would
    // pass for a new database.
    try {
        LocalStore store(dir / "garbage.sqlite");
        ADD_FAILURE() << "opened garbage";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(), "file is not a database");
    }
}

TEST(LocalStoreOpening, TemporaryStoresArePrivateAndDistinctAndGoWithTheirFolders) {
    // Declared outside the block so the paths outlive both stores and can be looked for after they
    // are gone.
    fs::path first;
    fs::path second;
    {
        auto a = LocalStore::temporary();
        auto b = LocalStore::temporary();
        first = a->path();
        second = b->path();
        // Both stores use the key "x" with different values, so a shared file would show as one
        // value overwriting the other.
        a->setMeta("1", "x");
        b->setMeta("2", "x");
        EXPECT_NE(first, second);
        EXPECT_EQ(a->metaValue("x"), "1");
        EXPECT_EQ(b->metaValue("x"), "2");
        // The name holds a random UUID in capitals: the third group starts with 4, the fourth with
        // 8, 9, A or B. "marrowby-0F3A91C2-5B7D-4E10-9C44-A1B2C3D4E5F6.sqlite" matches; with 5E10
        // as third group it would not.
        const std::regex name(
            "marrowby-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
            "[0-9A-F]{12}\\.sqlite");
        for (const auto& path : {first, second}) {
            // In a folder of its own, which nobody else may enter: the -wal and -shm SQLite
            // makes beside the file are made where nobody could have put one first.
            const fs::path folder = path.parent_path();
            // Compares the folders themselves, not their spelling, so a symbolic link or trailing
            // slash in the temporary path does no harm.
            EXPECT_TRUE(fs::equivalent(folder.parent_path(), fs::temp_directory_path()));
            EXPECT_TRUE(folder.filename().string().starts_with("marrowby-")) << folder;
            EXPECT_EQ(modeOf(folder), 0700u);
            EXPECT_TRUE(std::regex_match(path.filename().string(), name)) << path;
            EXPECT_EQ(modeOf(path), 0600u);
            // Checked while the stores are open and written to, since SQLite normally removes both
            // files when the last connection closes.
            EXPECT_EQ(modeOf(path.string() + "-wal"), 0600u);
            EXPECT_EQ(modeOf(path.string() + "-shm"), 0600u);
        }
        EXPECT_NE(first.parent_path(), second.parent_path());
    }
    for (const auto& path : {first, second}) EXPECT_FALSE(fs::exists(path.parent_path())) << path;
}

TEST(LocalStoreOpening, ATemporaryStoreThatCannotBeMadeSaysWhy) {
    TempDir dir;
    // A temporary folder that is a plain file.
    std::ofstream(dir / "plain") << "x";
    // Set only after the test's own folder exists, because temporary folders are looked up through
    // TMPDIR.
    const ScopedEnv temp("TMPDIR", (dir / "plain").string());
    try {
        (void)LocalStore::temporary();
        ADD_FAILURE() << "made a store below a file";
    } catch (const StoreError& error) {
        // Only the start of the message is fixed; what follows may vary with the system.
        EXPECT_TRUE(error.message().starts_with("no temporary folder")) << error.message();
        EXPECT_EQ(error.cause(), StoreError::Cause::access);
    }
}
