// What one request costs the client on top of the service's own time: a pooled connection, the
// header and body callbacks, and copying a 100 KB answer out.
#include "FakeService.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using marrowby::testsupport::FakeResponse;

void BM_CurlRoundTripLoopback(benchmark::State& state) {
    constexpr size_t kBodySize = 100 * 1024;
    marrowby::testsupport::FakeService fake;
    fake.on("GET", "/api/cards",
            FakeResponse{200, {{"Content-Type", "application/json"}}, std::string(kBodySize, 'c')});
    marrowby::CurlHttpClient client;
    marrowby::HttpRequest request;
    request.url = fake.baseURL() + "api/cards";
    request.headers = {{"Accept", "application/json"}};

    for (auto _ : state) {
        marrowby::HttpResponse response = client.send(request, {});
        if (response.body.size() != kBodySize) state.SkipWithError("short body");
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_CurlRoundTripLoopback)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
