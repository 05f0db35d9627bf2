// The account model's reads, alone and while sign-ins run, and one whole loopback sign-in from
// the authorize URL to the end of its closing profile refresh.
#include "FakeAccountService.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/Accounts/OAuthSessionRefresher.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using marrowby::TesmiraAccount;
using marrowby::testsupport::FakeAccountService;

// The model wired as the application wires it, against the loopback fake.
struct Wiring {
    FakeAccountService service{marrowby::Clock::system()};
    std::shared_ptr<marrowby::HttpClient> http = std::make_shared<marrowby::CurlHttpClient>();
    std::shared_ptr<marrowby::Credentials> credentials = std::make_shared<marrowby::Credentials>(
        service.issuer(), std::make_shared<marrowby::MemoryTokenStore>(),
        std::make_shared<marrowby::MemorySecretStore>(), http,
        std::make_shared<marrowby::OAuthSessionRefresher>(
            marrowby::AccountsClient(service.config(), http)));
    TesmiraAccount account{service.config(), credentials,
                           std::make_shared<marrowby::InMemoryKeyStore>(), http};

    Wiring() {
        service.setUser("user-1", R"({"id": "user-1", "email": "ada@example.com", "name": "Ada",
            "identities": [{"provider": "apple", "private_relay": true}]})");
        account.setWebAuthenticator(
            [](const std::string& url, const std::string&, std::stop_token) {
                return FakeAccountService::browse(url);
            });
    }

    // Back to signed out without the network, so the next sign-in starts from scratch.
    void resetLocally() {
        credentials->clearTokens();
        account.finishSignOut(std::nullopt);
    }
};

void BM_AccountSnapshot(benchmark::State& state) {
    Wiring wiring;
    wiring.account.signIn(false);
    if (wiring.account.phase() != TesmiraAccount::Phase::signedIn) {
        state.SkipWithError("sign-in failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(wiring.account.snapshot());
}
BENCHMARK(BM_AccountSnapshot);

void BM_AccountSnapshotDuringSignIns(benchmark::State& state) {
    Wiring wiring;
    std::atomic<int> signIns{0};
    std::jthread worker([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            wiring.account.signIn(false);
            wiring.resetLocally();
            ++signIns;
        }
    });
    for (auto _ : state) benchmark::DoNotOptimize(wiring.account.snapshot());
    worker.request_stop();
    worker.join();
    state.counters["sign-ins"] = signIns.load();
}
BENCHMARK(BM_AccountSnapshotDuringSignIns)->MinTime(1.0);

void BM_LoopbackSignIn(benchmark::State& state) {
    Wiring wiring;
    for (auto _ : state) {
        wiring.account.signIn(false);
        if (wiring.account.phase() != TesmiraAccount::Phase::signedIn) {
            state.SkipWithError("sign-in failed");
            break;
        }
        wiring.resetLocally();
    }
}
BENCHMARK(BM_LoopbackSignIn)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
