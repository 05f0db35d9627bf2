// Says what the demo catalogue answers, so that runs of the real executable can compare what the
// window opened with what it should have opened:
//
//   DemoCatalogueProbe search QUERY N   the Nth result (from 1) of a search, as "ID<TAB>NAME"
#include "MarrowbyCore/API/DemoCatalogue.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "search") {
        std::fprintf(stderr, "usage: DemoCatalogueProbe search QUERY N\n");
        return 2;
    }
    const long n = std::strtol(argv[3], nullptr, 10);
    if (n < 1) return 2;
    marrowby::DemoCatalogue api(std::string(marrowby::DemoAPI::placeholderBaseURL));
    const long perPage = marrowby::DemoCatalogue::searchPageSize;
    const marrowby::CardList found =
        api.searchCards(argv[2], std::nullopt, marrowby::Market::us, (n - 1) / perPage + 1, {});
    const auto index = static_cast<std::size_t>((n - 1) % perPage);
    if (index >= found.items.size()) return 1;
    const marrowby::CardSummary& card = found.items[index];
    std::printf("%lld\t%s\n", static_cast<long long>(card.id), card.displayName().c_str());
    return 0;
}
