// The home map's data kept in memory: floors and each market's shelves for ten minutes, station
// cards for the life of the process. Lives on the GUI thread; no lock.
#pragma once

#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Home/HomeLoaders.h"

#include <QFuture>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace marrowby {

class HomeCache final {
public:
    // Ages are read on the steady clock: a wall clock set back must not keep entries fresh.
    static constexpr std::chrono::seconds freshFor{600};

    explicit HomeCache(std::shared_ptr<const Clock> clock);
    // The process's cache on the system clock, made on first use.
    static HomeCache& shared();

    // Each answers at once from a fresh entry, else loads on `runner` and stores what a load
    // that was neither stopped nor failed brought. The cache must outlive the futures.
    QFuture<Result<std::vector<Home::Floor>>> floors(TaskRunner& runner,
                                                     std::shared_ptr<MarrowbyAPI> api,
                                                     std::vector<Game> games,
                                                     std::stop_source stop = {});
    QFuture<Result<std::vector<Home::Shelf>>> shelves(TaskRunner& runner,
                                                      std::shared_ptr<MarrowbyAPI> api,
                                                      std::vector<Home::Floor> floors,
                                                      Market market, std::stop_source stop = {});
    QFuture<Result<Home::StationCards>> cards(TaskRunner& runner, std::shared_ptr<MarrowbyAPI> api,
                                              std::int64_t setId, Market market,
                                              std::stop_source stop = {});

    // The stored station cards of a key, without loading.
    [[nodiscard]] const Home::StationCards* storedCards(std::int64_t setId, Market market) const;
    [[nodiscard]] static std::string stationKey(Market market, std::int64_t setId);

private:
    using Steady = std::chrono::steady_clock::time_point;
    template <class T>
    struct Entry {
        Steady at;
        T value;
    };
    [[nodiscard]] bool fresh(Steady at) const;

    std::shared_ptr<const Clock> m_clock;
    std::optional<Entry<std::vector<Home::Floor>>> m_floors;
    std::map<Market, Entry<std::vector<Home::Shelf>>> m_shelves;
    std::unordered_map<std::string, Home::StationCards> m_stations;
};

}  // namespace marrowby
