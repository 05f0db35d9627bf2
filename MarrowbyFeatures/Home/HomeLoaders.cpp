/*
 * Loads the home map's data through blocking API calls, with a thread per game or floor where
 * several are wanted. loadFloors() fetches the sets of the games that have cards, and its floors
 * are what loadShelves() walks with shelf(). Both go through fanOut(), which gathers the results
 * and reduces several failures to one. stationCards() makes its one or two requests on the calling
 * thread. The children share one MarrowbyAPI reference, so it is called from several threads at
 * once.
 */
#include "MarrowbyFeatures/Home/HomeLoaders.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/Support/Clock.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

namespace marrowby::Home {

namespace {

// Without `needPrice` only the image counts, which is how shelf() judges its fallback page.
std::size_t countIf(const std::vector<CardSummary>& cards, bool needPrice) {
    return static_cast<std::size_t>(std::count_if(cards.begin(), cards.end(), [&](const auto& c) {
        return c.image.has_value() && (!needPrice || c.marketPrice.has_value());
    }));
}

[[noreturn]] void throwCancelled() {
    throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
}

// Runs child(input, stop) for every input on a thread of its own (never on the pool running the
// caller) and gathers the present results in completion order. The first failure stops the
// other children, joins them and is rethrown as it was; a stop from the caller reaches every
// child and ends the whole call as cancelled.
template <class In, class Out, class Child>
std::vector<Out> fanOut(const std::vector<In>& inputs, std::stop_token stop, Child child) {
    // The group's own source lets one child's failure stop its siblings without touching the
    // caller's token. The relay passes on a stop from the caller, and runs at once if that stop
    // was already requested.
    std::stop_source group;
    std::stop_callback relay(stop, [&group] { group.request_stop(); });
    std::mutex mutex;
    std::exception_ptr firstFailure;
    std::vector<Out> results;
    results.reserve(inputs.size());
    {
        // Declared after the state the children use and in a scope of its own: the jthreads join
        // at its end, before the results and the failure are read without the lock.
        std::vector<std::jthread> children;
        children.reserve(inputs.size());
        try {
            for (const In& input : inputs) {
                // Captures a pointer to the element itself. `inputs` outlives the children,
                // because they are joined before the function returns.
                children.emplace_back([&, input = &input] {
                    try {
                        std::optional<Out> out = child(*input, group.get_token());
                        std::lock_guard lock(mutex);
                        if (out) results.push_back(std::move(*out));
                    } catch (...) {
                        std::lock_guard lock(mutex);
                        // Siblings stopped by this failure throw their cancellation later; the
                        // first failure by completion time is the one the caller sees.
                        if (!firstFailure) {
                            firstFailure = std::current_exception();
                            group.request_stop();
                        }
                    }
                });
            }
        } catch (...) {
            // Reached when a thread cannot be started. The children already running may still
            // write the failure, hence the lock; they are told to stop and are joined at the end
            // of the block.
            std::lock_guard lock(mutex);
            if (!firstFailure) firstFailure = std::current_exception();
            group.request_stop();
        }
    }  // joins every child
    // Tested before the failure, so a stopped call ends as cancelled whatever the children threw,
    // and even if all of them finished.
    if (stop.stop_requested()) throwCancelled();
    if (firstFailure) std::rethrow_exception(firstFailure);
    return results;
}

}  // namespace

std::optional<Shelf> shelf(MarrowbyAPI& api, const Floor& floor, Market market,
                           std::stop_token stop) {
    // The fallback below takes front(), which needs at least one set.
    if (floor.newest.empty()) return std::nullopt;
    std::vector<std::int64_t> passed;
    for (const CardSet& set : floor.newest) {
        CardList page = api.fetchSetCards(set.id, {}, "price", market, 1, shelfPageSize, stop);
        if (countIf(page.items, true) >= shelfMinimumCards) {
            return Shelf{floor.game.slug, set, true, std::move(page.items), std::move(passed)};
        }
        // Remembers the sets that fell short, in the order tried: with counts of 3, 7 and 9, the
        // third set is returned and the first two ids go with it.
        passed.push_back(set.id);
    }
    const CardSet& newest = floor.newest.front();
    // Here each of the newest sets has fallen short on price, so `passed` also contains the id of
    // the set being shown.
    CardList page = api.fetchSetCards(newest.id, {}, "number", market, 1, shelfPageSize, stop);
    if (countIf(page.items, false) < shelfMinimumCards) return std::nullopt;
    return Shelf{floor.game.slug, newest, false, std::move(page.items), std::move(passed)};
}

std::vector<Floor> loadFloors(MarrowbyAPI& api, const std::vector<Game>& games, const Clock& clock,
                              std::stop_token stop) {
    std::vector<Game> kept;
    // Games without cards cost no request. If none is left, the result is an empty success and not
    // a failure, which HomeCache::floors() returns without storing.
    std::copy_if(games.begin(), games.end(), std::back_inserter(kept),
                 [](const Game& game) { return game.cards > 0; });
    return fanOut<Game, Floor>(
        kept, stop, [&](const Game& game, std::stop_token childStop) -> std::optional<Floor> {
            std::vector<CardSet> sets = api.fetchSets(game.slug, childStop);
            return floor(game, std::move(sets), dayString(toDate(clock.wallNow())));
        });
}

std::vector<Shelf> loadShelves(MarrowbyAPI& api, const std::vector<Floor>& floors, Market market,
                               std::stop_token stop) {
    return fanOut<Floor, Shelf>(floors, stop, [&](const Floor& f, std::stop_token childStop) {
        return shelf(api, f, market, childStop);
    });
}

StationCards stationCards(MarrowbyAPI& api, std::int64_t setId, Market market,
                          std::stop_token stop) {
    CardList page = api.fetchSetCards(setId, {}, "price", market, 1, stationPageSize, stop);
    const bool priced = std::any_of(page.items.begin(), page.items.end(),
                                    [](const CardSummary& c) { return c.marketPrice.has_value(); });
    // One priced card is enough to keep this page; the flag tells the caller which of the two
    // pages it got.
    if (priced) return {std::move(page.items), true};
    CardList numbered = api.fetchSetCards(setId, {}, "number", market, 1, stationPageSize, stop);
    return {std::move(numbered.items), false};
}

}  // namespace marrowby::Home
