// One usage event on its way to the sink: built, scrubbed (a long text among its parameters)
// and sent.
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

}  // namespace
