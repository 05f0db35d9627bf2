#include "MarrowbyCore/Support/LockedBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace marrowby {
namespace {

static_assert(!std::is_copy_constructible_v<LockedBox<int>>);
static_assert(!std::is_copy_assignable_v<LockedBox<int>>);
static_assert(!std::is_convertible_v<int, LockedBox<int>>);

TEST(LockedBox, ConcurrentIncrementsAreNotLost) {
    constexpr int kThreads = 8;
    constexpr int kIncrements = 10000;
    LockedBox<long> counter(0);
    // Each increment hands back the count it produced; no two may produce the same one.
    std::vector<std::vector<long>> tickets(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kIncrements; ++i) {
                    tickets[t].push_back(counter.withValue([](long& n) { return ++n; }));
                }
            });
        }
    }
    constexpr long kTotal = long{kThreads} * kIncrements;
    EXPECT_EQ(counter.value(), kTotal);

    std::vector<long> all;
    for (const auto& own : tickets) all.insert(all.end(), own.begin(), own.end());
    std::sort(all.begin(), all.end());
    std::vector<long> expected(kTotal);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(all, expected);
}

TEST(LockedBox, ValueIsASnapshot) {
    LockedBox<std::vector<std::string>> box({"a", "b"});
    const auto copy = box.value();
    box.withValue([](std::vector<std::string>& v) {
        v.clear();
        v.push_back("z");
    });
    EXPECT_EQ(copy, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(box.value(), std::vector<std::string>{"z"});
}

TEST(LockedBox, WithValueReturnsWhatTheFunctionReturns) {
    LockedBox<std::unique_ptr<int>> box(std::make_unique<int>(4));
    // Hands the old value out, leaving the new one in place.
    auto old = box.withValue([](std::unique_ptr<int>& p) { return std::exchange(p, nullptr); });
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(*old, 4);
    EXPECT_TRUE(box.withValue([](const std::unique_ptr<int>& p) { return p == nullptr; }));
}

TEST(LockedBox, ReadersNeverSeeHalfAChange) {
    using Map = std::map<std::string, int>;
    constexpr int kWriters = 4;
    constexpr int kReaders = 4;
    constexpr int kKeysPerWriter = 500;
    LockedBox<Map> box(Map{});
    std::atomic<int> writersLeft = kWriters;
    std::atomic<bool> torn = false;

    // Every key k lives alongside k' with the same value.
    const auto consistent = [](const Map& map) {
        for (const auto& [key, value] : map) {
            const bool primed = key.back() == '\'';
            const auto partner = map.find(primed ? key.substr(0, key.size() - 1) : key + "'");
            if (partner == map.end() || partner->second != value) return false;
        }
        return true;
    };

    {
        std::vector<std::jthread> threads;
        for (int w = 0; w < kWriters; ++w) {
            threads.emplace_back([&, w] {
                for (int i = 0; i < kKeysPerWriter; ++i) {
                    const std::string key = std::to_string(w) + ":" + std::to_string(i);
                    box.withValue([&](Map& map) {
                        map[key] = i;
                        map[key + "'"] = i;
                    });
                    // Remove every other pair again so the readers also see erasures.
                    if (i % 2 == 1) {
                        box.withValue([&](Map& map) {
                            map.erase(key);
                            map.erase(key + "'");
                        });
                    }
                }
                --writersLeft;
            });
        }
        for (int r = 0; r < kReaders; ++r) {
            threads.emplace_back([&, r] {
                do {
                    const bool ok =
                        (r % 2 == 0)
                            ? consistent(box.value())
                            : box.withValue([&](const Map& map) { return consistent(map); });
                    if (!ok) torn = true;
                    // Whole-map scans would otherwise crowd the writers out of the lock.
                    std::this_thread::yield();
                } while (writersLeft > 0);
            });
        }
    }

    EXPECT_FALSE(torn);
    const Map final = box.value();
    EXPECT_TRUE(consistent(final));
    EXPECT_EQ(final.size(), std::size_t{kWriters} * kKeysPerWriter);
}

}  // namespace
}  // namespace marrowby
