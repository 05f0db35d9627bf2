#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyCore/Models/MoneyFormatDetail.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

struct Sample {
    std::int64_t minor;
    const char* currency;
    bool compact;
    const char* locale;
};

// A portfolio screen's mix: both locales, several currencies, compact and full amounts.
constexpr std::array<Sample, 8> kSamples{{
    {1234, "USD", false, "en_US"},
    {123456, "EUR", true, "de_DE"},
    {98765, "JPY", false, "en_US"},
    {-4599, "GBP", false, "de_DE"},
    {250000, "EUR", false, "en_US"},
    {1999, "CHF", true, "de_DE"},
    {-123456789, "USD", true, "en_US"},
    {750, "SEK", false, "de_DE"},
}};

void BM_MoneyFormat(benchmark::State& state) {
    // ICU finishes preparing a formatter over its first few uses; measure after that.
    for (int round = 0; round < 4; ++round) {
        for (const Sample& s : kSamples) {
            benchmark::DoNotOptimize(
                marrowby::MoneyFormat::format(s.minor, s.currency, s.compact, s.locale));
        }
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = kSamples[i++ % kSamples.size()];
        std::string text = marrowby::MoneyFormat::format(s.minor, s.currency, s.compact, s.locale);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_MoneyFormat);

// The same texts with a formatter built for every call, as without the cache.
void BM_MoneyFormatterBuild(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = kSamples[i++ % kSamples.size()];
        std::string text =
            marrowby::MoneyFormat::detail::formatUncached(s.minor, s.currency, s.compact, s.locale);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_MoneyFormatterBuild);

void BM_MoneyFormatPercent(benchmark::State& state) {
    constexpr std::array<double, 4> kValues{0.053, -0.25, 0.0, 1.5};
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text =
            marrowby::MoneyFormat::percent(kValues[i % kValues.size()], i % 2 ? "de_DE" : "en_US");
        ++i;
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_MoneyFormatPercent);

}  // namespace
