// Prints the peak resident memory in kB (VmHWM: the rusage figure of a spawned process counts its
// parent's memory from before the exec) of one of two runs:
// - StorePeakMemory COUNT STORE_FILE: saves a collection of new holdings into a new store, lists
//   it and exports it, as the app does after an import;
// - StorePeakMemory --wide-header BYTES: imports a CSV text of that size whose header is card_id
//   and then nothing but commas.
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace marrowby;

namespace {

int printPeak() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%ld\n", std::stol(line.substr(6)));
            return 0;
        }
    }
    return 1;
}

int storeRun(int count, const char* storeFile) {
    LocalStore store(storeFile);
    {
        std::vector<CollectionItem> items;
        items.reserve(static_cast<std::size_t>(count));
        const Date now{std::chrono::milliseconds(1'765'000'000'000)};
        for (int i = 0; i < count; ++i) {
            const bool graded = i % 5 == 0;
            items.emplace_back(
                Uuid::random(), 20'000 + i, 2'000 + i / 3, 1 + i % 4,
                graded ? std::nullopt : std::optional(Condition::lp),
                graded ? std::optional(Grader::psa) : std::nullopt,
                graded ? std::optional(9.5) : std::nullopt, std::string(),
                graded ? std::optional(std::to_string(10'000'000 + i)) : std::nullopt,
                "binder-" + std::to_string(i % 1000), 1'250 + i, std::string("USD"),
                std::string("2025-03-14"), "bought at the fair, sleeve " + std::to_string(i % 50),
                false, "Reverse Holo", now, false);
        }
        for (const auto& result : store.saveItems(items)) {
            if (!result.saved) return 1;
        }
    }
    const std::vector<CollectionItem> listed = store.items();
    if (listed.size() != static_cast<std::size_t>(count)) return 1;
    const std::string csv = CollectionCSV::exportCsv(listed, {}, store.portfolios(), {});
    if (csv.empty()) return 1;
    return printPeak();
}

int wideHeaderRun(std::size_t bytes) {
    constexpr std::string_view kFirst = "card_id";
    if (bytes < kFirst.size()) return 2;
    std::string text;
    text.reserve(bytes + 8);  // one buffer: the peak is the import's, not a regrowth's
    text.append(kFirst);
    text.append(bytes - kFirst.size(), ',');
    text += "\r\n1\r\n";
    const CollectionCSV::ImportResult result = CollectionCSV::importHoldings(text);
    const int printed = printPeak();
    // The header is refused whole.
    const bool refused =
        result.holdings.empty() && result.skipped.size() == 1 && result.skipped[0].line == 1;
    return refused ? printed : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--wide-header") {
        return wideHeaderRun(std::stoul(argv[2]));
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s COUNT STORE_FILE | --wide-header BYTES\n", argv[0]);
        return 2;
    }
    return storeRun(std::stoi(argv[1]), argv[2]);
}
