// A benchmark and its baseline run alternately inside one benchmark, so a drifting machine
// moves both alike. Each iteration is one pair; the reported time is the subject's, and the
// counters give both medians and `ratio`, the subject's median over the baseline's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace marrowby::bench {

// MARROWBY_BENCH_FULL=1 asks for the collection sizes the targets are set at and five pairs per
// benchmark; without it the sizes are small, for a quick run that only shows they still work.
inline bool fullRun() {
    const char* full = std::getenv("MARROWBY_BENCH_FULL");
    return full != nullptr && std::string(full) == "1";
}

// A size for the full run, and a tenth of it otherwise.
inline int scaled(int full) {
    return fullRun() ? full : full / 10;
}

// Five pairs in a full run; otherwise as many as the minimum time asks for.
inline void pairs(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    if (fullRun()) b->Iterations(5);
}

// Seconds taken by `work`.
template <class Work>
double secondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Interleaved final {
public:
    explicit Interleaved(benchmark::State& state) : m_state(state) {}

    // One pair; the baseline goes first in every other pair. Each callable returns the seconds
    // its measured part took (setup excluded).
    template <class Subject, class Baseline>
    void run(Subject&& subject, Baseline&& baseline) {
        double s = 0;
        double b = 0;
        if (m_subject.size() % 2 == 0) {
            b = baseline();
            s = subject();
        } else {
            s = subject();
            b = baseline();
        }
        m_subject.push_back(s);
        m_baseline.push_back(b);
        m_state.SetIterationTime(s);
    }

    ~Interleaved() {
        if (m_subject.empty()) return;
        const double subject = median(m_subject);
        const double baseline = median(m_baseline);
        m_state.counters["median_ms"] = subject * 1e3;
        m_state.counters["baseline_ms"] = baseline * 1e3;
        if (baseline > 0) m_state.counters["ratio"] = subject / baseline;
    }

    Interleaved(const Interleaved&) = delete;
    Interleaved& operator=(const Interleaved&) = delete;

private:
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    benchmark::State& m_state;
    std::vector<double> m_subject;
    std::vector<double> m_baseline;
};

}  // namespace marrowby::bench
