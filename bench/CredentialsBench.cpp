// What a bearer token costs a request once the user is signed in, what a cached key-store read
// costs, and (inside scripts/keyring-tests.sh only) a round trip through the Secret Service.
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/Crypto/Base64.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MarrowbyCore/Keyring/KeychainSecretStore.h"
#include "MarrowbyCore/Keyring/KeychainTokenStore.h"
#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace marrowby;

// Any request here means the benchmark measures the wrong thing.
class NoNetwork final : public HttpClient {
public:
    HttpResponse send(const HttpRequest&, std::stop_token) override {
        throw TransportError(TransportError::Kind::other, 0, "no network in this benchmark");
    }
};

class CountingSecItems final : public SecItemBackend {
public:
    std::int32_t add(const SecItemQuery&) override {
        ++calls;
        return SecStatus::success;
    }
    SecItemResult copyMatching(const SecItemQuery&) override {
        ++calls;
        return {SecStatus::notFound, std::nullopt};
    }
    std::int32_t remove(const SecItemQuery&) override {
        ++calls;
        return SecStatus::notFound;
    }
    std::atomic<int> calls{0};
};

// One Credentials for every thread of a run, signed in with a token valid for a day.
Credentials& signedIn() {
    static const std::unique_ptr<Credentials> credentials = [] {
        const auto exp =
            std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                .count();
        const std::string token =
            "eyJhbGciOiJub25lIn0." +
            Base64URL::encode(R"({"sub":"u-1","exp":)" + std::to_string(exp) + "}") + ".signature";
        auto tokens =
            std::make_shared<KeychainTokenStore>(std::make_shared<InMemoryKeyStore>(), "tokens");
        tokens->save(TokenPair{token, "refresh", 900, "u-1", std::nullopt});
        return std::make_unique<Credentials>("https://bench.invalid/", tokens, nullptr,
                                             std::make_shared<NoNetwork>());
    }();
    return *credentials;
}

void BM_BearerTokenSignedIn(benchmark::State& state) {
    Credentials& credentials = signedIn();
    for (auto _ : state) {
        benchmark::DoNotOptimize(credentials.bearerToken({}));
    }
}
BENCHMARK(BM_BearerTokenSignedIn)
    ->Threads(1)
    ->Threads(16)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_KeychainKeyStoreCachedLoad(benchmark::State& state) {
    auto sec = std::make_shared<CountingSecItems>();
    KeychainKeyStore keys("bench.account", "label", std::nullopt, sec);
    keys.save(std::string(200, 'v'), "profile");
    sec->calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keys.load("profile"));
    }
    if (sec->calls != 0) state.SkipWithError("the cached load reached the backend");
}
BENCHMARK(BM_KeychainKeyStoreCachedLoad)->Unit(benchmark::kNanosecond);

// Store then look up one item through the real Secret Service (delete, add, lookup).
void BM_SecretServiceRoundTrip(benchmark::State& state) {
    const std::string service = "tesmira-bench-" + Uuid::random();
    KeychainSecretStore secrets(service, std::make_shared<SystemSecItems>());
    for (auto _ : state) {
        secrets.set("device_id", "value");
        if (secrets.get("device_id") != "value") {
            state.SkipWithError("the Secret Service did not keep the value");
            break;
        }
    }
    secrets.set("device_id", std::nullopt);
}

// Only where the keyring is a throwaway one: never against the user's own.
[[maybe_unused]] const bool kSecretServiceRegistered = [] {
    if (std::getenv("TESMIRA_ISOLATED_KEYRING") != nullptr) {
        benchmark::RegisterBenchmark("BM_SecretServiceRoundTrip", BM_SecretServiceRoundTrip)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
