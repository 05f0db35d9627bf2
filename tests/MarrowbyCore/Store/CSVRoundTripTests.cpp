// Export then import of generated holdings gives back every field the file carries.
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Store/CollectionCSV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace marrowby;

namespace {

const Date kNow = toDate(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15});

// Texts made of fragments that stress the format: delimiters, formula starts, blanks inside,
// non-ASCII letters, combining marks and emoji.
constexpr std::array<std::string_view, 27> kFragments{
    "a",    "Zq",     "Holo",    ",",       "\"",
    "\"\"", "\r\n",   "\n",      "\r",      "=",
    "+",    "-",      "@",       "'",       " ",
    "\t",   "é",      "e\u0301", "日本語",  "\U0001F0CF",
    "Ø",    "\u00A0", "\u0301",  "x\u20DD", "\U0001F1E9\U0001F1EA",
    "1.5",  ";"};

bool isBlankFragment(std::string_view fragment) {
    return fragment == " " || fragment == "\t" || fragment == "\u00A0";
}

bool isFormulaFragment(std::string_view fragment) {
    return fragment == "=" || fragment == "+" || fragment == "-" || fragment == "@";
}

class HoldingGenerator {
public:
    explicit HoldingGenerator(std::uint64_t seed) : m_random(seed) {}

    // A text the file promises to carry: not empty, no blanks at either end (cells are
    // trimmed), no TAB or CR first, and no apostrophe before a formula start (the import
    // takes such an apostrophe for the export's own). At most four characters a fragment.
    std::string text(int maxFragments) {
        for (;;) {
            const int count = uniform(1, maxFragments);
            std::vector<std::string_view> fragments;
            for (int i = 0; i < count; ++i) {
                fragments.push_back(kFragments[static_cast<std::size_t>(
                    uniform(0, static_cast<int>(kFragments.size()) - 1))]);
            }
            const std::string_view first = fragments.front();
            if (isBlankFragment(first) || isBlankFragment(fragments.back()) ||
                first.starts_with('\r')) {
                continue;
            }
            if (first == "'" && fragments.size() > 1 && isFormulaFragment(fragments[1])) continue;
            std::string joined;
            for (std::string_view fragment : fragments) joined += fragment;
            return joined;
        }
    }

    int uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    std::int64_t uniform64(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(m_random);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    template <class E>
    E anyOf() {
        const auto cases = allCases<E>();
        return cases[static_cast<std::size_t>(uniform(0, static_cast<int>(cases.size()) - 1))];
    }

    CollectionItem holding(int index, const std::vector<Portfolio>& binders) {
        constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
        constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
        const bool graded = chance(0.5);
        std::optional<double> grade;
        if (graded) {
            switch (uniform(0, 2)) {
                case 0:
                    grade = uniform(1, 10);
                    break;
                case 1:
                    grade = uniform(2, 19) / 2.0;
                    break;
                default:
                    grade = std::uniform_real_distribution<double>(1, 10)(m_random);
            }
        }
        std::optional<std::int64_t> costMinor;
        std::optional<std::string> costCurrency;
        if (chance(0.7)) {
            const auto& codes = CostCurrencies::all();
            costCurrency = chance(0.1) ? "KRW"
                                       : codes[static_cast<std::size_t>(
                                             uniform(0, static_cast<int>(codes.size()) - 1))];
            const std::int64_t units = minorDigits(*costCurrency) == 0 ? 1 : 100;
            costMinor = uniform64(0, 1'000'000'000 * units);
        }
        std::optional<std::string> portfolioId;
        if (chance(0.6)) {
            portfolioId = chance(0.1) ? "no-such-binder"
                                      : binders[static_cast<std::size_t>(uniform(
                                                    0, static_cast<int>(binders.size()) - 1))]
                                            .id;
        }
        std::optional<std::string> acquiredOn;
        if (chance(0.5)) {
            acquiredOn = dayString(Date{std::chrono::sys_days{std::chrono::year{1990} / 1 / 1} +
                                        std::chrono::days{uniform(0, 15000)}});
        }
        return CollectionItem("item-" + std::to_string(index),
                              chance(0.1) ? (chance(0.5) ? kMin : kMax) : uniform64(kMin, kMax),
                              chance(0.1) ? kMax : uniform64(1, 1'000'000), uniform(1, 100000),
                              chance(0.8) ? std::optional(anyOf<Condition>()) : std::nullopt,
                              graded ? std::optional(anyOf<Grader>()) : std::nullopt, grade,
                              chance(0.5) ? text(3) : std::string(),
                              chance(0.5) ? std::optional(text(6)) : std::nullopt, portfolioId,
                              costMinor, costCurrency, acquiredOn,
                              chance(0.7) ? std::optional(text(200)) : std::nullopt, chance(0.5),
                              chance(0.5) ? text(8) : std::string(), kNow - std::chrono::hours(1),
                              false);
    }

private:
    std::mt19937_64 m_random;
};

}  // namespace

TEST(CSVRoundTrip, GeneratedHoldingsComeBack) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 20261215u}) {
        SCOPED_TRACE(seed);
        HoldingGenerator generate(seed);

        std::vector<Portfolio> binders;
        for (int i = 0; i < 12; ++i) {
            // Binder names stay within 80 characters: at most 20 fragments of at most 4.
            binders.push_back({"binder-" + std::to_string(i), generate.text(20), i, kNow, false});
        }
        std::vector<CollectionItem> items;
        std::unordered_map<std::int64_t, CardSummary> cards;
        std::unordered_map<std::string, Money> values;
        for (int i = 0; i < 300; ++i) {
            items.push_back(generate.holding(i, binders));
            if (generate.chance(0.7)) {
                CardSummary summary;
                summary.id = items.back().cardId;
                summary.name = generate.text(5);
                summary.setName = generate.text(5);
                summary.number = generate.text(2);
                summary.game = generate.text(2);
                cards.emplace(summary.id, std::move(summary));
            }
            if (generate.chance(0.5)) {
                values.emplace(items.back().id,
                               Money{generate.uniform64(std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max()),
                                     generate.chance(0.5) ? "USD" : "jpy"});
            }
        }

        const std::string file = CollectionCSV::exportCsv(items, cards, binders, values);
        int next = 0;
        const auto result = CollectionCSV::importHoldings(
            file, kNow, [&next] { return "new-" + std::to_string(next++); });

        ASSERT_EQ(result.skipped, std::vector<CollectionCSV::Skipped>{});
        ASSERT_EQ(result.holdings.size(), items.size());
        std::vector<std::string> binderNames;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const CollectionItem& sent = items[i];
            const CollectionItem& back = result.holdings[i];
            SCOPED_TRACE(sent.id);

            EXPECT_EQ(back.id, "new-" + std::to_string(i));
            EXPECT_EQ(back.updatedAt, kNow);
            EXPECT_FALSE(back.deleted);
            EXPECT_EQ(back.cardId, sent.cardId);
            EXPECT_EQ(back.printingId, sent.printingId);
            EXPECT_EQ(back.qty, sent.qty);
            EXPECT_EQ(back.grader, sent.grader);
            if (sent.grader) {
                EXPECT_EQ(back.condition, std::nullopt);
                ASSERT_TRUE(back.grade.has_value());
                EXPECT_NEAR(*back.grade, *sent.grade, 0.05 + 1e-9);
                EXPECT_EQ(back.cert, sent.cert);
            } else {
                EXPECT_EQ(back.condition, sent.condition.value_or(Condition::nm));
                EXPECT_EQ(back.grade, std::nullopt);
                EXPECT_EQ(back.cert, std::nullopt);
            }
            EXPECT_EQ(back.qualifier, "");
            EXPECT_EQ(back.costMinor, sent.costMinor);
            EXPECT_EQ(back.costCurrency, sent.costCurrency);
            EXPECT_EQ(back.acquiredOn, sent.acquiredOn);
            EXPECT_EQ(back.forTrade, sent.forTrade);
            EXPECT_EQ(back.notes, sent.notes);
            EXPECT_EQ(back.printingLabel, sent.printingLabel);

            const auto binder = std::find_if(binders.begin(), binders.end(), [&](const auto& b) {
                return sent.portfolioId && b.id == *sent.portfolioId;
            });
            if (binder == binders.end()) {
                EXPECT_EQ(back.portfolioId, std::nullopt);
            } else {
                EXPECT_EQ(back.portfolioId, "name:" + binder->name);
                if (std::find(binderNames.begin(), binderNames.end(), binder->name) ==
                    binderNames.end()) {
                    binderNames.push_back(binder->name);
                }
            }
        }
        EXPECT_EQ(result.binderNames, binderNames);
    }
}
