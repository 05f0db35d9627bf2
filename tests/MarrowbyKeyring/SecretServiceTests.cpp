// The keychain stores against a real Secret Service. Run them through scripts/keyring-tests.sh,
// which gives them a throwaway session bus and keyring; they fail when no service answers.
// Every item lives under a service prefix unique to the run and is deleted afterwards.
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MarrowbyCore/Keyring/KeychainSecretStore.h"
#include "MarrowbyCore/Keyring/KeychainTokenStore.h"
#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace marrowby;

namespace {

const std::string kRun = "tesmira-test-" + Uuid::random();

class SecretService : public ::testing::Test {
protected:
    void SetUp() override {
        const SecItemQuery probe{service("probe"),
                                 "probe",
                                 KeychainKind::dataProtection,
                                 std::nullopt,
                                 "probe",
                                 "x",
                                 false};
        ASSERT_EQ(sec->add(probe), SecStatus::success)
            << "No usable Secret Service: run these tests through scripts/keyring-tests.sh";
        ASSERT_EQ(sec->remove(probe), SecStatus::success);
    }

    void TearDown() override {
        for (const auto& [svc, account] : m_used) {
            sec->remove(SecItemQuery{svc, account, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, false});
        }
    }

    // A service of this run; items under it are removed after the test.
    std::string service(const std::string& suffix) { return kRun + "." + suffix; }
    void uses(const std::string& svc, const std::string& account) { m_used.emplace(svc, account); }

    std::unique_ptr<KeychainKeyStore> keyStore(const std::string& svc, const std::string& label) {
        return std::make_unique<KeychainKeyStore>(svc, label, std::nullopt, sec);
    }

    std::shared_ptr<SystemSecItems> sec = std::make_shared<SystemSecItems>();

private:
    std::set<std::pair<std::string, std::string>> m_used;
};

TEST_F(SecretService, AKeyStoreItemOutlivesItsStoreAndIsReplacedInPlace) {
    const std::string svc = service("account");
    uses(svc, "profile");
    keyStore(svc, "Tesmira account")->save("first", "profile");

    auto nextLaunch = keyStore(svc, "Tesmira account");
    EXPECT_EQ(nextLaunch->load("profile"), "first");
    EXPECT_EQ(nextLaunch->storedKind("profile"), KeychainKind::dataProtection);
    EXPECT_TRUE(nextLaunch->contains("profile"));

    nextLaunch->save("second", "profile");
    EXPECT_EQ(keyStore(svc, "Tesmira account")->load("profile"), "second");
    const auto items = sec->itemsOfService(svc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Tesmira account");
    EXPECT_EQ(items[0].attributes.at("account"), "profile");
    EXPECT_EQ(items[0].attributes.at("service"), svc);
    EXPECT_EQ(items[0].attributes.at("xdg:schema"), SystemSecItems::schemaName());

    nextLaunch->save("", "profile");
    EXPECT_TRUE(sec->itemsOfService(svc).empty());
    EXPECT_FALSE(keyStore(svc, "Tesmira account")->contains("profile"));
    EXPECT_EQ(keyStore(svc, "Tesmira account")->load("profile"), std::nullopt);
}

TEST_F(SecretService, TheTokenPairRoundTripsThroughItsSlot) {
    const std::string svc = service("auth");
    uses(svc, "tokens");
    const TokenPair pair{"access", "refresh", 900, "user-1", "all"};
    const auto tokenStore = [&] {
        return KeychainTokenStore(std::shared_ptr<KeyStore>(keyStore(svc, "Tesmira sign-in")),
                                  "tokens");
    };
    tokenStore().save(pair);
    EXPECT_EQ(tokenStore().load(), pair);
    const auto items = sec->itemsOfService(svc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Tesmira sign-in");
    EXPECT_EQ(items[0].attributes.at("account"), "tokens");

    tokenStore().save(std::nullopt);
    EXPECT_EQ(tokenStore().load(), std::nullopt);
    EXPECT_TRUE(sec->itemsOfService(svc).empty());
}

TEST_F(SecretService, ASecretStoreKeepsOneItemPerKeyLabelledWithItsService) {
    const std::string svc = service("device");
    uses(svc, "device_id");
    KeychainSecretStore secrets(svc, sec);
    EXPECT_EQ(secrets.get("device_id"), std::nullopt);
    secrets.set("device_id", "first");
    secrets.set("device_id", "second");
    EXPECT_EQ(KeychainSecretStore(svc, sec).get("device_id"), "second");
    auto items = sec->itemsOfService(svc);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, svc);

    secrets.set("device_id", "");  // an empty value is a value
    EXPECT_EQ(secrets.get("device_id"), "");

    secrets.set("device_id", std::nullopt);
    secrets.set("device_id", std::nullopt);  // removing a missing key is harmless
    EXPECT_EQ(secrets.get("device_id"), std::nullopt);
    EXPECT_EQ(sec->remove(SecItemQuery{svc, "device_id", std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, false}),
              SecStatus::notFound);
}

TEST_F(SecretService, DataThatIsNotUTF8ReadsAsAbsent) {
    const std::string svc = service("bytes");
    uses(svc, "k");
    ASSERT_EQ(sec->add(SecItemQuery{svc, "k", std::nullopt, std::nullopt, std::nullopt,
                                    std::string("\xff\xfe\x00", 3), false}),
              SecStatus::success);
    const auto raw = sec->copyMatching(
        SecItemQuery{svc, "k", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true});
    EXPECT_EQ(raw.data, std::string("\xff\xfe\x00", 3));  // the bytes come back exactly

    EXPECT_EQ(keyStore(svc, "label")->load("k"), std::nullopt);
    EXPECT_TRUE(keyStore(svc, "label")->contains("k"));
    EXPECT_EQ(KeychainSecretStore(svc, sec).get("k"), std::nullopt);
}

TEST_F(SecretService, ThreadsWithTheirOwnKeysReadBackTheirOwnValues) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 5;
    const std::string svc = service("threads");
    auto shared = keyStore(svc, "threads");
    std::vector<std::string> failures(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            const std::string key = "key-" + std::to_string(t);
            uses(svc, key);
            threads.emplace_back([&, t, key] {
                for (int round = 0; round < kRounds; ++round) {
                    const std::string value = key + "-" + std::to_string(round);
                    shared->save(value, key);
                    // A store of its own has no cache: the value comes from the service.
                    const auto read = keyStore(svc, "threads")->load(key);
                    if (read != value) failures[t] += value + " read as " + read.value_or("-");
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    EXPECT_EQ(sec->itemsOfService(svc).size(), std::size_t{kThreads});
}

}  // namespace
