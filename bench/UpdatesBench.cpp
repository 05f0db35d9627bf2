// Reading a release document and deciding whether the running build may keep running.
#include "MarrowbyCore/Updates/ForcedUpdate.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

using namespace marrowby;

void BM_ReleaseParseCompare(benchmark::State& state) {
    const std::string body =
        R"({"minimumBuild":"2024.11.3.9007199254740993","minimumVersion":"2.4.1","notes":"x"})";
    const std::optional<std::string> running = "2024.11.3.412";
    for (auto _ : state) {
        const auto outcome = UpdateRequirement::parse(body);
        benchmark::DoNotOptimize(ForcedUpdate::status(running, outcome.requirement));
    }
}
BENCHMARK(BM_ReleaseParseCompare);

}  // namespace
