// Export cells, amount and grade texts, and the import's checks and reasons.
#include "MarrowbyCore/Store/CollectionCSV.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <vector>

using namespace marrowby;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kHeaderLine =
    "card_id,printing_id,name,set,number,game,printing,qty,condition,grader,grade,cert,paid,"
    "paid_currency,acquired_on,binder,for_trade,notes,value,value_currency\r\n";

const Date kNow = toDate(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 9h);

CollectionItem holding(std::string id, std::int64_t cardId) {
    CollectionItem item;
    item.id = std::move(id);
    item.cardId = cardId;
    item.printingId = cardId * 10;
    item.updatedAt = kNow;
    return item;
}

CardSummary card(std::int64_t id, std::string name, std::string setName, std::string number) {
    CardSummary summary;
    summary.id = id;
    summary.name = std::move(name);
    summary.setName = std::move(setName);
    summary.number = std::move(number);
    summary.game = "pokemon";
    return summary;
}

Portfolio binder(std::string id, std::string name) {
    Portfolio portfolio;
    portfolio.id = std::move(id);
    portfolio.name = std::move(name);
    return portfolio;
}

// Ids "id-1", "id-2", ... in call order.
struct CountingIds {
    int next = 0;
    std::string operator()() { return "id-" + std::to_string(++next); }
};

CollectionCSV::ImportResult importText(std::string_view text) {
    return CollectionCSV::importHoldings(text, kNow, CountingIds{});
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

}  // namespace

// --- Export ---------------------------------------------------------------------------------

TEST(CSVExport, NoHoldingsIsTheHeaderLineAlone) {
    EXPECT_EQ(CollectionCSV::exportCsv({}, {}, {}, {}), kHeaderLine);
}

TEST(CSVExport, CellsOfEachKindOfHolding) {
    CollectionItem ungraded = holding("a", 1);
    ungraded.qty = 3;
    ungraded.condition = Condition::lp;
    ungraded.costMinor = 123450;
    ungraded.costCurrency = "USD";
    ungraded.acquiredOn = "2024-02-29";
    ungraded.portfolioId = "b2";
    ungraded.forTrade = true;
    ungraded.notes = "mint, \"almost\"";
    ungraded.printingLabel = "Holo";

    CollectionItem graded = holding("b", 2);
    graded.grader = Grader::bgs;
    graded.grade = 9.5;
    graded.qualifier = "OC";
    graded.cert = "0042";
    graded.condition = Condition::hp;  // a decoded record may keep both; graded wins
    graded.costMinor = 1500;
    graded.costCurrency = "jpy";
    graded.portfolioId = "missing";

    CollectionItem bare = holding("c", 3);  // no summary, no condition, cost without currency
    bare.costMinor = 999;

    const std::unordered_map<std::int64_t, CardSummary> cards{
        {1, card(1, "Charizard", "Base Set", "4/102")},
        {2, card(2, "Pikachu", "Jungle, 1st", "60")},
    };
    const std::vector<Portfolio> binders{binder("b1", "Other"), binder("b2", "Red"),
                                         binder("b2", "Shadowed")};
    const std::unordered_map<std::string, Money> values{{"a", {-150, "USD"}}, {"b", {7, "krw"}}};

    EXPECT_EQ(CollectionCSV::exportCsv({ungraded, graded, bare}, cards, binders, values),
              std::string(kHeaderLine) +
                  "1,10,Charizard,Base Set,4/102,pokemon,Holo,3,LP,,,,1234.50,USD,2024-02-29,Red,"
                  "yes,\"mint, \"\"almost\"\"\",\"'-1.50\",USD\r\n"
                  "2,20,Pikachu,\"Jungle, 1st\",60,pokemon,,1,,BGS,9.5,0042,1500,jpy,,,,,7,krw\r\n"
                  "3,30,,,,,,1,NM,,,,,,,,,,,\r\n");
}

TEST(CSVExport, EscapesCells) {
    struct Case {
        std::string cell;
        std::string written;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\rb", "\"a\rb\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"=SUM(A1)", "\"'=SUM(A1)\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@cmd", "\"'@cmd\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"\r\nx", "\"'\r\nx\""},
        {"=\"q\"", "\"'=\"\"q\"\"\""},
        {"\nx", "\"\nx\""},  // a line break but no formula start
        {" =1", " =1"},
        {"'=1", "'=1"},
        {"éclair", "éclair"},
        // Delimiters count as code points: a combining mark does not hide them.
        {"\"\u0301", "\"\"\"\u0301\""},
        {"a,\u0301b", "\"a,\u0301b\""},
        {"=\u0301", "\"'=\u0301\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionCSV::escape(c.cell), c.written) << c.cell;
    }
}

TEST(CSVExport, AmountText) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t minor;
        std::string currency;
        std::string text;
    };
    const std::vector<Case> cases{
        {123450, "USD", "1234.50"},
        {5, "EUR", "0.05"},
        {-150, "USD", "-1.50"},
        {-5, "USD", "-0.05"},
        {0, "GBP", "0.00"},
        {1500, "JPY", "1500"},
        {-7, "krw", "-7"},
        {1000, "Jpy", "1000"},
        {1000, "", "10.00"},
        {kMax, "USD", "92233720368547758.07"},
        {kMin, "USD", "-92233720368547758.08"},
        {kMax, "JPY", "9223372036854775807"},
        {kMin, "KRW", "-9223372036854775808"},
        {kMin + 1, "EUR", "-92233720368547758.07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionCSV::amountText(c.minor, c.currency), c.text) << c.minor;
    }
}

TEST(CSVExport, GradeText) {
    struct Case {
        double grade;
        std::string text;
    };
    const std::vector<Case> cases{
        {10, "10"},
        {9, "9"},
        {9.5, "9.5"},
        {8.25, "8.2"},  // "%.1f" rounds the exact binary value, ties to even
        {8.35, "8.3"},  // 8.3499999...
        {9.96, "10.0"},
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000"},
        // Whole values beyond 64 bits are written in full rather than cast.
        {9223372036854775808.0, "9223372036854775808"},
        {-1e19, "-10000000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionCSV::gradeText(c.grade), c.text) << c.grade;
    }
    EXPECT_EQ(CollectionCSV::gradeText(std::numeric_limits<double>::max()).size(), 309u);
    EXPECT_FALSE(CollectionCSV::gradeText(std::nan("")).empty());
    EXPECT_FALSE(CollectionCSV::gradeText(-std::numeric_limits<double>::infinity()).empty());
}

namespace {

// A numeric locale whose decimal point is a comma, for both C++ streams and, when installed,
// the C library. Restores both on destruction.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : m_previousGlobal(std::locale()) {
        struct CommaPunct : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
            char do_thousands_sep() const override { return '.'; }
            std::string do_grouping() const override { return "\3"; }
        };
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
        if (const char* current = std::setlocale(LC_ALL, nullptr)) m_previousC = current;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_AT.UTF-8", "de_CH.UTF-8",
                                 "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
                m_cLocale = name;
                break;
            }
        }
    }
    ~CommaDecimalLocale() {
        std::locale::global(m_previousGlobal);
        std::setlocale(LC_ALL, m_previousC.c_str());
    }

    // The comma-decimal C locale in force, empty when none is installed.
    [[nodiscard]] const std::string& cLocale() const { return m_cLocale; }

private:
    std::locale m_previousGlobal;
    std::string m_previousC = "C";
    std::string m_cLocale;
};

void expectLocaleFreeNumbers() {
    EXPECT_EQ(CollectionCSV::gradeText(9.5), "9.5");
    EXPECT_EQ(CollectionCSV::gradeText(10), "10");
    EXPECT_EQ(CollectionCSV::amountText(123450, "EUR"), "1234.50");

    CollectionItem graded = holding("g", 7);
    graded.grader = Grader::psa;
    graded.grade = 9.5;
    const std::string text = CollectionCSV::exportCsv({graded}, {}, {}, {});
    EXPECT_NE(text.find(",PSA,9.5,"), std::string::npos) << text;

    const auto imported =
        importText("card_id,qty,grader,grade,paid,paid_currency\n7,2.9,PSA,9.5,\"12,5\",EUR\n");
    ASSERT_EQ(imported.holdings.size(), 1u);
    EXPECT_EQ(imported.holdings[0].qty, 2);
    EXPECT_EQ(imported.holdings[0].grade, 9.5);
    EXPECT_EQ(imported.holdings[0].costMinor, 1250);
}

}  // namespace

TEST(CSVLocale, NumbersIgnoreACommaDecimalStreamLocale) {
    const CommaDecimalLocale locale;
    expectLocaleFreeNumbers();
}

TEST(CSVLocale, NumbersIgnoreAGermanCLocale) {
    const CommaDecimalLocale locale;
    if (locale.cLocale().empty()) {
        GTEST_SKIP() << "no comma-decimal C locale is installed (see `locale -a`)";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 9.5);
    ASSERT_STREQ(probe, "9,5") << locale.cLocale();
    expectLocaleFreeNumbers();
}

// --- Amounts typed by hand ------------------------------------------------------------------

TEST(CSVAmount, ParseAmount) {
    struct Case {
        std::string text;
        std::string currency;
        std::optional<std::int64_t> minor;
    };
    const std::vector<Case> cases{
        {"$1,234.50", "USD", 123450},
        {"12,5", "EUR", 1250},
        {"1.234,56", "EUR", 123456},
        {"1,000", "JPY", 1000},
        {"12.5", "JPY", 12},
        {"13.5", "jpy", 14},
        {"12.5", "KRW", 12},
        {"12.50", "krw", 12},
        {"1.005", "USD", 100500},  // three digits after the point: thousands
        {"0.005", "USD", 500},
        {"1 234,56 €", "EUR", 123456},
        {".5", "USD", 50},
        {"5.", "USD", 500},
        {"0", "USD", 0},
        {"0,05", "EUR", 5},
        {"1000000000", "USD", 100000000000},
        {"1,000,000,000.00", "USD", 100000000000},
        {"1000000000.01", "USD", std::nullopt},
        {"1000000001", "JPY", std::nullopt},
        {"99999999999999999999999", "USD", std::nullopt},
        {"-5", "USD", std::nullopt},
        {"5-", "USD", std::nullopt},
        {"−5", "USD", 500},  // U+2212 is not an ASCII minus and is dropped
        {"", "USD", std::nullopt},
        {"abc", "USD", std::nullopt},
        {".", "USD", std::nullopt},
        {",,", "USD", std::nullopt},
        {"١٢", "USD", std::nullopt},  // non-ASCII digits are dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionCSV::parseAmount(c.text, c.currency), c.minor)
            << c.text << " " << c.currency;
    }
}

// --- Import ---------------------------------------------------------------------------------

TEST(CSVImport, NothingToRead) {
    for (const std::string text : {"", "\r\n", "\n\n\r", ",,,\r\n,\n", "\xEF\xBB\xBF", "\"\""}) {
        EXPECT_EQ(importText(text), CollectionCSV::ImportResult{}) << text;
    }
    EXPECT_EQ(importText("card_id,qty\r\n\r\n"), CollectionCSV::ImportResult{});
}

TEST(CSVImport, HeaderWithoutCardIdIsOneSkippedRecord) {
    const CollectionCSV::ImportResult expected{
        {}, {}, {{1, "No card_id column: export from Tesmira to get the right columns."}}};
    EXPECT_EQ(importText("card id,qty\n1,2\n3,4\n"), expected);
    EXPECT_EQ(importText("cardid\n1\n"), expected);
    EXPECT_EQ(importText("\xEF\xBB\xBF\xEF\xBB\xBF"
                         "card_id\n1\n"),
              expected);  // one BOM only
}

// A header wider than the reader takes is refused as a whole, before its cells are kept; a header
// at the limit is read.
TEST(CSVImport, AHeaderOfTooManyColumnsIsOneSkippedRecord) {
    const CollectionCSV::ImportResult refused{
        {}, {}, {{1, "More than 256 columns: export from Tesmira to get the right columns."}}};
    const auto header = [](std::size_t commas) { return "card_id" + std::string(commas, ','); };
    EXPECT_EQ(importText(header(256) + "\n1\n"), refused);
    EXPECT_EQ(importText(",," + header(300) + "\n1\n"), refused);
    EXPECT_EQ(importText(header(4'000'000)), refused);
    // Commas inside quotes are text, not columns.
    EXPECT_EQ(importText("card_id,\"" + std::string(1000, ',') + "\"\n1\n").holdings.size(), 1u);
    const auto atTheLimit = importText(header(255) + "\n7\n");
    ASSERT_EQ(atTheLimit.holdings.size(), 1u);
    EXPECT_EQ(atTheLimit.holdings[0].cardId, 7);
}

TEST(CSVImport, RecordsOfTooManyCellsAreSkippedWithAReason) {
    const std::string lines[] = {
        "card_id,qty",
        "1," + std::string(255, ','),       // 2: 257 cells
        "2" + std::string(254, ',') + "x",  // 3: 255 cells
        std::string(5000, ','),             // blank: not counted
        "3" + std::string(5000, ','),       // 4
        "4,2",                              // 5
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const auto result = importText(text);
    EXPECT_EQ(result.skipped, (std::vector<CollectionCSV::Skipped>{{2, "more than 256 cells"},
                                                                   {4, "more than 256 cells"}}));
    ASSERT_EQ(result.holdings.size(), 2u);
    EXPECT_EQ(result.holdings[0].cardId, 2);
    EXPECT_EQ(result.holdings[1].cardId, 4);
    EXPECT_EQ(result.holdings[1].qty, 2);
}

TEST(CSVImport, HeaderNamesAreTrimmedAndLowerCased) {
    for (const std::string header : {" Card_ID ", "\tCARD_ID\u00A0",
                                     "\xEF\xBB\xBF"
                                     "card_id",
                                     "\u3000card_id"}) {
        const auto result = importText(header + ",Qty\r\n5,2\r\n");
        ASSERT_EQ(result.holdings.size(), 1u) << header;
        EXPECT_EQ(result.holdings[0].cardId, 5);
        EXPECT_EQ(result.holdings[0].qty, 2);
    }
}

TEST(CSVImport, RefusedRecordsAndTheirReasons) {
    const std::string header =
        "card_id,qty,grader,grade,condition,paid,paid_currency,acquired_on,binder\r\n";
    struct Case {
        std::string record;
        std::string why;
    };
    const std::vector<Case> cases{
        {",1", "no card_id"},
        {"abc", "no card_id"},
        {"5.0", "no card_id"},
        {"0", "no card_id"},
        {"-3", "no card_id"},
        {"+-3", "no card_id"},
        {"1 2", "no card_id"},
        {"9223372036854775808", "no card_id"},  // one beyond 64 bits
        {",0,XYZ", "no card_id"},               // the first failing test wins
        {"1,0", "qty must be a whole number from 1"},
        {"1,0.99", "qty must be a whole number from 1"},
        {"1,-1", "qty must be a whole number from 1"},
        {"1,100001", "qty must be a whole number from 1"},
        {"1,1e300", "qty must be a whole number from 1"},
        {"1,1e400", "qty must be a whole number from 1"},
        {"1,inf", "qty must be a whole number from 1"},
        {"1,-inf", "qty must be a whole number from 1"},
        {"1,nan", "qty must be a whole number from 1"},
        {"1,two", "qty must be a whole number from 1"},
        {"1,0x10", "qty must be a whole number from 1"},
        {"1,0,XYZ", "qty must be a whole number from 1"},
        {"1,1,XYZ", "unknown grader XYZ"},
        {"1,1,xyz,9", "unknown grader XYZ"},
        {"1,1,Straße", "unknown grader STRASSE"},
        {"1,1,PSA", "a graded card needs a grade from 1 to 10"},
        {"1,1,PSA,11", "a graded card needs a grade from 1 to 10"},
        {"1,1,PSA,0.99", "a graded card needs a grade from 1 to 10"},
        {"1,1,PSA,nan", "a graded card needs a grade from 1 to 10"},
        {"1,1,PSA,ten", "a graded card needs a grade from 1 to 10"},
        {"1,1,,,Mint", "unknown condition MINT"},
        {"1,1,,,N M", "unknown condition N M"},
        {"1,1,,, nm\t,x", "paid needs an amount and a 3-letter currency"},  // " nm\t" is NM
        {"1,1,,,,12.50", "paid needs an amount and a 3-letter currency"},
        {"1,1,,,,12.50,EU", "paid needs an amount and a 3-letter currency"},
        {"1,1,,,,12.50,EURO", "paid needs an amount and a 3-letter currency"},
        {"1,1,,,,12.50,€UR", "paid needs an amount and a 3-letter currency"},
        {"1,1,,,,-5,EUR", "paid needs an amount and a 3-letter currency"},
        {"1,1,,,,free,EUR", "paid needs an amount and a 3-letter currency"},
        {"1,1,,,,2000000000,EUR", "paid needs an amount and a 3-letter currency"},
        {"1,1,,,,,,01/02/2024", "acquired_on must be YYYY-MM-DD"},
        {"1,1,,,,,,2023-02-29", "acquired_on must be YYYY-MM-DD"},
        {"1,1,,,,,,2024-2-9", "acquired_on must be YYYY-MM-DD"},
        {"1,1,,,,,,2024-02-29T00:00:00Z", "acquired_on must be YYYY-MM-DD"},
    };
    for (const Case& c : cases) {
        const auto result = importText(header + c.record + "\r\n");
        const CollectionCSV::ImportResult expected{{}, {}, {{2, c.why}}};
        EXPECT_EQ(result, expected) << c.record;
    }
}

// A reason quotes its cell, cut to 60 user-perceived characters with "…" after them: a skipped
// line stays short however large the cell.
TEST(CSVImport, ReasonsQuoteAtMost60CharactersOfTheCell) {
    const std::string accent = "e\u0301";
    const std::string accentUpper = "E\u0301";
    struct Case {
        const char* name;
        std::string record;
        std::string why;
    };
    const Case cases[] = {
        {"grader of 60", "1,1," + std::string(60, 'x'), "unknown grader " + std::string(60, 'X')},
        {"grader of 61", "1,1," + std::string(61, 'x'),
         "unknown grader " + std::string(60, 'X') + "\u2026"},
        {"grader of 15 MB", "1,1," + std::string(15'000'000, 'x'),
         "unknown grader " + std::string(60, 'X') + "\u2026"},
        {"condition of 15 MB", "1,1,,," + std::string(15'000'000, 'q'),
         "unknown condition " + std::string(60, 'Q') + "\u2026"},
        {"combining marks count once", "1,1,,," + repeat(accent, 61),
         "unknown condition " + repeat(accentUpper, 60) + "\u2026"},
        {"quoted line breaks", "1,1,,,\"" + repeat("a\r\n", 40) + "\"",
         "unknown condition " + repeat("A\r\n", 30) + "\u2026"},
    };
    for (const Case& c : cases) {
        const auto result =
            importText("card_id,qty,grader,grade,condition\r\n" + c.record + "\r\n");
        ASSERT_EQ(result.skipped.size(), 1u) << c.name;
        EXPECT_EQ(result.skipped[0].why, c.why) << c.name;
    }
}

TEST(CSVImport, ConditionReasonShowsTheUpperCasedCell) {
    // Blanks inside the cell stay; the reason keeps a blank before the cell.
    const auto result = importText("card_id,condition\n1,near mint\n");
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].why, "unknown condition NEAR MINT");
}

TEST(CSVImport, AcceptedRecordsBecomeHoldings) {
    const std::string header =
        "card_id,printing_id,qty,grader,grade,condition,paid,paid_currency,acquired_on,"
        "for_trade,cert,printing,notes\r\n";
    struct Case {
        std::string record;
        std::function<void(const CollectionItem&)> check;
    };
    const std::vector<Case> cases{
        {"7",
         [](const CollectionItem& h) {
             EXPECT_EQ(h.cardId, 7);
             EXPECT_EQ(h.printingId, 0);
             EXPECT_EQ(h.qty, 1);
             EXPECT_EQ(h.condition, Condition::nm);
             EXPECT_FALSE(h.grader || h.grade || h.cert || h.portfolioId || h.costMinor ||
                          h.costCurrency || h.acquiredOn || h.notes);
             EXPECT_EQ(h.qualifier, "");
             EXPECT_EQ(h.printingLabel, "");
             EXPECT_FALSE(h.forTrade || h.deleted);
             EXPECT_EQ(h.updatedAt, kNow);
         }},
        {"+7,+8",
         [](const CollectionItem& h) {
             EXPECT_EQ(h.cardId, 7);
             EXPECT_EQ(h.printingId, 8);
         }},
        {"1,-8", [](const CollectionItem& h) { EXPECT_EQ(h.printingId, -8); }},
        {"1,8.5", [](const CollectionItem& h) { EXPECT_EQ(h.printingId, 0); }},
        {"1,x", [](const CollectionItem& h) { EXPECT_EQ(h.printingId, 0); }},
        {"1,99999999999999999999", [](const CollectionItem& h) { EXPECT_EQ(h.printingId, 0); }},
        {"1,,2.9", [](const CollectionItem& h) { EXPECT_EQ(h.qty, 2); }},
        {"1,,100000", [](const CollectionItem& h) { EXPECT_EQ(h.qty, 100000); }},
        {"1,,1e3", [](const CollectionItem& h) { EXPECT_EQ(h.qty, 1000); }},
        {"1,,+4", [](const CollectionItem& h) { EXPECT_EQ(h.qty, 4); }},
        {"1,,1.", [](const CollectionItem& h) { EXPECT_EQ(h.qty, 1); }},
        {"1,,,psa,9.5,Mint,,,,,\u00A012\u00A0",
         [](const CollectionItem& h) {
             EXPECT_EQ(h.grader, Grader::psa);
             EXPECT_EQ(h.grade, 9.5);
             EXPECT_EQ(h.condition, std::nullopt);  // not validated when graded
             EXPECT_EQ(h.cert, "12");
         }},
        {"1,,,Bgs,10,,,,,,",
         [](const CollectionItem& h) {
             EXPECT_EQ(h.grader, Grader::bgs);
             EXPECT_EQ(h.grade, 10);
             EXPECT_EQ(h.cert, std::nullopt);
         }},
        {"1,,,,11,lp,,,,,C-1",
         [](const CollectionItem& h) {
             EXPECT_EQ(h.condition, Condition::lp);
             EXPECT_EQ(h.grade, std::nullopt);  // ignored without a grader
             EXPECT_EQ(h.cert, std::nullopt);
         }},
        {"1,,,,,dmg", [](const CollectionItem& h) { EXPECT_EQ(h.condition, Condition::dmg); }},
        {"1,,,,,,12.50,eur",
         [](const CollectionItem& h) {
             EXPECT_EQ(h.costMinor, 1250);
             EXPECT_EQ(h.costCurrency, "EUR");
         }},
        {"1,,,,,,\"1.234,5\",jpy",
         [](const CollectionItem& h) {
             EXPECT_EQ(h.costMinor, 1234);  // 1234.5 yen, half to even
             EXPECT_EQ(h.costCurrency, "JPY");
         }},
        {"1,,,,,,,xx",
         [](const CollectionItem& h) {
             EXPECT_FALSE(h.costMinor || h.costCurrency);  // a currency alone is not validated
         }},
        {"1,,,,,,,,2024-02-29",
         [](const CollectionItem& h) { EXPECT_EQ(h.acquiredOn, "2024-02-29"); }},
        {"1,,,,,,,,,Yes", [](const CollectionItem& h) { EXPECT_TRUE(h.forTrade); }},
        {"1,,,,,,,,,TRUE", [](const CollectionItem& h) { EXPECT_TRUE(h.forTrade); }},
        {"1,,,,,,,,,1", [](const CollectionItem& h) { EXPECT_TRUE(h.forTrade); }},
        {"1,,,,,,,,,y", [](const CollectionItem& h) { EXPECT_TRUE(h.forTrade); }},
        {"1,,,,,,,,,no", [](const CollectionItem& h) { EXPECT_FALSE(h.forTrade); }},
        {"1,,,,,,,,,x", [](const CollectionItem& h) { EXPECT_FALSE(h.forTrade); }},
        {"1,,,,,,,,,yes please", [](const CollectionItem& h) { EXPECT_FALSE(h.forTrade); }},
        {"1,,,,,,,,,,,Reverse Holo",
         [](const CollectionItem& h) { EXPECT_EQ(h.printingLabel, "Reverse Holo"); }},
        {"1,,,,,,,,,,,,'=SUM(A1)", [](const CollectionItem& h) { EXPECT_EQ(h.notes, "=SUM(A1)"); }},
        {"1,,,,,,,,,,,,'@x", [](const CollectionItem& h) { EXPECT_EQ(h.notes, "@x"); }},
        {"1,,,,,,,,,,,,'abc", [](const CollectionItem& h) { EXPECT_EQ(h.notes, "'abc"); }},
        {"1,,,,,,,,,,,,\"'\t=x\"", [](const CollectionItem& h) { EXPECT_EQ(h.notes, "'\t=x"); }},
        {"1,,,,,,,,,,,,''=x", [](const CollectionItem& h) { EXPECT_EQ(h.notes, "''=x"); }},
        {"1,,,,,,,,,,,,\" two\r\nlines \"",
         [](const CollectionItem& h) { EXPECT_EQ(h.notes, "two\r\nlines"); }},
        {"1,,,,,,,,,,,,\"\r\n\"", [](const CollectionItem& h) { EXPECT_EQ(h.notes, "\r\n"); }},
        {"1,,,,,,,,,,,,\t ", [](const CollectionItem& h) { EXPECT_EQ(h.notes, std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const auto result = importText(header + c.record + "\r\n");
        ASSERT_EQ(result.skipped, std::vector<CollectionCSV::Skipped>{});
        ASSERT_EQ(result.holdings.size(), 1u);
        EXPECT_EQ(result.holdings[0].id, "id-1");
        c.check(result.holdings[0]);
    }
}

TEST(CSVImport, RecordNumbersCountKeptRecords) {
    const std::string text =
        "card_id,notes\r\n"     // 1
        "\r\n"                  // blank: not counted
        "1,\"two\r\nlines\"\n"  // 2, one record over two lines
        ",,\r"                  // empty cells: not counted
        "x,y\r\n"               // 3
        "  ,\n"                 // 4: a cell of blanks is not empty
        "\n\n"                  //
        "2\r"                   // 5
        "0";                    // 6, no line end
    const auto result = importText(text);
    EXPECT_EQ(result.skipped, (std::vector<CollectionCSV::Skipped>{
                                  {3, "no card_id"}, {4, "no card_id"}, {6, "no card_id"}}));
    ASSERT_EQ(result.holdings.size(), 2u);
    EXPECT_EQ(result.holdings[0].notes, "two\r\nlines");
    EXPECT_EQ(result.holdings[1].cardId, 2);
    EXPECT_EQ(result.holdings[1].id, "id-2");  // ids only for accepted records
}

TEST(CSVImport, ColumnsInAnyOrderShortRecordsAndExtraCells) {
    const auto result = importText(
        "notes,Extra,QTY,card_id,card_id\n"
        "hello,ignored,3,5,6\n"
        "only notes\n"
        "a,b,2,9,10,11,12\n");
    EXPECT_EQ(result.skipped, (std::vector<CollectionCSV::Skipped>{{3, "no card_id"}}));
    ASSERT_EQ(result.holdings.size(), 2u);
    EXPECT_EQ(result.holdings[0].cardId, 5);  // the first card_id column wins
    EXPECT_EQ(result.holdings[0].qty, 3);
    EXPECT_EQ(result.holdings[0].notes, "hello");
    EXPECT_EQ(result.holdings[1].cardId, 9);
}

TEST(CSVImport, BinderNames) {
    const std::string longName(85, 'b');
    const std::string cut(80, 'b');
    const auto result = importText(
        "card_id,binder,qty\n"
        "1,Red\n"
        "2,red\n"
        "3,Red\n"
        "4,Blue,0\n"  // refused: its binder is not collected
        "5,\n"
        "6," +
        longName +
        "\n"
        "7," +
        cut +
        "\n"
        "8,  Green \n");
    EXPECT_EQ(result.binderNames, (std::vector<std::string>{"Red", "red", cut, "Green"}));
    ASSERT_EQ(result.holdings.size(), 7u);
    EXPECT_EQ(result.holdings[0].portfolioId, "name:Red");
    EXPECT_EQ(result.holdings[1].portfolioId, "name:red");
    EXPECT_EQ(result.holdings[3].portfolioId, std::nullopt);
    EXPECT_EQ(result.holdings[4].portfolioId, "name:" + cut);
    EXPECT_EQ(result.holdings[5].portfolioId, "name:" + cut);
    EXPECT_EQ(result.holdings[6].portfolioId, "name:Green");
}

TEST(CSVImport, LimitsCountUserPerceivedCharacters) {
    // "é" as "e" + U+0301 and a family emoji of seven code points each count once.
    const std::string accent = "e\u0301";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    struct Case {
        std::string binder;
        std::string notes;
        std::string keptBinder;
        std::string keptNotes;
    };
    const std::vector<Case> cases{
        {repeat(accent, 80), repeat(accent, 2000), repeat(accent, 80), repeat(accent, 2000)},
        {repeat(accent, 81), repeat(accent, 2001), repeat(accent, 80), repeat(accent, 2000)},
        {repeat(family, 81), repeat(family, 2001), repeat(family, 80), repeat(family, 2000)},
        {repeat("a\u0301\u0302\u0303", 100), "x" + repeat("\u0301", 3000),
         repeat("a\u0301\u0302\u0303", 80), "x" + repeat("\u0301", 3000)},
        {"\r\n" + repeat("z", 80), repeat("\r\n", 2001), "\r\n" + repeat("z", 79),
         repeat("\r\n", 2000)},
    };
    for (const Case& c : cases) {
        const auto result =
            importText("card_id,binder,notes\n1,\"" + c.binder + "\",\"" + c.notes + "\"\n");
        ASSERT_EQ(result.holdings.size(), 1u);
        EXPECT_EQ(result.holdings[0].portfolioId, "name:" + c.keptBinder);
        EXPECT_EQ(result.holdings[0].notes, c.keptNotes);
    }
}

TEST(CSVImport, InvalidBytesAreRepaired) {
    const auto result = importText("card_id,notes,binder\n1,caf\xE9,\xFF\xFE\n");
    ASSERT_EQ(result.holdings.size(), 1u);
    EXPECT_EQ(result.holdings[0].notes, "caf\uFFFD");
    EXPECT_EQ(result.binderNames, (std::vector<std::string>{"\uFFFD\uFFFD"}));
}

// Line breaks that hold no record must not cost memory as if each were a holding.
TEST(CSVImport, FilesOfLineBreaksImportNothingAndStaySmall) {
    constexpr std::size_t kBreaks = 4'000'000;
    struct Case {
        const char* name;
        std::string text;
        std::vector<CollectionCSV::Skipped> skipped;
    };
    const Case cases[] = {
        {"blank lines", "card_id,qty\n" + std::string(kBreaks, '\n'), {}},
        {"one giant quoted cell",
         "card_id,qty\n\"" + std::string(kBreaks, '\n') + "\",1\n",
         {{2, "no card_id"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = importText(c.text);
        EXPECT_TRUE(result.holdings.empty());
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_LE(result.holdings.capacity() * sizeof(CollectionItem), std::size_t{4} << 20);
    }
}

TEST(CSVImport, DefaultsGiveRandomIdsAndTheCurrentTime) {
    const Date before = toDate(std::chrono::system_clock::now());
    const auto result = CollectionCSV::importHoldings("card_id\n1\n2\n");
    const Date after = toDate(std::chrono::system_clock::now());
    ASSERT_EQ(result.holdings.size(), 2u);
    for (const CollectionItem& h : result.holdings) {
        EXPECT_TRUE(Uuid::isValid(h.id)) << h.id;
        EXPECT_EQ(h.id, Unicode::lower(h.id));
        EXPECT_GE(h.updatedAt, before);
        EXPECT_LE(h.updatedAt, after);
    }
    EXPECT_NE(result.holdings[0].id, result.holdings[1].id);
}
