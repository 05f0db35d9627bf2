// The secret stores: the keychain one over a mocked backend, and what all three share.
#include "MarrowbyCore/Keyring/FileSecretStore.h"
#include "MarrowbyCore/Keyring/KeychainSecretStore.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MockSecItemBackend.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace marrowby;
using namespace marrowby::testsupport;
using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

struct Named {
    const char* name;
    std::function<std::shared_ptr<SecretStore>(const TempDir&)> make;
};

void PrintTo(const Named& store, std::ostream* out) {
    *out << store.name;
}

class EverySecretStore : public ::testing::TestWithParam<Named> {
protected:
    TempDir folder;
    std::shared_ptr<NiceMock<MockSecItemBackend>> sec =
        std::make_shared<NiceMock<MockSecItemBackend>>();
};

TEST_P(EverySecretStore, KeepsRemovesAndReplacesValues) {
    auto store = GetParam().make(folder);
    if (!store) store = std::make_shared<KeychainSecretStore>("app.device", sec);

    EXPECT_EQ(store->get("device_id"), std::nullopt);
    store->set("device_id", "first");
    store->set("device_id", "second");
    store->set("other", "");
    EXPECT_EQ(store->get("device_id"), "second");
    EXPECT_EQ(store->get("other"), "");

    store->set("device_id", std::nullopt);
    store->set("never-set", std::nullopt);  // harmless
    EXPECT_EQ(store->get("device_id"), std::nullopt);
    EXPECT_EQ(store->get("other"), "");
}

INSTANTIATE_TEST_SUITE_P(
    SecretStores, EverySecretStore,
    ::testing::Values(
        Named{"Keychain", [](const TempDir&) { return std::shared_ptr<SecretStore>(); }},
        Named{"File",
              [](const TempDir& f) {
                  return std::make_shared<FileSecretStore>(f.path() / "secrets.json");
              }},
        Named{"Memory", [](const TempDir&) { return std::make_shared<MemorySecretStore>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeychainSecretStore, AddressesItemsByServiceAndAccountOnly) {
    auto sec = std::make_shared<NiceMock<MockSecItemBackend>>();
    KeychainSecretStore store("app.device", sec);
    const SecItemQuery base{"app.device", "device_id",  std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, false};
    SecItemQuery add = base;
    add.data = "id-1";
    SecItemQuery read = base;
    read.returnData = true;
    {
        InSequence order;
        EXPECT_CALL(*sec, remove(base));
        EXPECT_CALL(*sec, add(add));
        EXPECT_CALL(*sec, copyMatching(read));
    }
    store.set("device_id", "id-1");
    EXPECT_EQ(store.get("device_id"), "id-1");
    EXPECT_EQ(sec->count(), 1u);
}

TEST(KeychainSecretStore, ReadsNothingUnlessTheItemIsThereAndUTF8) {
    auto sec = std::make_shared<NiceMock<MockSecItemBackend>>();
    KeychainSecretStore store("app.device", sec);
    sec->put(std::nullopt, "app.device", "bad", "\xc3\x28");
    EXPECT_EQ(store.get("bad"), std::nullopt);

    sec->put(std::nullopt, "app.device", "locked", "x");
    EXPECT_CALL(*sec, copyMatching(_))
        .WillOnce(Return(SecItemResult{SecStatus::interactionNotAllowed, std::nullopt}));
    EXPECT_EQ(store.get("locked"), std::nullopt);
}

TEST(KeychainSecretStore, AFailedAddLeavesTheKeyEmpty) {
    auto sec = std::make_shared<NiceMock<MockSecItemBackend>>();
    KeychainSecretStore store("app.device", sec);
    store.set("device_id", "old");
    EXPECT_CALL(*sec, add(_)).WillOnce(Return(SecStatus::notAvailable));
    store.set("device_id", "new");
    EXPECT_EQ(store.get("device_id"), std::nullopt);  // nothing is kept in memory
}

}  // namespace
