// The keychain stores when no Secret Service can be reached: registered with the session bus
// pointing at a missing socket. Writes are kept in memory for the run and never go to a file.
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MarrowbyCore/Keyring/KeychainSecretStore.h"
#include "MarrowbyCore/Keyring/KeychainTokenStore.h"
#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace marrowby;
namespace fs = std::filesystem;

namespace {

class NoSecretService : public ::testing::Test {
protected:
    // A home of its own, set before anything asks GLib where home is.
    static void SetUpTestSuite() {
        s_home = std::make_unique<testsupport::TempDir>();
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            ::setenv(name, (s_home->path() / name).c_str(), 1);
        }
    }
    static void TearDownTestSuite() { s_home.reset(); }

    void SetUp() override {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string prefix = "unix:path=";
        ASSERT_TRUE(bus && std::string(bus).starts_with(prefix) &&
                    !fs::exists(std::string(bus).substr(prefix.size())))
            << "Run with DBUS_SESSION_BUS_ADDRESS pointing at a missing socket (ctest does)";
    }

    // Whether any file under the temporary home holds `text`.
    static bool homeHolds(const std::string& text) {
        for (const auto& entry : fs::recursive_directory_iterator(s_home->path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            if (bytes.find(text) != std::string::npos) return true;
        }
        return false;
    }

    const std::string secret = "secret-" + Uuid::random();
    std::shared_ptr<SystemSecItems> sec = std::make_shared<SystemSecItems>();

    static inline std::unique_ptr<testsupport::TempDir> s_home;
};

TEST_F(NoSecretService, EveryCallAnswersNotAvailable) {
    SecItemQuery query{"svc", "acct", KeychainKind::dataProtection, std::nullopt, "l", "x", true};
    EXPECT_EQ(sec->add(query), SecStatus::notAvailable);
    EXPECT_EQ(sec->copyMatching(query).status, SecStatus::notAvailable);
    query.returnData = false;
    EXPECT_EQ(sec->copyMatching(query).status, SecStatus::notAvailable);
    EXPECT_EQ(sec->remove(query), SecStatus::notAvailable);
    EXPECT_TRUE(sec->itemsOfService("svc").empty());
}

TEST_F(NoSecretService, KeyAndTokenStoresKeepWritesForTheRunOnly) {
    KeychainKeyStore keys("svc.account", "Tesmira account", std::nullopt, sec);
    keys.save(secret, "profile");
    EXPECT_EQ(keys.load("profile"), secret);
    EXPECT_FALSE(keys.contains("profile"));
    EXPECT_EQ(KeychainKeyStore("svc.account", "Tesmira account", std::nullopt, sec).load("profile"),
              std::nullopt);

    // The application's own token store, end to end.
    const TokenPair pair{secret, secret + "-refresh", 900, "u", std::nullopt};
    const auto tokens = TokenStores::keychain();
    tokens->save(pair);
    EXPECT_EQ(tokens->load(), pair);
    EXPECT_EQ(TokenStores::keychain()->load(), std::nullopt);

    EXPECT_FALSE(homeHolds(secret));
}

TEST_F(NoSecretService, TheSecretStoreKeepsNothing) {
    const auto device = SecretStores::device();
    device->set("device_id", secret);
    EXPECT_EQ(device->get("device_id"), std::nullopt);
    EXPECT_FALSE(homeHolds(secret));
}

}  // namespace
