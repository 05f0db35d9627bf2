/*
 * Answers the home page's requests for floors, shelves and station cards from memory, and
 * otherwise runs the blocking Home loaders through the caller's TaskRunner. A request looks up its
 * entry first and gets a finished future on a hit. On a miss the load runs as a task, and a
 * continuation stores a usable result before passing it on. Floors are a single entry, shelves are
 * held by market, and station cards by market and set.
 */
#include "MarrowbyFeatures/Home/HomeCache.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Support/Clock.h"

namespace marrowby {

namespace {

template <class T>
QFuture<Result<T>> ready(T value) {
    return QtFuture::makeReadyFuture(Result<T>(std::move(value)));
}

}  // namespace

HomeCache::HomeCache(std::shared_ptr<const Clock> clock) : m_clock(std::move(clock)) {}

HomeCache& HomeCache::shared() {
    static HomeCache cache(Clock::system());
    return cache;
}

// The comparison is strict: an entry aged 599 s is served, one aged exactly 600 s is loaded again.
bool HomeCache::fresh(Steady at) const {
    return m_clock->steadyNow() - at < freshFor;
}

// The market is part of the key, so one set has separate cards per market; set 42 gives a key
// ending in ":42".
std::string HomeCache::stationKey(Market market, std::int64_t setId) {
    return std::string(rawValue(market)) + ":" + std::to_string(setId);
}

QFuture<Result<std::vector<Home::Floor>>> HomeCache::floors(TaskRunner& runner,
                                                            std::shared_ptr<MarrowbyAPI> api,
                                                            std::vector<Game> games,
                                                            std::stop_source stop) {
    if (m_floors && fresh(m_floors->at)) return ready(m_floors->value);
    // The task holds its own references to the clock and the api, so both stay alive for as long
    // as the load runs.
    auto clock = m_clock;
    auto loaded = runner.run(
        [api, games = std::move(games), clock](std::stop_token token) {
            return Home::loadFloors(*api, games, *clock, token);
        },
        stop);
    return runner.later(loaded, [this](Result<std::vector<Home::Floor>> result) {
        // No game kept means no request was made: an offline start must not pin an
        // empty map for ten minutes.
        if (result.ok() && !result.value().empty())
            m_floors = Entry<std::vector<Home::Floor>>{m_clock->steadyNow(), result.value()};
        return result;
    });
}

QFuture<Result<std::vector<Home::Shelf>>> HomeCache::shelves(TaskRunner& runner,
                                                             std::shared_ptr<MarrowbyAPI> api,
                                                             std::vector<Home::Floor> floors,
                                                             Market market, std::stop_source stop) {
    const auto held = m_shelves.find(market);
    if (held != m_shelves.end() && fresh(held->second.at)) return ready(held->second.value);
    // Noted before `floors` is moved into the task. Shelves loaded from no floors are returned but
    // not stored, while an empty list found from real floors is.
    const bool fromNothing = floors.empty();
    auto loaded = runner.run(
        [api, floors = std::move(floors), market](std::stop_token token) {
            return Home::loadShelves(*api, floors, market, token);
        },
        stop);
    return runner.later(
        loaded, [this, market, fromNothing](Result<std::vector<Home::Shelf>> result) {
            if (result.ok() && !fromNothing) {
                m_shelves.insert_or_assign(
                    market, Entry<std::vector<Home::Shelf>>{m_clock->steadyNow(), result.value()});
            }
            return result;
        });
}

// The pointer leads into the map. Storing other stations leaves it valid, but storing the same key
// again changes the cards behind it.
const Home::StationCards* HomeCache::storedCards(std::int64_t setId, Market market) const {
    const auto it = m_stations.find(stationKey(market, setId));
    return it == m_stations.end() ? nullptr : &it->second;
}

QFuture<Result<Home::StationCards>> HomeCache::cards(TaskRunner& runner,
                                                     std::shared_ptr<MarrowbyAPI> api,
                                                     std::int64_t setId, Market market,
                                                     std::stop_source stop) {
    // `ready` takes its value by copy, so the future does not refer into the map.
    if (const auto* held = storedCards(setId, market)) return ready(*held);
    auto loaded = runner.run(
        [api, setId, market](std::stop_token token) {
            return Home::stationCards(*api, setId, market, token);
        },
        stop);
    return runner.later(loaded,
                        [this, key = stationKey(market, setId)](Result<Home::StationCards> result) {
                            if (result.ok()) m_stations.insert_or_assign(key, result.value());
                            return result;
                        });
}

}  // namespace marrowby
