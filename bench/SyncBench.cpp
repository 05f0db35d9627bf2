// One sync pass over loopback: 10k dirty holdings up, 10k service holdings down.
#include "FakeService.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/Crypto/Base64.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

constexpr int kRecords = 10000;

std::string serviceAnswer() {
    std::string items;
    items.reserve(kRecords * 160);
    for (int i = 0; i < kRecords; ++i) {
        if (i > 0) items += ',';
        items += R"({"id": "s-)" + std::to_string(i) + R"(", "printing_id": )" +
                 std::to_string(5000 + i) + R"(, "card_id": )" + std::to_string(900 + i) +
                 R"(, "qty": 2, "condition": "LP", "cost_minor": 1250, "cost_currency": "USD",
                 "updated_at": "2026-12-01T10:00:00.000Z", "deleted": false})";
    }
    return R"({"cursor": 42, "items": [)" + items + R"(], "watch": []})";
}

void BM_SyncPassLoopback(benchmark::State& state) {
    FakeService service;
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, serviceAnswer()});
    const std::string token =
        "eyJhbGciOiJub25lIn0." + Base64URL::encode(R"({"sub": "u", "exp": 4102444800})") + ".s";
    auto http = std::make_shared<CurlHttpClient>();
    auto credentials = std::make_shared<Credentials>(
        service.baseURL(),
        std::make_shared<MemoryTokenStore>(TokenPair{token, "r", 3600, "u", std::nullopt}),
        std::make_shared<MemorySecretStore>(), http);
    for (auto _ : state) {
        state.PauseTiming();
        TempDir folder;
        auto store = std::make_shared<LocalStore>(folder / "store.sqlite");
        std::vector<CollectionItem> holdings;
        for (int i = 0; i < kRecords; ++i) {
            holdings.emplace_back("h-" + std::to_string(i), 100 + i, 10 + i, 1, Condition::nm,
                                  std::nullopt, std::nullopt, "", std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, "",
                                  Date{}, false);
        }
        (void)store->saveItems(holdings);
        SyncEngine engine(service.baseURL(), store, credentials, http);
        state.ResumeTiming();

        const auto result = engine.sync();
        if (result.sent != kRecords || result.received != kRecords) {
            state.SkipWithError("unexpected counts");
        }
    }
}
BENCHMARK(BM_SyncPassLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
