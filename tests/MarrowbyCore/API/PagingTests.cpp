// A set's pages fetched together and cards fetched by id in chunks.
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MockMarrowbyAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

using namespace marrowby;
using namespace marrowby::testsupport;
using ::testing::_;
using ::testing::Invoke;

namespace {

CardSummary card(std::int64_t id) {
    CardSummary c;
    c.id = id;
    c.name = "Card " + std::to_string(id);
    return c;
}

CardList page(std::int64_t total, std::vector<std::int64_t> ids, std::int64_t perPage = 200) {
    CardList list{{total, 1, perPage}, {}};
    for (auto id : ids) list.items.push_back(card(id));
    return list;
}

std::vector<std::int64_t> idsOf(const CardList& list) {
    std::vector<std::int64_t> ids;
    for (const auto& c : list.items) ids.push_back(c.id);
    return ids;
}

class AllSetCards : public ::testing::Test {
protected:
    MockMarrowbyAPI api;
    std::mutex mutex;
    std::vector<std::int64_t> requestedPages;

    // Page p holds the ids given for it; every request is recorded.
    void serve(std::int64_t total, std::map<std::int64_t, std::vector<std::int64_t>> pages,
               std::int64_t perPage = 200) {
        EXPECT_CALL(api, fetchSetCards(9, _, "number", Market::eu, _, 200, _))
            .WillRepeatedly(Invoke([=, this](auto, auto&, auto&, auto, std::int64_t p, auto, auto) {
                {
                    std::lock_guard lock(mutex);
                    requestedPages.push_back(p);
                }
                auto list = page(total, pages.count(p) ? pages.at(p) : std::vector<std::int64_t>{},
                                 perPage);
                list.page.page = p;
                return list;
            }));
    }

    CardList fetch(std::int64_t maxPages) {
        return api.fetchAllSetCards(9, {"R"}, "number", Market::eu, maxPages, {});
    }
};

TEST_F(AllSetCards, PageCountFollowsTheTotalAndTheLimit) {
    const std::tuple<std::int64_t, std::int64_t, std::size_t> cases[] = {
        {0, 15, 1},       {1, 15, 1},     {200, 15, 1},   {201, 15, 2},    {401, 15, 3},
        {100000, 15, 15}, {100000, 1, 1}, {100000, 0, 1}, {100000, -3, 1},
    };
    for (const auto& [total, maxPages, requests] : cases) {
        requestedPages.clear();
        serve(total, {{1, {1, 2}}});
        const auto result = fetch(maxPages);
        EXPECT_EQ(requestedPages.size(), requests) << total << " " << maxPages;
        EXPECT_EQ(result.page.total, total);
        ::testing::Mock::VerifyAndClearExpectations(&api);
    }
}

TEST_F(AllSetCards, ASinglePageIsReturnedUnchanged) {
    serve(3, {{1, {5, 5, 6}}}, 40);  // repeats within page 1 stay; perPage as reported
    const auto result = fetch(15);
    EXPECT_EQ(idsOf(result), (std::vector<std::int64_t>{5, 5, 6}));
    EXPECT_EQ(result.page.perPage, 40);
}

TEST_F(AllSetCards, CountsPagesWithTheRequestedSize) {
    serve(250, {{1, {1}}, {2, {2}}}, 1000);
    fetch(15);
    EXPECT_EQ(requestedPages.size(), 2u);
}

TEST_F(AllSetCards, MergesInPageOrderWithoutRepeats) {
    serve(600, {{1, {1, 1, 2}}, {2, {3, 2, 4, 4}}, {3, {4, 5, 1}}});
    const auto result = fetch(15);
    EXPECT_EQ(idsOf(result), (std::vector<std::int64_t>{1, 1, 2, 3, 4, 5}));
    EXPECT_EQ(result.page.total, 600);
}

TEST_F(AllSetCards, PagesMayCompleteOutOfOrder) {
    std::promise<void> pageThreeDone;
    auto pageThree = pageThreeDone.get_future().share();
    EXPECT_CALL(api, fetchSetCards(9, _, _, _, _, 200, _))
        .WillRepeatedly(Invoke([&](auto, auto&, auto&, auto, std::int64_t p, auto, auto) {
            if (p == 2) pageThree.wait();  // page 2 answers only after page 3
            auto list = page(600, {p * 10, p * 10 + 1});
            if (p == 3) pageThreeDone.set_value();
            return list;
        }));
    EXPECT_EQ(idsOf(fetch(15)), (std::vector<std::int64_t>{10, 11, 20, 21, 30, 31}));
}

TEST_F(AllSetCards, AFailingFirstPageAsksForNothingElse) {
    EXPECT_CALL(api, fetchSetCards(_, _, _, _, 1, 200, _))
        .WillOnce(::testing::Throw(APIError::offline()));
    EXPECT_THROW(fetch(15), APIError);
}

TEST_F(AllSetCards, TheFirstFailureStopsTheOtherPages) {
    std::mutex m;
    std::vector<std::int64_t> started;
    std::atomic<int> stoppedPages = 0;
    EXPECT_CALL(api, fetchSetCards(_, _, _, _, _, 200, _))
        .WillRepeatedly(Invoke(
            [&](auto, auto&, auto&, auto, std::int64_t p, auto, std::stop_token stop) -> CardList {
                if (p == 1) return page(4000, {1});
                {
                    std::lock_guard lock(m);
                    started.push_back(p);
                }
                if (p == 4) throw APIError::http(500, "page four");
                // The other pages hang until they are stopped, then fail with a cancellation.
                std::mutex hold;
                std::condition_variable_any cv;
                std::unique_lock lock(hold);
                cv.wait(lock, stop, [] { return false; });
                ++stoppedPages;
                throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
            }));
    try {
        fetch(20);
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        EXPECT_EQ(error.text(), "page four");
    }
    // Every page begun besides page four was stopped and joined before the throw; with at most
    // eight in flight, the pages after them are never asked for.
    EXPECT_EQ(stoppedPages.load(), static_cast<int>(started.size()) - 1);
    EXPECT_LE(started.size(), 11u);
    for (const std::int64_t p : started) EXPECT_LE(p, 12) << "a page begun after the failure";
}

// A service reporting a huge total with a caller allowing as many pages: a few threads work
// through them in turn, and the cards still come in page order.
TEST_F(AllSetCards, AtMostEightPagesAreInFlight) {
    constexpr std::int64_t kPages = 60;
    std::mutex m;
    std::set<std::thread::id> threads;
    int inFlight = 0;
    int mostInFlight = 0;
    EXPECT_CALL(api, fetchSetCards(_, _, _, _, _, 200, _))
        .WillRepeatedly(Invoke([&](auto, auto&, auto&, auto, std::int64_t p, auto, auto) {
            CardList list = page(200 * kPages * 1000, {p});
            if (p == 1) return list;
            {
                std::lock_guard lock(m);
                threads.insert(std::this_thread::get_id());
                mostInFlight = std::max(mostInFlight, ++inFlight);
            }
            std::this_thread::yield();
            std::lock_guard lock(m);
            --inFlight;
            return list;
        }));
    const CardList result = fetch(kPages);
    std::vector<std::int64_t> expected(kPages);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(idsOf(result), expected);
    EXPECT_LE(mostInFlight, 8);
    // Threads that have not been joined keep their ids, so this counts every thread started.
    EXPECT_LE(threads.size(), 8u);
}

TEST_F(AllSetCards, TheCallersStopReachesEveryPage) {
    std::stop_source caller;
    std::atomic<int> started = 0;
    EXPECT_CALL(api, fetchSetCards(_, _, _, _, _, 200, _))
        .WillRepeatedly(Invoke(
            [&](auto, auto&, auto&, auto, std::int64_t p, auto, std::stop_token stop) -> CardList {
                if (p == 1) return page(1000, {1});
                if (++started == 4) caller.request_stop();
                std::mutex m;
                std::condition_variable_any cv;
                std::unique_lock lock(m);
                cv.wait(lock, stop, [] { return false; });
                throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
            }));
    EXPECT_THROW(api.fetchAllSetCards(9, {}, "", Market::us, 5, caller.get_token()),
                 TransportError);
}

TEST(CardsChunked, DropsRepeatsAndAsksInChunksOf200) {
    MockMarrowbyAPI api;
    std::vector<std::vector<std::int64_t>> asked;
    EXPECT_CALL(api, fetchCards(_, Market::jp, _))
        .WillRepeatedly(Invoke([&](const std::vector<std::int64_t>& ids, auto, auto) {
            asked.push_back(ids);
            std::vector<CardWithPrintings> cards;
            for (auto id : ids) {
                if (id % 2 == 0) continue;  // unknown to the service
                CardWithPrintings c;
                c.id = id;
                cards.push_back(c);
            }
            return cards;
        }));

    EXPECT_TRUE(api.fetchCardsChunked({}, Market::jp, {}).empty());
    EXPECT_TRUE(asked.empty());

    const auto few = api.fetchCardsChunked({7, 3, 7, 5, 3}, Market::jp, {});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::int64_t>{7, 3, 5}));
    EXPECT_EQ(few.size(), 3u);

    asked.clear();
    std::vector<std::int64_t> many;
    for (std::int64_t i = 1; i <= 401; ++i) many.push_back(i);
    many.push_back(1);
    const auto result = api.fetchCardsChunked(many, Market::jp, {});
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].size(), 200u);
    EXPECT_EQ(asked[1].size(), 200u);
    EXPECT_EQ(asked[2], std::vector<std::int64_t>{401});
    EXPECT_EQ(result.size(), 201u);
    EXPECT_EQ(result.front().id, 1);
    EXPECT_EQ(result.back().id, 401);

    asked.clear();
    many.resize(200);
    api.fetchCardsChunked(many, Market::jp, {});
    EXPECT_EQ(asked.size(), 1u);
}

TEST(CardsChunked, AFailingChunkDiscardsEverything) {
    MockMarrowbyAPI api;
    int calls = 0;
    EXPECT_CALL(api, fetchCards(_, _, _))
        .WillRepeatedly(Invoke([&](auto&, auto, auto) -> std::vector<CardWithPrintings> {
            if (++calls == 2) throw APIError::offline();
            return {CardWithPrintings{}};
        }));
    std::vector<std::int64_t> ids(450);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int64_t>(i);
    EXPECT_THROW(api.fetchCardsChunked(ids, Market::us, {}), APIError);
    EXPECT_EQ(calls, 2);
}

TEST(SetCardsPage, AsksFor120) {
    MockMarrowbyAPI api;
    EXPECT_CALL(api, fetchSetCards(3, _, "rarity", Market::us, 4, 120, _))
        .WillOnce(::testing::Return(page(500, {1, 2})));
    EXPECT_EQ(idsOf(api.fetchSetCards(3, {}, "rarity", Market::us, 4, {})),
              (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
