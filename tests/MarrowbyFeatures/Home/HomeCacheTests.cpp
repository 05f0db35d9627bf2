// The home cache and its loaders: the live client against the loopback fake for what reaches
// the service, the mock client where the order of answers matters.
#include "MarrowbyFeatures/Home/HomeCache.h"

#include "FakeService.h"
#include "ManualClock.h"
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/DemoCatalogue.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MockMarrowbyAPI.h"
#include "TestDoubles.h"
#include "qt/QtWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using testing::_;
using testsupport::FakeRequest;
using testsupport::FakeResponse;
using testsupport::FakeService;

// Code and name come from the id, so a test can tell sets apart by id alone.
CardSet makeSet(std::int64_t id) {
    CardSet set;
    set.id = id;
    set.game = "mtg";
    set.code = "S" + std::to_string(id);
    set.name = "Set " + std::to_string(id);
    set.cards = 100;
    return set;
}

// `priced` cards with a price and an image, `imaged` more with an image only, `bare` with
// neither.
CardList page(int priced, int imaged = 0, int bare = 0, int pricedNoImage = 0) {
    // Ids start at 1 and run on through the four groups, in the order priced, imaged, bare, priced
    // without an image. page(7, 5) thus gives cards 1 to 7 with price and image and 8 to 12 with
    // an image only. As the price is 100 times the id, no priced card costs 0.
    CardList list;
    std::int64_t id = 1;
    const auto add = [&](bool price, bool image) {
        CardSummary card;
        card.id = id++;
        card.name = "Card";
        card.number = std::to_string(card.id);
        if (image) card.image = "/img/" + std::to_string(card.id) + ".png";
        if (price) card.marketPrice = Money{100 * card.id, "USD"};
        list.items.push_back(card);
    };
    for (int i = 0; i < priced; ++i) add(true, true);
    for (int i = 0; i < imaged; ++i) add(false, true);
    for (int i = 0; i < bare; ++i) add(false, false);
    for (int i = 0; i < pricedNoImage; ++i) add(true, false);
    list.page = {static_cast<std::int64_t>(list.items.size()), 1, 12};
    return list;
}

// Encoded with the program's own JSON code from real sets, in the order of the ids, so the bodies
// keep matching what the client decodes.
std::string setsBody(std::vector<std::int64_t> ids) {
    std::vector<CardSet> sets;
    for (auto id : ids) sets.push_back(makeSet(id));
    return JSON::encode(sets);
}

// The default of 500 cards matters: a game with 0 cards is left out of the load, and no request
// would be made for it.
Game game(std::string slug, std::int64_t cards = 500) {
    Game g;
    g.slug = std::move(slug);
    g.cards = cards;
    return g;
}

// A missing parameter gives an empty text, so comparing with an expected value fails clearly
// instead of reading past the end.
std::string query(const FakeRequest& request, const std::string& name) {
    for (const auto& [k, v] : request.query) {
        if (k == name) return v;
    }
    return {};
}

// The service, the live client and the cache are new for each test, so request counts start at
// zero. The cache holds the same clock the test moves, which lets entries age without waiting.
// Requests pass through the real client, so counting them at the service shows whether the cache
// answered by itself.
class HomeCacheTest : public ::testing::Test {
protected:
    // Served per set id: the "price" and "number" pages.
    void serveCards(std::int64_t setId, CardList price, CardList number = {}) {
        // Both bodies are encoded once and kept in the handler. Answering by the sort parameter
        // lets one route serve the two kinds of page, and any sort other than "price" gets the
        // second.
        service.on(
            "GET", "/v1/sets/" + std::to_string(setId) + "/cards",
            [price = JSON::encode(price), number = JSON::encode(number)](const FakeRequest& r) {
                return FakeResponse{200, {}, query(r, "sort") == "price" ? price : number};
            });
    }
    // Leaves out requests for set lists, so tests can count card pages alone, in the order they
    // reached the service.
    std::vector<FakeRequest> cardRequests() const {
        std::vector<FakeRequest> out;
        for (auto& r : service.requests()) {
            if (r.path.ends_with("/cards")) out.push_back(r);
        }
        return out;
    }
    template <class T>
    Result<T> await(QFuture<Result<T>> future) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that has one to return.
        EXPECT_TRUE(test::waitFor(future));
        return future.result();
    }

    FakeService service;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<MarrowbyAPI> api =
        std::make_shared<LiveAPI>(service.baseURL(), std::make_shared<CurlHttpClient>(),
                                  std::make_shared<testsupport::ScriptedTokenSource>("tok"),
                                  std::make_shared<testsupport::MemoryHTTPCache>());
    HomeCache cache{clock};
    TaskRunner runner;  // after the cache: continuations die before it
};

TEST_F(HomeCacheTest, TheShelfWalkAsksPricePagesOneAtATimeThenTheFallback) {
    struct Case {
        const char* name;
        std::vector<CardList> price;  // per newest set, newest first
        CardList fallback;
        int requests;
        std::optional<std::int64_t> shelfSet;
        bool priced;
        std::vector<std::int64_t> arriving;
    };
    // A set qualifies with 8 cards that have both a price and an image; 7 are too few, and page(7,
    // 0, 0, 5) fails although 12 cards have a price. If none of the four does, the newest set is
    // asked once more by number, where 8 images are enough for a shelf without prices. The newer
    // sets passed over are listed as arriving: {1, 2} when the third wins, all four after the
    // fallback.
    const std::vector<Case> cases{
        {"the newest qualifies", {page(8), page(0), page(0), page(0)}, {}, 1, 1, true, {}},
        {"the third qualifies", {page(7, 5), page(2), page(9), page(0)}, {}, 3, 3, true, {1, 2}},
        {"seven of twelve are not enough",
         {page(7, 5), page(7), page(7), page(7)},
         page(0, 7, 5),
         5,
         std::nullopt,
         false,
         {}},
        {"a price without an image does not count",
         {page(7, 0, 0, 5), page(0), page(0), page(0)},
         page(0, 8),
         5,
         1,
         false,
         {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // Each row gets its own service and client, since the request count and the stored HTTP
        // answers of one row would spoil the next.
        FakeService local;
        auto localApi =
            std::make_shared<LiveAPI>(local.baseURL(), std::make_shared<CurlHttpClient>(),
                                      std::make_shared<testsupport::ScriptedTokenSource>("tok"),
                                      std::make_shared<testsupport::MemoryHTTPCache>());
        Home::Floor floor{game("mtg"), {makeSet(1), makeSet(2), makeSet(3), makeSet(4)}};
        for (std::size_t i = 0; i < c.price.size(); ++i) {
            // Every set would answer the fallback, so it is the path check below that proves only
            // the newest is asked.
            local.on("GET", "/v1/sets/" + std::to_string(i + 1) + "/cards",
                     [price = JSON::encode(c.price[i]),
                      number = JSON::encode(c.fallback)](const FakeRequest& r) {
                         return FakeResponse{200, {}, query(r, "sort") == "price" ? price : number};
                     });
        }
        const auto shelf = Home::shelf(*localApi, floor, Market::eu, {});
        const auto requests = local.requests();
        EXPECT_EQ(static_cast<int>(requests.size()), c.requests) << c.name;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // The first four requests walk sets 1 to 4 by price. A fifth can only be the fallback,
            // which goes back to set 1.
            const bool last = static_cast<int>(i) == 4;
            EXPECT_EQ(query(requests[i], "sort"), last ? "number" : "price") << c.name;
            EXPECT_EQ(query(requests[i], "per_page"), "12") << c.name;
            EXPECT_EQ(query(requests[i], "page"), "1") << c.name;
            EXPECT_EQ(query(requests[i], "market"), "EU") << c.name;
            EXPECT_EQ(requests[i].path,
                      "/v1/sets/" + std::to_string(last ? 1 : static_cast<int>(i) + 1) + "/cards")
                << c.name;
        }
        ASSERT_EQ(shelf.has_value(), c.shelfSet.has_value()) << c.name;
        // A row that expects no shelf ends here, after its requests have been checked.
        if (!shelf) continue;
        EXPECT_EQ(shelf->set.id, *c.shelfSet) << c.name;
        EXPECT_EQ(shelf->priced, c.priced) << c.name;
        EXPECT_EQ(shelf->arriving, c.arriving) << c.name;
        EXPECT_EQ(shelf->game, "mtg") << c.name;
        // The shelf shows the whole page that won, not just the cards that made it qualify.
        EXPECT_EQ(shelf->cards.size(),
                  c.priced ? c.price[*c.shelfSet - 1].items.size() : c.fallback.items.size())
            << c.name;
    }
}

// With no newest set there is nothing to walk and nothing to fall back to, so the result is empty
// and not an error.
TEST_F(HomeCacheTest, AFloorWithoutSetsAsksNothing) {
    EXPECT_FALSE(Home::shelf(*api, Home::Floor{game("mtg"), {}}, Market::us, {}));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(HomeCacheTest, FloorsAreReusedForTenMinutesWhateverTheGames) {
    service.on("GET", "/v1/games/mtg/sets", FakeResponse{200, {}, setsBody({1, 2})});
    service.on("GET", "/v1/games/lorcana/sets", FakeResponse{200, {}, setsBody({5})});
    // This route would answer, so the missing request is due to the game's 0 cards and not to a
    // route that isn't there.
    service.on("GET", "/v1/games/empty/sets", FakeResponse{200, {}, setsBody({9})});

    auto first = await(cache.floors(runner, api, {game("mtg"), game("empty", 0)}));
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first.value().size(), 1u);  // no request for a game with no cards
    EXPECT_EQ(service.requests().size(), 1u);

    clock->advance(599s);
    // Another game is asked for, yet the floors of the first come back: the entry is not tied to
    // the games it was loaded for.
    auto reused = await(cache.floors(runner, api, {game("lorcana")}));
    ASSERT_TRUE(reused.ok());
    EXPECT_EQ(reused.value(), first.value());
    EXPECT_EQ(service.requests().size(), 1u);

    // Exactly 600 seconds old is already too old; at 599 the entry was still used. The new load
    // then follows the games passed to it.
    clock->advance(1s);
    auto reloaded = await(cache.floors(runner, api, {game("lorcana")}));
    ASSERT_TRUE(reloaded.ok());
    EXPECT_EQ(reloaded.value().at(0).game.slug, "lorcana");
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(HomeCacheTest, AgesAreSteadyWhenTheWallClockGoesBack) {
    service.on("GET", "/v1/games/mtg/sets", FakeResponse{200, {}, setsBody({1})});
    ASSERT_TRUE(await(cache.floors(runner, api, {game("mtg")})).ok());
    // If ages came from the wall clock, the entry would now seem to lie almost a day in the future
    // and would be reused for that long.
    clock->setWall(clock->wallNow() - std::chrono::hours(24));
    clock->advance(600s);
    ASSERT_TRUE(await(cache.floors(runner, api, {game("mtg")})).ok());
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(HomeCacheTest, NoGamesStoresNoFloorsAndNoFloorsNoShelves) {
    // An offline start leaves the game list empty: the next visit must load once games exist.
    auto none = await(cache.floors(runner, api, {}));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
    // An empty list of floors succeeds without becoming an entry. The clock does not move in this
    // test, so had the empty answers been stored, the loads below would get them back.
    auto noShelves = await(cache.shelves(runner, api, {}, Market::us));
    ASSERT_TRUE(noShelves.ok());

    service.on("GET", "/v1/games/mtg/sets", FakeResponse{200, {}, setsBody({1})});
    serveCards(1, page(8));
    auto floors = await(cache.floors(runner, api, {game("mtg")}));
    ASSERT_TRUE(floors.ok());
    EXPECT_EQ(floors.value().size(), 1u);
    auto shelves = await(cache.shelves(runner, api, floors.value(), Market::us));
    ASSERT_TRUE(shelves.ok());
    EXPECT_EQ(shelves.value().size(), 1u);
}

TEST_F(HomeCacheTest, ShelvesOfTwoMarketsAreKeptSideBySide) {
    serveCards(1, page(8));
    const std::vector<Home::Floor> floors{{game("mtg"), {makeSet(1)}}};
    ASSERT_TRUE(await(cache.shelves(runner, api, floors, Market::us)).ok());
    ASSERT_TRUE(await(cache.shelves(runner, api, floors, Market::eu)).ok());
    // One request per market: the shelves of one are not handed out for the other, whose prices
    // differ.
    EXPECT_EQ(cardRequests().size(), 2u);
    clock->advance(300s);
    // Loading the second market has not pushed out the first: after 300 seconds it still answers
    // with no new request.
    auto us = await(cache.shelves(runner, api, {}, Market::us));
    ASSERT_TRUE(us.ok());
    EXPECT_EQ(us.value().size(), 1u);  // reused whatever floors are passed
    EXPECT_EQ(cardRequests().size(), 2u);
}

TEST_F(HomeCacheTest, StationCardsArePricedOrNumberedAndKept) {
    // One priced card among the 8 is enough here, unlike for a shelf. The first set therefore
    // needs one request, while the second has no price at all and is asked again by number.
    serveCards(1, page(1, 0, 7), page(0, 8));
    serveCards(2, page(0, 4, 4), page(0, 8));
    struct Case {
        std::int64_t set;
        bool priced;
        std::vector<std::string> sorts;
    };
    for (const Case& c : {Case{1, true, {"price"}}, Case{2, false, {"price", "number"}}}) {
        // Requests add up over both rows, so each row looks only at those made after this point.
        const auto before = cardRequests().size();
        auto got = await(cache.cards(runner, api, c.set, Market::us));
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value().priced, c.priced);
        EXPECT_EQ(got.value().cards.size(), 8u);
        const auto requests = cardRequests();
        ASSERT_EQ(requests.size() - before, c.sorts.size());
        for (std::size_t i = 0; i < c.sorts.size(); ++i) {
            EXPECT_EQ(query(requests[before + i], "sort"), c.sorts[i]);
            EXPECT_EQ(query(requests[before + i], "per_page"), "8");
        }
        // Two days later the same cards come back without a request: unlike floors, this entry
        // does not run out within that time.
        clock->advance(std::chrono::hours(48));
        auto again = await(cache.cards(runner, api, c.set, Market::us));
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), got.value());
        EXPECT_EQ(cardRequests().size(), requests.size());
    }
    // storedCards looks up what is already there: it gives a null pointer for a market that was
    // not loaded, even if the set itself is known from another.
    EXPECT_NE(cache.storedCards(1, Market::us), nullptr);
    EXPECT_EQ(cache.storedCards(1, Market::eu), nullptr);
}

TEST_F(HomeCacheTest, AFailedStationLoadIsNotStored) {
    service.on("GET", "/v1/sets/3/cards", FakeResponse{400, {}, R"({"error": "bad"})"});
    EXPECT_FALSE(await(cache.cards(runner, api, 3, Market::us)).ok());
    // Takes the place of the failing answer for the same path. Had the failure been stored, the
    // second load would fail too and the count would stay at 1.
    serveCards(3, page(8));
    EXPECT_TRUE(await(cache.cards(runner, api, 3, Market::us)).ok());
    EXPECT_EQ(cardRequests().size(), 2u);
}

TEST_F(HomeCacheTest, OneFailingGameFailsTheLoadStopsTheOthersAndKeepsTheEntry) {
    service.on("GET", "/v1/games/mtg/sets", FakeResponse{200, {}, setsBody({1})});
    ASSERT_TRUE(await(cache.floors(runner, api, {game("mtg")})).ok());
    // Makes the entry too old, as a fresh one would be handed out and the failing games below
    // would not be asked at all.
    clock->advance(600s);

    // This answer takes 30 seconds, so a load that waited for every game before reporting the
    // failure would hang on it. The failing game has to stop it.
    service.on("GET", "/v1/games/slow/sets",
               FakeResponse{200, {}, setsBody({2}), std::chrono::milliseconds(30'000)});
    service.on("GET", "/v1/games/bad/sets", FakeResponse{400, {}, R"({"error": "bad"})"});
    auto failed = await(cache.floors(runner, api, {game("slow"), game("bad")}));
    ASSERT_FALSE(failed.ok());
    // The failure itself, not the stopped sibling's cancellation.
    const auto error = failed.failure().as<APIError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(failed.failure().isCancellation());

    // The expired entry stays: a later load still finds nothing fresh and asks again.
    service.on("GET", "/v1/games/slow/sets", FakeResponse{200, {}, setsBody({2})});
    service.on("GET", "/v1/games/bad/sets", FakeResponse{200, {}, setsBody({3})});
    auto retried = await(cache.floors(runner, api, {game("mtg")}));
    ASSERT_TRUE(retried.ok());
}

TEST_F(HomeCacheTest, AFailingWalkStopsItsSiblingsWalks) {
    testsupport::MockMarrowbyAPI mock;
    // Atomic, as the walks of the two games run at the same time and the mock is called from both.
    std::atomic<int> after{0};
    std::atomic<bool> failed{false};
    EXPECT_CALL(mock, fetchSetCards(_, _, _, _, _, _, _))
        .WillRepeatedly([&](std::int64_t id, auto&, auto&, Market, auto, auto,
                            std::stop_token stop) -> CardList {
            if (id == 1) {
                failed = true;
                throw APIError::http(400, "bad");
            }
            // The sibling waits for the failure, then finds itself stopped.
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            if (failed) ++after;
            // Ends the way a cancelled transfer does, so loadShelves has two errors to choose from
            // and must pass on the APIError.
            throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
        });
    const std::vector<Home::Floor> floors{{game("a"), {makeSet(1)}},
                                          {game("b"), {makeSet(2), makeSet(3), makeSet(4)}}};
    try {
        (void)Home::loadShelves(mock, floors, Market::us, {});
        // Reached only if nothing was thrown. An exception of another type, such as the sibling's
        // cancellation, is not caught below and fails the test as well.
        ADD_FAILURE() << "no failure";
    } catch (const APIError&) {
    }
    // Exactly one: 0 would mean that the second walk never ran beside the first, and more would
    // mean that it went on to sets 3 or 4 after the stop.
    EXPECT_EQ(after.load(), 1);  // the stopped walk asked for none of its later sets
}

TEST_F(HomeCacheTest, AllSixSetListsAreInFlightTogether) {
    testsupport::MockMarrowbyAPI mock;
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    EXPECT_CALL(mock, fetchSets(_, _))
        .Times(6)
        .WillRepeatedly([&](const std::string&, std::stop_token) {
            std::unique_lock lock(mutex);
            ++waiting;
            arrived.notify_all();
            // Released only once all six have arrived: a serial load would never get here.
            const bool all = arrived.wait_for(lock, 10s, [&] { return waiting == 6; });
            if (!all) throw APIError::http(500, "not together");
            return std::vector<CardSet>{makeSet(1)};
        });
    std::vector<Game> games;
    for (const char* slug : {"a", "b", "c", "d", "e", "f"}) games.push_back(game(slug));
    // Returns once all set lists are in, so the six calls have to run on other threads while this
    // one waits.
    const auto floors = Home::loadFloors(mock, games, *clock, {});
    EXPECT_EQ(floors.size(), 6u);
}

TEST_F(HomeCacheTest, AStoppedLoadStoresNothing) {
    service.on("GET", "/v1/games/mtg/sets",
               FakeResponse{200, {}, setsBody({1}), std::chrono::milliseconds(30'000)});
    std::stop_source stop;
    auto future = cache.floors(runner, api, {game("mtg")}, stop);
    // The stop must come after the request has arrived. Stopped earlier, the load might never
    // reach the service, and the count of 2 at the end would not hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requests().empty(); }, 10'000));
    // Copies of a stop source share one state, so this reaches the load that was started with it.
    // The answer is 30 seconds away, so the load can only end early through the stop.
    stop.request_stop();
    ASSERT_TRUE(test::waitFor(future));
    EXPECT_FALSE(future.result().ok());
    service.on("GET", "/v1/games/mtg/sets", FakeResponse{200, {}, setsBody({1})});
    ASSERT_TRUE(await(cache.floors(runner, api, {game("mtg")})).ok());
    // The second request shows that the stopped load left no entry behind, not even an empty one
    // that would look fresh.
    EXPECT_EQ(service.requests().size(), 2u);
}

// Runs the loaders directly on the demo data, with no cache or service, from games to floors to
// shelves to lines. Each step feeds the next, so a demo set without enough priced cards or a game
// without sets would show up here.
TEST(HomeDemoCatalogue, EveryGameIsALineOfStationsWithAShelf) {
    const auto clock = std::make_shared<testsupport::ManualClock>();
    DemoCatalogue api("https://demo.invalid/", clock);
    const std::vector<Game> games = api.fetchGames({});
    const auto floors = Home::loadFloors(api, games, *clock, {});
    const auto shelves = Home::loadShelves(api, floors, Market::us, {});
    const auto lines = Home::lines(floors, shelves);
    ASSERT_EQ(lines.size(), games.size());
    // Without this the loop below could pass on too few shelves, since a game whose sets don't
    // qualify simply gives none.
    EXPECT_EQ(shelves.size(), games.size());
    for (const Home::Shelf& shelf : shelves) EXPECT_TRUE(shelf.priced) << shelf.game;
    std::size_t arriving = 0;
    for (const Home::Line& line : lines) {
        EXPECT_GE(line.stops.size(), 3u) << line.slug;
        // Counted over all the lines, as the total matters and not the line on which the unpriced
        // set appears.
        for (const Home::Stop& stop : line.stops) arriving += stop.arriving ? 1 : 0;
    }
    // One newest set has no prices yet; the two Ember Tides meet at an interchange.
    EXPECT_EQ(arriving, 1u);
    // The interchange check below takes a line by its index, so this first makes sure which game
    // stands at 0.
    EXPECT_EQ(lines[0].slug, "pokemon-jp");
    EXPECT_TRUE(Home::isInterchange(lines, 0));
}

}  // namespace
}  // namespace marrowby
