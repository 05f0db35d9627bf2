// The keychain key store's rules over a mocked backend: two kinds, a cache in front, misses
// never cached, refused writes kept for the run.
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MockSecItemBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace marrowby;
using namespace marrowby::testsupport;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

constexpr auto DP = KeychainKind::dataProtection;
constexpr auto Legacy = KeychainKind::legacy;

class KeychainKeyStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<NiceMock<MockSecItemBackend>> sec =
        std::make_shared<NiceMock<MockSecItemBackend>>();

    std::unique_ptr<KeychainKeyStore> make() {
        return std::make_unique<KeychainKeyStore>("app.account", "Tesmira account", std::nullopt,
                                                  sec);
    }

    std::unique_ptr<KeychainKeyStore> store = make();
};

TEST_F(KeychainKeyStoreTest, ASavedValueComesBackFromMemoryAndANewInstanceReadsTheItem) {
    store->save("v1", "profile");
    const auto item = sec->item(DP, "app.account", "profile");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data, "v1");
    EXPECT_EQ(item->label, "Tesmira account");

    EXPECT_CALL(*sec, copyMatching).Times(0);
    EXPECT_EQ(store->load("profile"), "v1");
    EXPECT_EQ(store->storedKind("profile"), DP);
    ::testing::Mock::VerifyAndClearExpectations(sec.get());

    auto next = make();  // the next launch
    EXPECT_CALL(*sec, copyMatching).Times(1);
    EXPECT_EQ(next->load("profile"), "v1");
    EXPECT_EQ(next->load("profile"), "v1");
    EXPECT_EQ(next->storedKind("profile"), DP);
}

TEST_F(KeychainKeyStoreTest, SaveDeletesFromBothKindsThenAddsWithTheItemsAttributes) {
    auto grouped = std::make_unique<KeychainKeyStore>("app.account", "Tesmira account",
                                                      std::string("team.group"), sec);
    SecItemQuery dp{"app.account", "k", DP, "team.group", std::nullopt, std::nullopt, false};
    SecItemQuery legacy{"app.account", "k",          Legacy, std::nullopt,
                        std::nullopt,  std::nullopt, false};
    SecItemQuery add = dp;
    add.label = "Tesmira account";
    add.data = "value";
    {
        InSequence order;
        EXPECT_CALL(*sec, remove(dp));
        EXPECT_CALL(*sec, remove(legacy));
        EXPECT_CALL(*sec, add(add));
    }
    grouped->save("value", "k");
    ::testing::Mock::VerifyAndClearExpectations(sec.get());

    // Reads ask for the data of one item; contains asks without data.
    auto next = std::make_unique<KeychainKeyStore>("app.account", "Tesmira account",
                                                   std::string("team.group"), sec);
    SecItemQuery read = dp;
    read.returnData = true;
    EXPECT_CALL(*sec, copyMatching(read));
    EXPECT_CALL(*sec, copyMatching(dp));
    EXPECT_EQ(next->load("k"), "value");
    EXPECT_TRUE(next->contains("k"));
}

TEST_F(KeychainKeyStoreTest, NothingOrTheEmptyStringDeletesFromBothKinds) {
    for (const std::optional<std::string>& removal :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(removal ? "empty string" : "nothing");
        store->save("cached", "k");
        sec->put(Legacy, "app.account", "k", "old");

        store->save(removal, "k");
        EXPECT_FALSE(sec->item(DP, "app.account", "k"));
        EXPECT_FALSE(sec->item(Legacy, "app.account", "k"));
        EXPECT_EQ(store->load("k"), std::nullopt);
        EXPECT_FALSE(store->contains("k"));
        EXPECT_EQ(store->storedKind("k"), std::nullopt);
    }
}

TEST_F(KeychainKeyStoreTest, AMissingEntitlementMovesTheWriteToTheLegacyKind) {
    EXPECT_CALL(*sec, add(_)).Times(AnyNumber());
    EXPECT_CALL(*sec, add(Field(&SecItemQuery::kind, DP)))
        .WillOnce(Return(SecStatus::missingEntitlement));
    store->save("v", "k");
    EXPECT_EQ(sec->item(Legacy, "app.account", "k")->data, "v");
    EXPECT_EQ(store->storedKind("k"), Legacy);

    auto next = make();
    EXPECT_EQ(next->load("k"), "v");
    EXPECT_EQ(next->storedKind("k"), Legacy);
    EXPECT_TRUE(next->contains("k"));
}

TEST_F(KeychainKeyStoreTest, ARefusedAddIsKeptInMemoryForTheRunOnly) {
    struct Case {
        const char* name;
        std::int32_t dataProtection;
        std::optional<std::int32_t> legacy;  // absent: never tried
    };
    const Case cases[] = {
        {"not available", SecStatus::notAvailable, std::nullopt},
        {"locked", SecStatus::interactionNotAllowed, std::nullopt},
        {"cancelled", SecStatus::userCancelled, std::nullopt},
        {"refused by both kinds", SecStatus::missingEntitlement, SecStatus::notAvailable},
        {"no entitlement anywhere", SecStatus::missingEntitlement, SecStatus::missingEntitlement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<NiceMock<MockSecItemBackend>>();
        KeychainKeyStore keys("app.account", "Tesmira account", std::nullopt, fresh);
        EXPECT_CALL(*fresh, add(Field(&SecItemQuery::kind, DP))).WillOnce(Return(c.dataProtection));
        EXPECT_CALL(*fresh, add(Field(&SecItemQuery::kind, Legacy)))
            .Times(c.legacy ? 1 : 0)
            .WillRepeatedly(Return(c.legacy.value_or(0)));

        keys.save("kept", "k");
        EXPECT_EQ(keys.load("k"), "kept");
        EXPECT_EQ(keys.load("k"), "kept");
        EXPECT_FALSE(keys.contains("k"));  // only what the keychain holds
        EXPECT_EQ(keys.storedKind("k"), std::nullopt);
        EXPECT_EQ(fresh->count(), 0u);

        KeychainKeyStore nextLaunch("app.account", "Tesmira account", std::nullopt, fresh);
        EXPECT_EQ(nextLaunch.load("k"), std::nullopt);
    }
}

TEST_F(KeychainKeyStoreTest, AnItemInBothKindsLoadsFromDataProtection) {
    sec->put(DP, "app.account", "k", "new");
    sec->put(Legacy, "app.account", "k", "old");
    EXPECT_CALL(*sec, copyMatching).Times(1);
    EXPECT_EQ(store->load("k"), "new");
    EXPECT_EQ(store->storedKind("k"), DP);
}

TEST_F(KeychainKeyStoreTest, DataThatIsNotUTF8FallsThroughToLegacyAndMissesAreNotCached) {
    sec->put(DP, "app.account", "k", "\xff\xfe");
    EXPECT_EQ(store->load("k"), std::nullopt);
    EXPECT_EQ(store->storedKind("k"), std::nullopt);

    // A miss is asked again: the legacy item that appears later is found.
    sec->put(Legacy, "app.account", "k", "fallback");
    EXPECT_EQ(store->load("k"), "fallback");
    EXPECT_EQ(store->storedKind("k"), Legacy);
}

TEST_F(KeychainKeyStoreTest, FailedReadsOfOneKindGoOnToTheOther) {
    sec->put(Legacy, "app.account", "k", "legacy");
    for (const std::int32_t status : {SecStatus::missingEntitlement, SecStatus::notAvailable,
                                      SecStatus::interactionNotAllowed}) {
        SCOPED_TRACE(status);
        auto keys = make();
        EXPECT_CALL(*sec, copyMatching(_)).Times(AnyNumber());
        EXPECT_CALL(*sec, copyMatching(Field(&SecItemQuery::kind, DP)))
            .WillOnce(Return(SecItemResult{status, std::nullopt}))
            .WillOnce(Return(SecItemResult{SecStatus::success, std::nullopt}));  // no data
        EXPECT_EQ(keys->load("k"), "legacy");
        EXPECT_EQ(make()->load("k"), "legacy");
        ::testing::Mock::VerifyAndClearExpectations(sec.get());
    }
}

TEST_F(KeychainKeyStoreTest, ContainsAsksTheKeychainEveryTime) {
    EXPECT_FALSE(store->contains("k"));
    sec->put(Legacy, "app.account", "k", "behind the store's back");
    EXPECT_TRUE(store->contains("k"));

    // Two kinds asked per call: the item is only in the legacy one.
    EXPECT_CALL(*sec, copyMatching(Field(&SecItemQuery::returnData, false))).Times(4);
    EXPECT_TRUE(store->contains("k"));
    EXPECT_TRUE(store->contains("k"));
}

TEST_F(KeychainKeyStoreTest, KeysAreSeparate) {
    store->save("a", "one");
    store->save("b", "two");
    store->save(std::nullopt, "one");
    auto next = make();
    EXPECT_EQ(next->load("one"), std::nullopt);
    EXPECT_EQ(next->load("two"), "b");
}

}  // namespace
