#include "MarrowbyUI/Games/ShelfOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marrowby {
namespace {

struct Set {
    std::string code;
    std::optional<std::string> series;
    std::optional<std::string> releaseDate;
};

struct Shelved {
    std::string code;
    std::string label;
    bool operator==(const Shelved&) const = default;
};

void PrintTo(const Shelved& s, std::ostream* os) {
    *os << s.code << " (" << s.label << ")";
}

std::vector<Shelved> shelve(std::string_view game, std::vector<Set> sets) {
    const auto result = ShelfOrder::order(
        game, std::move(sets), [](const Set& s) { return s.code; },
        [](const Set& s) { return s.series; }, [](const Set& s) { return s.releaseDate; });
    std::vector<Shelved> out;
    for (const Set& s : result.sets) out.push_back({s.code, result.group(s)});
    return out;
}

Set code(std::string c) {
    return {std::move(c), std::nullopt, std::nullopt};
}

TEST(ShelfOrderTest, OnePieceSortsByShelfThenNumberDownThenInput) {
    const auto shelved = shelve(
        "onepiece", {code("OP-05"), code("ST-10"), code("EB01"), code("OP-09"), code("PRB01")});
    const std::vector<Shelved> expected{
        {"OP-09", "Booster packs"},
        {"OP-05", "Booster packs"},
        {"EB01", "Extra and premium boosters"},
        {"PRB01", "Extra and premium boosters"},
        {"ST-10", "Starter decks"},
    };
    EXPECT_EQ(shelved, expected);
}

TEST(ShelfOrderTest, OnePieceCodesMatchAfterUpperCasingAndOthersGoLast) {
    const auto shelved =
        shelve("onepiece", {code("XY-99"), code("op-01"), code("P-1"), code("st02")});
    const std::vector<Shelved> expected{
        {"op-01", "Booster packs"},
        {"st02", "Starter decks"},
        {"XY-99", "Other"},
        {"P-1", "Other"},
    };
    EXPECT_EQ(shelved, expected);
}

TEST(ShelfOrderTest, SetNumberReadsTheFirstDigitRun) {
    struct Case {
        const char* code;
        std::int64_t number;
    };
    const Case cases[] = {
        {"OP-05", 5},
        {"OP12-3", 12},
        {"PROMO", 0},
        {"", 0},
        {"OP-9223372036854775807", 9223372036854775807},
        {"OP-99999999999999999999", 0},  // does not fit: reads as 0
    };
    for (const Case& c : cases) EXPECT_EQ(ShelfOrder::setNumber(c.code), c.number) << c.code;
}

TEST(ShelfOrderTest, OneDatedSetKeepsTheInputOrder) {
    const auto shelved = shelve("onepiece", {{"ST-01", std::nullopt, std::nullopt},
                                             {"OP-01", std::nullopt, "2022-07-22"},
                                             {"EB-01", "Extra", std::nullopt}});
    const std::vector<Shelved> expected{{"ST-01", "Other"}, {"OP-01", "2022"}, {"EB-01", "Extra"}};
    EXPECT_EQ(shelved, expected);
}

TEST(ShelfOrderTest, OtherGamesKeepOrderAndLabelBySeriesYearOrOther) {
    const auto shelved = shelve("pokemon", {{"SV1", "Scarlet & Violet", "2023-03-31"},
                                            {"PR", std::nullopt, std::nullopt},
                                            {"SV5", std::nullopt, "2024-03-08"},
                                            {"X", "", "2020-01-01"},
                                            {"Y", std::nullopt, ""}});
    const std::vector<Shelved> expected{{"SV1", "Scarlet & Violet"},
                                        {"PR", "Other"},
                                        {"SV5", "2024"},
                                        {"X", ""},  // an empty series is a label
                                        {"Y", ""}};
    EXPECT_EQ(shelved, expected);
}

TEST(ShelfOrderTest, TheGameMatchesCaseSensitively) {
    const auto shelved = shelve("OnePiece", {code("ST-01"), code("OP-01")});
    const std::vector<Shelved> expected{{"ST-01", "Other"}, {"OP-01", "Other"}};
    EXPECT_EQ(shelved, expected);
}

}  // namespace
}  // namespace marrowby
