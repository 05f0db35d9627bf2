// The account model's profile cache on a real Secret Service, through the application's own
// account key store. Run through scripts/keyring-tests.sh: it writes the application's item,
// so it refuses to run outside that throwaway keyring.
#include "FakeAccountService.h"
#include "ManualClock.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/Accounts/OAuthSessionRefresher.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

const std::string kSlot(TesmiraAccount::cacheSlot);

class SecretServiceAccount : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("TESMIRA_ISOLATED_KEYRING"), nullptr)
            << "Writes the application's own item: run through scripts/keyring-tests.sh";
    }
    void TearDown() override { KeyStores::account()->save(std::nullopt, kSlot); }

    // One launch of the application: its credentials and account model over `tokens`.
    struct Launch {
        std::shared_ptr<HttpClient> http;
        std::shared_ptr<Credentials> credentials;
        std::unique_ptr<TesmiraAccount> account;

        Launch(const FakeAccountService& service, std::shared_ptr<const Clock> clock,
               std::shared_ptr<TokenStore> tokens)
            : http(std::make_shared<CurlHttpClient>()),
              credentials(std::make_shared<Credentials>(
                  service.issuer(), std::move(tokens), std::make_shared<MemorySecretStore>(), http,
                  std::make_shared<OAuthSessionRefresher>(AccountsClient(service.config(), http)),
                  Credentials::Seams{clock, nullptr})),
              account(std::make_unique<TesmiraAccount>(service.config(), credentials,
                                                       KeyStores::account(), http)) {}
    };

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeAccountService service{clock};  // declared first: outlives the clients' connections
};

TEST_F(SecretServiceAccount, TheNextLaunchShowsTheCachedProfileWithoutARequest) {
    auto tokens = std::make_shared<MemoryTokenStore>();
    {
        Launch first(service, clock, tokens);
        first.account->setWebAuthenticator(
            [](const std::string& url, const std::string&, std::stop_token) {
                return FakeAccountService::browse(url);
            });
        first.account->signIn(false);
        ASSERT_EQ(first.account->phase(), TesmiraAccount::Phase::signedIn);
    }
    const std::size_t requests = service.requests().size();

    Launch next(service, clock, std::make_shared<MemoryTokenStore>(tokens->load()));
    next.account->restore(false);
    EXPECT_EQ(next.account->phase(), TesmiraAccount::Phase::signedIn);
    ASSERT_TRUE(next.account->profile());
    EXPECT_EQ(next.account->profile()->name, "Ada");
    EXPECT_EQ(next.account->cache()->accountID, "user-1");
    EXPECT_EQ(service.requests().size(), requests);
}

}  // namespace
