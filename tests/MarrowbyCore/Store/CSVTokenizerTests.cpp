// The CSV tokenizer, cell lookup and trimming, and arbitrary bytes through the import.
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace marrowby;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// "a" and 255 empty cells.
std::vector<std::string> atTheCellLimit() {
    std::vector<std::string> cells(256);
    cells[0] = "a";
    return cells;
}

}  // namespace

TEST(CSVTokenizer, Records) {
    struct Case {
        std::string name;
        std::string text;
        Rows rows;
    };
    const std::vector<Case> cases{
        {"empty", "", {}},
        {"only line ends and commas", "\r\n\n\r,,\r\n,", {}},
        {"no final line end", "a,b\r\nc", {{"a", "b"}, {"c"}}},
        {"final line end adds nothing", "a\r\n", {{"a"}}},
        {"mixed line ends", "a\r\nb\nc\rd\n\re\r\r\nf", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}}},
        {"LF CR is two line ends", "a\n\rb", {{"a"}, {"b"}}},
        {"empty cells keep places", ",a,,b,", {{"", "a", "", "b", ""}}},
        {"blank cells are not empty", " \r\n\t,", {{" "}, {"\t", ""}}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "card_id,x",
         {{"card_id", "x"}}},
        {"only the first mark",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         {{"\xEF\xBB\xBF"
           "a"}}},
        {"mark elsewhere is text",
         "a,\xEF\xBB\xBF"
         "b",
         {{"a",
           "\xEF\xBB\xBF"
           "b"}}},
        {"quoted comma", "\"a,b\",c", {{"a,b", "c"}}},
        {"doubled quotes", "\"a\"\"b\"\"\"", {{"a\"b\""}}},
        {"empty quoted cell", "\"\",x", {{"", "x"}}},
        {"only an empty quoted cell", "\"\"\r\n", {}},
        {"quoted line ends", "\"a\r\nb\nc\rd\",e\r\nf", {{"a\r\nb\nc\rd", "e"}, {"f"}}},
        {"text after a closing quote joins", "\"ab\"cd,e", {{"abcd", "e"}}},
        {"quote after text is text", "ab\"cd\",e", {{"ab\"cd\"", "e"}}},
        {"quote after blank is text", " \"a,b\"", {{" \"a", "b\""}}},
        {"reopened quote", "\"a\"\"\"b\"", {{"a\"b\""}}},
        {"unclosed quote takes the rest", "a,\"bc\r\nd,e\n", {{"a", "bc\r\nd,e\n"}}},
        {"lone quote", "\"", {}},
        {"NUL bytes are text", std::string("a\0b,c", 5), {{std::string("a\0b", 3), "c"}}},
        // Delimiters are code points: a combining mark after them does not hide them.
        {"quote then combining mark", "\"\u0301a,b\",c", {{"\u0301a,b", "c"}}},
        {"comma then combining mark", "a,\u0301b", {{"a", "\u0301b"}}},
        {"line end then combining mark", "a\n\u0301b", {{"a"}, {"\u0301b"}}},
        // At most 256 cells are kept; a wider record comes without any.
        {"256 cells", "a" + std::string(255, ','), {atTheCellLimit()}},
        {"257 cells", "a" + std::string(256, ',') + "\nb", {{}, {"b"}}},
        {"text far past the limit", std::string(100'000, ',') + "z\r\nb", {{}, {"b"}}},
        {"a wide record of empty cells is blank", std::string(300, ',') + "\"\"\nb", {{"b"}}},
        {"quoted commas are no cells",
         "\"" + std::string(300, ',') + "\"",
         {{std::string(300, ',')}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionCSV::rows(c.text), c.rows) << c.name;
    }
}

TEST(CSVTokenizer, FieldLookup) {
    const std::vector<std::string> header{"card_id", "notes", "qty", "notes"};
    struct Case {
        std::string column;
        std::vector<std::string> row;
        std::string cell;
    };
    const std::vector<Case> cases{
        {"notes", {"1", "plain"}, "plain"},
        {"notes", {"1", "x", "y", "second notes column"}, "x"},
        {"qty", {"1", "x"}, ""},  // record shorter than the header
        {"binder", {"1", "x", "y", "z", "beyond"}, ""},
        {"Notes", {"1", "x"}, ""},  // names compare exactly
        {"notes", {"1", " \t\u00A0\u2003\u3000 mid dle \u202F\t"}, "mid dle"},
        {"notes", {"1", "\r\n x \n"}, "\r\n x \n"},  // line breaks are not blanks
        {"notes", {"1", "\u200Bx"}, "\u200Bx"},      // a zero-width space is no separator
        {"notes", {"1", "'=SUM(A1)"}, "=SUM(A1)"},
        {"notes", {"1", "'+1"}, "+1"},
        {"notes", {"1", "'-1"}, "-1"},
        {"notes", {"1", "'@x"}, "@x"},
        {"notes", {"1", " '=x "}, "=x"},
        {"notes", {"1", "''=x"}, "''=x"},  // the apostrophe goes once, and only before a formula
        {"notes", {"1", "'\tx"}, "'\tx"},
        {"notes", {"1", "'\rx"}, "'\rx"},
        {"notes", {"1", "'abc"}, "'abc"},
        {"notes", {"1", "'"}, "'"},
        {"notes", {"1", "'=\u0301"}, "=\u0301"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionCSV::field(c.column, c.row, header), c.cell) << c.column << c.cell;
    }
}

TEST(CSVText, TrimBlanksAndValidity) {
    EXPECT_EQ(Unicode::trimBlanks(""), "");
    EXPECT_EQ(Unicode::trimBlanks(" \t\u00A0"), "");
    EXPECT_EQ(Unicode::trimBlanks("\u3000é\u1680"), "é");
    EXPECT_EQ(Unicode::trimBlanks("\v x \f"), "\v x \f");  // only separators and TAB
    // Broken sequences at either end stay: they are no blanks.
    EXPECT_EQ(Unicode::trimBlanks(" \xE3\x80 "), "\xE3\x80");
    EXPECT_EQ(Unicode::trimBlanks("\x80 "), "\x80");

    for (const std::string valid :
         {"", "ascii only text", "é\u3000日本\U0001F0CF", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF"}) {
        EXPECT_TRUE(Unicode::isValidUTF8(valid)) << valid;
    }
    for (const std::string invalid :
         {"\xFF", "abcdefgh\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80",
          "\xE3\x80", "12345678901234567\xE9"}) {
        EXPECT_FALSE(Unicode::isValidUTF8(invalid)) << invalid;
    }
}

TEST(CSVImport, ArbitraryBytesNeverThrow) {
    // Bytes weighted towards the characters the tokenizer and the checks care about.
    const std::string alphabet =
        ",\"\r\n '=+-@\t0123456789.eE:yYPSAnm\xEF\xBB\xBF\xC3\xA9\xCC\x81\xFF";
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> length(0, 3000);

    for (int round = 0; round < 300; ++round) {
        std::string bytes = round % 2 == 0 ? "card_id,qty,grader,grade,condition,paid,"
                                             "paid_currency,acquired_on,binder,notes,cert\r\n"
                                           : "";
        const int size = length(random);
        for (int i = 0; i < size; ++i) {
            bytes += random() % 4 == 0 ? static_cast<char>(anyByte(random))
                                       : alphabet[static_cast<std::size_t>(pick(random))];
        }
        SCOPED_TRACE(round);
        CollectionCSV::ImportResult result;
        ASSERT_NO_THROW(result = CollectionCSV::importHoldings(bytes));
        const auto records =
            static_cast<std::int64_t>(CollectionCSV::rows(Unicode::repair(bytes)).size());
        // One outcome per record after the header, unless the header itself is refused.
        const bool noHeader = result.skipped.size() == 1 && result.skipped[0].line == 1;
        if (noHeader) {
            EXPECT_TRUE(result.holdings.empty());
        } else {
            EXPECT_EQ(static_cast<std::int64_t>(result.holdings.size() + result.skipped.size()),
                      std::max<std::int64_t>(records - 1, 0));
        }
        for (const CollectionCSV::Skipped& skipped : result.skipped) {
            EXPECT_GE(skipped.line, 1);
            EXPECT_LE(skipped.line, records);
        }
        for (const CollectionItem& holding : result.holdings) {
            // Every imported holding can be stored and read back.
            std::string body;
            ASSERT_NO_THROW(body = JSON::encode(holding));
            EXPECT_EQ(JSON::decode<CollectionItem>(body), holding);
            EXPECT_GE(holding.qty, 1);
            EXPECT_GT(holding.cardId, 0);
        }
        for (const std::string& name : result.binderNames) {
            EXPECT_TRUE(Unicode::isValidUTF8(name));
        }
        ASSERT_NO_THROW(CollectionCSV::rows(bytes));
    }
}
