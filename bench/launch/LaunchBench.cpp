// The real application's launch on a seeded store, its Collection page asked for: time from
// process start to the first painted main window against an empty Qt window, to the collection's
// value painted against a bare table of the same store, the longest GUI stall in the seconds
// after the first frame, and resident memory at rest against the bare table or another build.
#include "../Interleaved.h"
#include "MarrowbyCore/Models/Valuation.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace marrowby {
namespace {

namespace fs = std::filesystem;

// Seconds each program runs on after its first frame: long enough for the full store to be read
// and the Collection page built on a busy machine, so that the stall and the memory cover them.
constexpr int kWatchSeconds = 10;
constexpr const char* kValuationKey = "US-USD-3m-actual";

// At rest: under 12% of a core for two seconds, not held waiting for a core meanwhile (a starved
// process uses little too).
constexpr auto kRestWindow = std::chrono::seconds(2);
constexpr double kRestCpuShare = 0.12;
constexpr double kRestWaitShare = 0.05;

int holdings() {
    return bench::scaled(100'000);
}

// What one run of a program gave.
struct Launch {
    double toFrame = 0;  // seconds from spawn to "painted"
    double toValue = 0;  // to "value painted", when asked for
    double stallMs = 0;
    double peakMb = 0;
    double restMb = 0;  // resident once at rest after the value (or the first frame) was painted
};

// A home of its own for a program: its data, settings and caches, and a store in it.
struct Home {
    testsupport::TempDir dir;
    [[nodiscard]] fs::path store() const { return dir / "data" / "Marrowby" / "marrowby.sqlite"; }
};

// 100,000 holdings (a tenth without MARROWBY_BENCH_FULL) over half as many cards in 12 binders,
// through the CSV import as a user's file comes in; cards cached and a valuation of every
// holding cached, as after an earlier session.
void seed(const fs::path& path, int count) {
    std::vector<CollectionItem> items;
    std::unordered_map<std::int64_t, CardSummary> cards;
    std::vector<Portfolio> binders;
    const Date now{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}};
    for (int b = 0; b < 12; ++b)
        binders.push_back({"b" + std::to_string(b), "Binder " + std::to_string(b), b, now, false});
    const char* games[] = {"pokemon", "mtg", "onepiece", "lorcana"};
    for (int i = 1; i <= count / 2; ++i) {
        CardSummary card;
        card.id = i;
        card.game = games[i % 4];
        card.setId = 1 + i % 300;
        card.setCode = "S" + std::to_string(i % 300);
        card.setName = "Set " + std::to_string(i % 300);
        card.number = std::to_string(i % 250);
        card.name = "Card " + std::to_string((i * 7919) % (count / 2));
        card.marketPrice = Money{i % 5000, "USD"};
        if (i % 3) card.change7d = (i % 2 ? 1 : -1) * (i % 400);
        cards.emplace(i, std::move(card));
    }
    for (int i = 0; i < count; ++i) {
        CollectionItem item;
        item.id = "h" + std::to_string(i);
        item.cardId = 1 + i % (count / 2);
        item.printingId = item.cardId * 3;
        item.qty = 1 + i % 3;
        item.condition = Condition::nm;
        if (i % 3) item.portfolioId = "b" + std::to_string(i / 100 % 12);
        if (i % 5) {
            item.costMinor = 100 + i % 9000;
            item.costCurrency = "USD";
        }
        items.push_back(std::move(item));
    }
    const std::string csv = CollectionCSV::exportCsv(items, cards, binders, {});
    CollectionCSV::ImportResult imported = CollectionCSV::importHoldings(csv);
    // The import names binders; the app makes one binder per name.
    std::map<std::string, std::string> binderIds;
    std::vector<Portfolio> made;
    for (const std::string& name : imported.binderNames) {
        const std::string id = "binder-" + std::to_string(made.size());
        binderIds["name:" + name] = id;
        made.push_back({id, name, static_cast<std::int64_t>(made.size()), now, false});
    }
    for (CollectionItem& item : imported.holdings) {
        if (item.portfolioId) item.portfolioId = binderIds[*item.portfolioId];
    }
    fs::create_directories(path.parent_path());
    LocalStore store(path);
    for (const Portfolio& binder : made) store.savePortfolio(binder);
    (void)store.saveItems(imported.holdings);
    std::vector<CardSummary> summaries;
    for (auto& [id, card] : cards) summaries.push_back(card);
    (void)store.cacheCards(summaries);
    store.setMeta("US", "market");
    store.setMeta("USD", "currency");
    Valuation valuation;
    valuation.currency = "USD";
    valuation.range = "3m";
    valuation.mode = "actual";
    for (std::size_t i = 0; i < imported.holdings.size(); ++i) {
        ItemValue value;
        value.id = imported.holdings[i].id;
        value.value = Money{static_cast<std::int64_t>(100 + i % 90000), "USD"};
        value.basis = "market";
        valuation.current.minor += value.value->minor;
        valuation.items.push_back(std::move(value));
    }
    valuation.current.currency = "USD";
    valuation.pricedItems = static_cast<std::int64_t>(valuation.items.size());
    store.saveValuation(valuation, kValuationKey);
}

// A program, its arguments and its home.
struct Program {
    std::vector<std::string> argv;
    const Home* home;
    // The Collection page is asked for: the run counts only once its value is painted.
    bool paintsValue = false;
    // Each run on a new copy of the home, so that none starts from what an earlier one left.
    bool copiesHome = false;
};

// Seconds of CPU the process has used, and seconds it waited for a core; none once it is gone.
struct CpuUse {
    double used = 0;
    double waited = 0;
};
std::optional<CpuUse> cpuUse(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::stoll(field);
    }
    CpuUse use;
    use.used = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    // Without scheduler statistics the wait reads as none.
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    long long ran = 0;
    long long waited = 0;
    if (sched >> ran >> waited) use.waited = static_cast<double>(waited) / 1e9;
    return use;
}

// A line of /proc/PID/status in MB ("VmRSS"), or 0.
double statusMb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
    }
    return 0;
}

// Watches a process's CPU use from a moment on and tells when it has come to rest.
class RestWatch {
public:
    void sample(pid_t pid, std::chrono::steady_clock::time_point now) {
        const std::optional<CpuUse> use = cpuUse(pid);
        if (!use) return;
        m_samples.push_back({now, *use});
        // The latest sample at least a window old.
        const Sample* from = nullptr;
        for (const Sample& earlier : m_samples) {
            if (now - earlier.at < kRestWindow) break;
            from = &earlier;
        }
        if (!from) return;
        const double seconds = std::chrono::duration<double>(now - from->at).count();
        if ((use->used - from->use.used) / seconds < kRestCpuShare &&
            (use->waited - from->use.waited) / seconds < kRestWaitShare)
            m_rested = true;
    }
    [[nodiscard]] bool rested() const { return m_rested; }

private:
    struct Sample {
        std::chrono::steady_clock::time_point at;
        CpuUse use;
    };
    std::vector<Sample> m_samples;
    bool m_rested = false;
};

// Starts the program with the probe on, reads its lines, and reads its memory once it has come to
// rest after its value (or, for a program that paints none, its first frame) was painted.
std::optional<Launch> launch(const Program& program, std::string& error) {
    std::optional<Home> copy;
    if (program.copiesHome) {
        copy.emplace();
        fs::copy(program.home->dir.path(), copy->dir.path(), fs::copy_options::recursive);
    }
    const Home& home = copy ? *copy : *program.home;
    const auto replaced = [](const std::string& entry) {
        for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                                 "TESMIRA_LAUNCH_PROBE="}) {
            if (entry.rfind(name, 0) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!replaced(*e)) env.emplace_back(*e);
    }
    env.push_back("HOME=" + home.dir.path().string());
    env.push_back("XDG_DATA_HOME=" + (home.dir / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home.dir / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home.dir / "cache").string());
    env.push_back("TESMIRA_LAUNCH_PROBE=" + std::to_string(kWatchSeconds));
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = program.argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = "no pipe";
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Beside the home the program was given, which outlives a copy.
    const std::string log = (program.home->dir / "stderr.log").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        error = std::string("cannot start ") + argp[0] + ": " + std::strerror(spawned);
        return std::nullopt;
    }
    Launch result;
    bool painted = false;
    bool valuePainted = false;
    bool done = false;
    std::optional<RestWatch> rest;
    std::string pending;
    const auto deadline = start + std::chrono::seconds(kWatchSeconds + 120);
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Sampled every 100 ms until at rest.
        const bool resting = rest && !rest->rested();
        pollfd watch{out[0], POLLIN, 0};
        const int ready =
            ::poll(&watch, 1,
                   static_cast<int>(resting ? std::min<long>(left.count(), 100) : left.count()));
        if (resting) {
            rest->sample(pid, std::chrono::steady_clock::now());
            if (rest->rested()) result.restMb = statusMb(pid, "VmRSS");
        }
        if (ready <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        const auto now = std::chrono::steady_clock::now();
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Watched from the first frame, and again from the value painted: another build
            // may say nothing of its value.
            if (line == "painted" && !painted) {
                painted = true;
                result.toFrame = std::chrono::duration<double>(now - start).count();
                rest.emplace();
            } else if (line == "value painted" && !valuePainted) {
                valuePainted = true;
                result.toValue = std::chrono::duration<double>(now - start).count();
                rest.emplace();
                result.restMb = 0;
            } else if (line.rfind("stall_ms=", 0) == 0) {
                long long stall = 0;
                long peak = 0;
                std::sscanf(line.c_str(), "stall_ms=%lld peak_kb=%ld", &stall, &peak);
                result.stallMs = static_cast<double>(stall);
                result.peakMb = static_cast<double>(peak) / 1024.0;
                done = true;
            }
        }
    }
    ::close(out[0]);
    if (!done) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!done) {
        error = std::string(argp[0]) +
                (painted ? " never reported its figures" : " never painted a window") + "; see " +
                log;
        return std::nullopt;
    }
    // Its memory and stall would leave the holdings table out.
    if (program.paintsValue && !valuePainted) {
        error = std::string(argp[0]) + " never painted the collection's value within " +
                std::to_string(kWatchSeconds) + " s of its first frame; see " + log;
        return std::nullopt;
    }
    if (!rest || !rest->rested()) {
        error = std::string(argp[0]) + " never came to rest within " +
                std::to_string(kWatchSeconds) + " s of its first frame; see " + log;
        return std::nullopt;
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The seeded home, made once per process.
const Home& seededHome() {
    static const Home home;
    static const bool seeded = (seed(home.store(), holdings()), true);
    (void)seeded;
    return home;
}

// A program against a baseline, alternately; reports the launch ratio, the stall and memory of
// both. With `table`, each pair also runs that program, whose first frame is a table of the
// store: the subject's time to its collection's value is set against that frame.
void compare(benchmark::State& state, const Program& subject, const Program& baseline,
             const std::optional<Program>& table = std::nullopt) {
    bench::Interleaved pairs(state);
    std::vector<double> stall, peak, rest, basePeak, baseRest, value, tableFrame;
    std::string error;
    const auto runTable = [&] {
        const std::optional<Launch> run = launch(*table, error);
        if (run) tableFrame.push_back(run->toFrame);
        return run.has_value();
    };
    for (auto _ : state) {
        // The table goes first in every other iteration, as the pair's baseline does.
        const bool tableFirst = table && stall.size() % 2 == 0;
        if (tableFirst && !runTable()) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::optional<Launch> ran, base;
        pairs.run(
            [&] {
                ran = launch(subject, error);
                return ran ? ran->toFrame : 0.0;
            },
            [&] {
                base = launch(baseline, error);
                return base ? base->toFrame : 0.0;
            });
        if (!ran || !base || (table && !tableFirst && !runTable())) {
            state.SkipWithError(error.c_str());
            return;
        }
        stall.push_back(ran->stallMs);
        peak.push_back(ran->peakMb);
        rest.push_back(ran->restMb);
        basePeak.push_back(base->peakMb);
        baseRest.push_back(base->restMb);
        value.push_back(ran->toValue);
    }
    state.counters["stall_ms"] = median(stall);
    state.counters["peak_MB"] = median(peak);
    state.counters["rest_MB"] = median(rest);
    state.counters["baseline_peak_MB"] = median(basePeak);
    state.counters["baseline_rest_MB"] = median(baseRest);
    if (median(baseRest) > 0) state.counters["rest_ratio"] = median(rest) / median(baseRest);
    if (table) {
        state.counters["value_ms"] = median(value) * 1e3;
        state.counters["baseline_table_ms"] = median(tableFrame) * 1e3;
        if (median(tableFrame) > 0)
            state.counters["value_ratio"] = median(value) / median(tableFrame);
    }
}

// Tesmira opening on the Collection page.
Program tesmira(const Home& home) {
    return {{TESMIRA_EXECUTABLE, "--demo", "-mbTab=collection"}, &home, true};
}

Program bareTable(const Home& home) {
    return {{BARE_TABLE_EXECUTABLE, home.store().string(), kValuationKey}, &home};
}

Program emptyWindow(const Home& home) {
    return {{EMPTY_WINDOW_EXECUTABLE}, &home};
}

void BM_Launch(benchmark::State& state) {
    const Home& home = seededHome();
    const Home empty;
    compare(state, tesmira(home), emptyWindow(empty), bareTable(home));
    state.counters["holdings"] = holdings();
}
BENCHMARK(BM_Launch)->Apply(bench::pairs);

// The seeded home after a first session on it (the store checked, the value fetched and cached),
// as a user's is. Null, with `error` said, when that session failed.
const Home* settledHome(std::string& error) {
    static const Home home;
    static const std::string failed = [] {
        seed(home.store(), holdings());
        std::string why;
        return launch(tesmira(home), why) ? std::string() : why;
    }();
    error = failed;
    return failed.empty() ? &home : nullptr;
}

// Tesmira at rest on a copy of the settled home, against the bare table of the same store, or
// against another build of Tesmira when TESMIRA_LAUNCH_OTHER names its executable.
void BM_LaunchMemory(benchmark::State& state) {
    std::string error;
    const Home* home = settledHome(error);
    if (!home) {
        state.SkipWithError(error.c_str());
        return;
    }
    Program subject = tesmira(*home);
    subject.copiesHome = true;
    Program baseline = bareTable(*home);
    if (const char* other = std::getenv("TESMIRA_LAUNCH_OTHER"); other && *other)
        baseline = {{other, "--demo", "-mbTab=collection"}, home, false, true};
    compare(state, subject, baseline);
    state.counters["holdings"] = holdings();
}
BENCHMARK(BM_LaunchMemory)->Apply(bench::pairs);

// Tesmira on its default first page: an empty store has no value to paint.
void BM_LaunchEmptyStore(benchmark::State& state) {
    const Home home;
    const Home empty;
    compare(state, {{TESMIRA_EXECUTABLE, "--demo"}, &home}, emptyWindow(empty));
}
BENCHMARK(BM_LaunchEmptyStore)->Apply(bench::pairs);

// Not Tesmira: the first frame's content in stock widgets against the empty window, to read
// the empty-store ratio against.
void BM_LaunchStockShell(benchmark::State& state) {
    const Home home;
    const Home empty;
    compare(state, {{STOCK_SHELL_EXECUTABLE}, &home}, emptyWindow(empty));
}
BENCHMARK(BM_LaunchStockShell)->Apply(bench::pairs);

}  // namespace
}  // namespace marrowby
