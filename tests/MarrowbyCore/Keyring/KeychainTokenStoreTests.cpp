// The keychain token store: one read of its key store per run, a memory copy in front, and the
// write skipped while the refresh token and the user stay the same.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MarrowbyCore/Keyring/KeychainSecretStore.h"
#include "MarrowbyCore/Keyring/KeychainTokenStore.h"
#include "TesmiraConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace marrowby;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::Invoke;
using ::testing::NiceMock;

namespace {

// Counts what the token store asks of its key store; the values live in memory.
class SpyKeyStore : public KeyStore {
public:
    SpyKeyStore() {
        ON_CALL(*this, load).WillByDefault(Invoke(&m_real, &InMemoryKeyStore::load));
        ON_CALL(*this, save).WillByDefault(Invoke(&m_real, &InMemoryKeyStore::save));
        ON_CALL(*this, contains).WillByDefault(Invoke(&m_real, &InMemoryKeyStore::contains));
    }
    MOCK_METHOD(std::optional<std::string>, load, (const std::string& key), (override));
    MOCK_METHOD(void, save, (const std::optional<std::string>& value, const std::string& key),
                (override));
    MOCK_METHOD(bool, contains, (const std::string& key), (override));

    InMemoryKeyStore& real() { return m_real; }

private:
    InMemoryKeyStore m_real;
};

TokenPair pair(std::string access, std::string refresh = "r1", std::string user = "u1") {
    return TokenPair{std::move(access), std::move(refresh), 900, std::move(user), "read"};
}

class KeychainTokenStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<NiceMock<SpyKeyStore>> keys = std::make_shared<NiceMock<SpyKeyStore>>();
    KeychainTokenStore store{keys, "tokens"};
};

TEST_F(KeychainTokenStoreTest, AnEmptyKeyStoreIsReadOnce) {
    EXPECT_CALL(*keys, load("tokens")).Times(1);
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST_F(KeychainTokenStoreTest, TheSlotHoldsTheSharedEncodersTextAndLoadsComeFromMemory) {
    store.save(pair("a1"));
    EXPECT_EQ(keys->real().load("tokens"), JSON::encode(pair("a1")));

    EXPECT_CALL(*keys, load).Times(0);
    EXPECT_EQ(store.load(), pair("a1"));

    KeychainTokenStore nextLaunch(keys, "tokens");
    EXPECT_CALL(*keys, load("tokens")).Times(1);
    EXPECT_EQ(nextLaunch.load(), pair("a1"));
}

TEST_F(KeychainTokenStoreTest, ANewAccessTokenAloneStaysInMemoryWhileTheSlotExists) {
    store.save(pair("a1"));
    EXPECT_CALL(*keys, save).Times(0);
    store.save(pair("a2"));
    EXPECT_EQ(store.load(), pair("a2"));
    ::testing::Mock::VerifyAndClearExpectations(keys.get());

    KeychainTokenStore nextLaunch(keys, "tokens");
    EXPECT_EQ(nextLaunch.load(), pair("a1"));  // the older access token, the same session
}

TEST_F(KeychainTokenStoreTest, TheSlotIsRewrittenWhenTheSessionChangesOrTheSlotIsGone) {
    struct Case {
        const char* name;
        TokenPair next;
        bool deleteSlot;
    };
    const Case cases[] = {
        {"new refresh token", pair("a2", "r2"), false},
        {"new user", pair("a2", "r1", "u2"), false},
        {"slot deleted behind the store's back", pair("a2"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto spy = std::make_shared<NiceMock<SpyKeyStore>>();
        KeychainTokenStore tokens(spy, "tokens");
        tokens.save(pair("a1"));
        if (c.deleteSlot) spy->real().save(std::nullopt, "tokens");

        EXPECT_CALL(*spy, save(std::optional<std::string>(JSON::encode(c.next)), "tokens"));
        tokens.save(c.next);
        EXPECT_EQ(KeychainTokenStore(spy, "tokens").load(), c.next);
    }
}

TEST_F(KeychainTokenStoreTest, SavingNothingDeletesTheSlot) {
    store.save(pair("a1"));
    EXPECT_CALL(*keys, save(std::optional<std::string>(), "tokens"));
    store.save(std::nullopt);
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_FALSE(keys->real().contains("tokens"));
}

TEST_F(KeychainTokenStoreTest, AnUnreadableSlotIsNoPairAndStaysUntilTheNextSave) {
    for (const char* text : {"not json", "[]", R"({"access_token": "a"})"}) {
        SCOPED_TRACE(text);
        auto spy = std::make_shared<NiceMock<SpyKeyStore>>();
        spy->real().save(text, "tokens");
        KeychainTokenStore tokens(spy, "tokens");
        EXPECT_EQ(tokens.load(), std::nullopt);
        EXPECT_EQ(spy->real().load("tokens"), text);

        tokens.save(pair("a1"));
        EXPECT_EQ(spy->real().load("tokens"), JSON::encode(pair("a1")));
    }
}

TEST_F(KeychainTokenStoreTest, TheFirstSaveReadsTheKeyStoreForThePreviousPair) {
    keys->real().save(JSON::encode(pair("a0")), "tokens");
    EXPECT_CALL(*keys, load("tokens")).Times(1);
    EXPECT_CALL(*keys, save).Times(0);  // same session, slot present
    store.save(pair("a1"));
    EXPECT_EQ(store.load(), pair("a1"));
}

TEST(StoreFactories, MakeTheSecretServiceStoresOfTheApplication) {
    const std::string id = config::appIdentifier;

    const auto account = std::dynamic_pointer_cast<KeychainKeyStore>(KeyStores::account());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->service(), id + ".account");
    EXPECT_EQ(account->label(), "Tesmira account");
    EXPECT_NE(KeyStores::account(), KeyStores::account());

    const auto tokens = std::dynamic_pointer_cast<KeychainTokenStore>(TokenStores::keychain());
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->slot(), "tokens");
    const auto auth = std::dynamic_pointer_cast<KeychainKeyStore>(tokens->keys());
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->service(), id + ".auth");
    EXPECT_EQ(auth->label(), "Tesmira sign-in");

    const auto device = std::dynamic_pointer_cast<KeychainSecretStore>(SecretStores::device());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->service(), id + ".device");
}

}  // namespace
