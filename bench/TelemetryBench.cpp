// One usage event on its way to the sink: built, scrubbed (a long text among its parameters)
// and sent.
#include "MarrowbyCore/Telemetry/Analytics.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using namespace marrowby;

class CountingSink final : public TelemetrySink {
public:
    void send(const std::string&, const TelemetryParameters& parameters) override {
        count += parameters.size();
    }
    std::atomic<std::size_t> count{0};
};

void BM_TelemetryLog(benchmark::State& state) {
    auto sink = std::make_shared<CountingSink>();
    Telemetry::install(sink);
    std::string game;
    for (int i = 0; i < 100; ++i) game += "Elemental ";  // 1,000 characters, cut to 100
    for (auto _ : state) {
        Telemetry::log(TelemetryEvent::addToCollection(4242, game, true, "US"));
    }
    benchmark::DoNotOptimize(sink->count.load());
}
BENCHMARK(BM_TelemetryLog);

// Answers at once: the queue's cost is measured, not the network's.
class InstantClient final : public HttpClient {
public:
    HttpResponse send(const HttpRequest&, std::stop_token) override { return {204, {}, {}}; }
};

// Eight threads logging into the analytics queue; the posting thread runs beside them.
void BM_AnalyticsLog(benchmark::State& state) {
    static const auto analytics = [] {
        auto package = std::make_shared<HttpAnalytics>(std::make_shared<InstantClient>());
        package->configure({"https://stats.invalid/e"});
        package->setAnalyticsCollectionEnabled(true);
        Telemetry::install(std::make_shared<AnalyticsSink>(package));
        return package;
    }();
    for (auto _ : state) {
        Telemetry::log(TelemetryEvent::search(TelemetryEvent::SearchKind::code, 12));
    }
    benchmark::DoNotOptimize(analytics.get());
}
BENCHMARK(BM_AnalyticsLog)->Threads(8)->UseRealTime();

}  // namespace
