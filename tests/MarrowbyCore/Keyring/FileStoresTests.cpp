// The file stores in a temporary folder: file and folder modes, atomic replacement, and files
// they cannot read.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Keyring/FileKeyStore.h"
#include "MarrowbyCore/Keyring/FileSecretStore.h"
#include "MarrowbyCore/Keyring/FileTokenStore.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace marrowby;
namespace fs = std::filesystem;

namespace {

class FileStores : public ::testing::Test {
protected:
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return 0;
        return info.st_mode & 07777;
    }
    // Everything in the folder, so a temporary file left behind shows up.
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    testsupport::TempDir temp;
    const fs::path root = temp.path();
};

TEST_F(FileStores, KeyStoreCreatesPrivateFoldersAndAPrivateFile) {
    const fs::path file = root / "a" / "b" / "keys.json";
    FileKeyStore store(file);
    EXPECT_EQ(store.load("k"), std::nullopt);
    EXPECT_FALSE(store.contains("k"));
    EXPECT_FALSE(fs::exists(root / "a"));  // reading creates nothing

    store.save("v", "k");
    EXPECT_EQ(read(file), R"({"k":"v"})");
    EXPECT_EQ(mode(root / "a"), 0700u);
    EXPECT_EQ(mode(root / "a" / "b"), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(names(root / "a" / "b"), std::vector<std::string>{"keys.json"});

    // A folder that was there keeps its own mode.
    ::chmod(root.c_str(), 0755);
    FileKeyStore(root / "top.json").save("v", "k");
    EXPECT_EQ(mode(root), 0755u);
}

TEST_F(FileStores, KeyStoreKeepsTheEmptyStringAndRemovesOnNothing) {
    FileKeyStore store(root / "keys.json");
    store.save("", "empty");
    store.save("x", "gone");
    store.save(std::nullopt, "gone");
    EXPECT_EQ(store.load("empty"), "");
    EXPECT_TRUE(store.contains("empty"));
    EXPECT_FALSE(store.contains("gone"));
    EXPECT_EQ(FileKeyStore(root / "keys.json").load("empty"), "");
}

TEST_F(FileStores, UnreadableMapFilesReadAsEmptyAndTheNextWriteReplacesThem) {
    const char* contents[] = {"",
                              "not json",
                              R"(["k", "v"])",
                              R"({"k": "v", "n": 1})",
                              R"({"k": null})",
                              R"("just a string")"};
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        write(root / "keys.json", content);
        FileKeyStore keys(root / "keys.json");
        EXPECT_EQ(keys.load("k"), std::nullopt);
        EXPECT_FALSE(keys.contains("k"));
        keys.save("new", "other");
        EXPECT_EQ(read(root / "keys.json"), R"({"other":"new"})");

        write(root / "secrets.json", content);
        FileSecretStore secrets(root / "secrets.json");
        EXPECT_EQ(secrets.get("k"), std::nullopt);
        secrets.set("k", std::nullopt);
        EXPECT_EQ(read(root / "secrets.json"), "{}");
    }
}

TEST_F(FileStores, SecretAndTokenStoresCreateNoFolder) {
    const fs::path missing = root / "missing";
    FileSecretStore secrets(missing / "secrets.json");
    secrets.set("device_id", "id");
    EXPECT_EQ(secrets.get("device_id"), std::nullopt);

    FileTokenStore tokens(missing / "tokens.json");
    tokens.save(TokenPair{"a", "r", 900, "u", std::nullopt});
    EXPECT_EQ(tokens.load(), std::nullopt);
    tokens.save(std::nullopt);  // nothing to remove: harmless
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(FileStores, SecretStoreWritesAPrivateFile) {
    FileSecretStore secrets(root / "secrets.json");
    secrets.set("device_id", "id-1");
    EXPECT_EQ(read(root / "secrets.json"), R"({"device_id":"id-1"})");
    EXPECT_EQ(mode(root / "secrets.json"), 0600u);
    EXPECT_EQ(FileSecretStore(root / "secrets.json").get("device_id"), "id-1");
}

TEST_F(FileStores, TokenStoreRoundTripsAndRemovesItsFile) {
    const fs::path file = root / "tokens.json";
    FileTokenStore tokens(file);
    tokens.save(std::nullopt);  // missing file: nothing happens
    EXPECT_EQ(tokens.load(), std::nullopt);

    const TokenPair pair{"a", "r", 900, "u", "read"};
    write(file, "old contents");
    ::chmod(file.c_str(), 0644);
    tokens.save(pair);
    EXPECT_EQ(read(file), JSON::encode(pair));
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(FileTokenStore(file).load(), pair);
    EXPECT_EQ(names(root), std::vector<std::string>{"tokens.json"});

    write(file, R"({"access_token": "a"})");
    EXPECT_EQ(tokens.load(), std::nullopt);

    tokens.save(std::nullopt);
    EXPECT_FALSE(fs::exists(file));
}

TEST(MemoryStores, HoldValuesForTheRun) {
    InMemoryKeyStore keys;
    keys.save("", "k");
    EXPECT_EQ(keys.load("k"), "");
    EXPECT_TRUE(keys.contains("k"));
    keys.save(std::nullopt, "k");
    EXPECT_FALSE(keys.contains("k"));

    const TokenPair pair{"a", "r", 900, "u", std::nullopt};
    MemoryTokenStore tokens(pair);
    EXPECT_EQ(tokens.load(), pair);
    tokens.save(std::nullopt);
    EXPECT_EQ(tokens.load(), std::nullopt);
}

}  // namespace
