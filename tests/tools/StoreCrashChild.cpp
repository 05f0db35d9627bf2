// Saves holdings into a store forever, singly and in batches, and prints each id on its own line
// once its save has returned. The crash test kills it at a random moment and checks that every
// printed id survived. With "import", it writes one import of 20,000 binders and holdings instead,
// printing its progress and then "done".
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

using namespace marrowby;

namespace {

CollectionItem holding(std::int64_t n) {
    CollectionItem item;
    item.id = Uuid::random();
    item.printingId = 1000 + n;
    item.cardId = 500 + n;
    item.qty = 1 + n % 4;
    item.condition = Condition::nm;
    item.notes = "crash test holding " + std::to_string(n);
    return item;
}

// Unbuffered, so a line the parent reads means the save before it returned.
bool report(const std::string& id) {
    const std::string line = id + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int importOnce(LocalStore& store) {
    std::vector<Portfolio> binders;
    std::vector<CollectionItem> items;
    for (std::int64_t n = 0; n < 20000; ++n) {
        binders.push_back(Portfolio{Uuid::random(), "Binder " + std::to_string(n), 1, {}, false});
        items.push_back(holding(n));
        items.back().portfolioId = binders.back().id;
    }
    const auto written = store.importCollection(
        binders, {}, items, {},
        [](std::size_t done, std::size_t) { (void)report("progress " + std::to_string(done)); });
    return written && report("done") ? 0 : 1;
}

int main(int argc, char** argv) {
    const bool import = argc == 3 && std::string(argv[2]) == "import";
    if (argc != 2 && !import) {
        std::fprintf(stderr, "usage: %s STORE-FILE [import]\n", argv[0]);
        return 2;
    }
    try {
        LocalStore store(argv[1]);
        if (import) return importOnce(store);
        std::int64_t n = 0;
        // Bounded, in case nobody ever kills it; a closed pipe ends it sooner.
        for (int round = 0; round < 100000; ++round) {
            const CollectionItem single = holding(n++);
            store.saveItem(single);
            if (!report(single.id)) return 0;

            std::vector<CollectionItem> batch;
            for (int i = 0; i < 25; ++i) batch.push_back(holding(n++));
            const auto results = store.saveItems(batch);
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (results[i].saved && !report(batch[i].id)) return 0;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store crash child: %s\n", error.what());
        return 1;
    }
    return 0;
}
