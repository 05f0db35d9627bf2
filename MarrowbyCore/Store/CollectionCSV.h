// The collection as CSV: export in 20 fixed columns, import into new holdings with a reason for
// every refused record, and the plain amount texts both sides use. Pure functions, callable
// from any thread.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyCore/Store/Portfolio.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marrowby::CollectionCSV {

// One refused record: its number among the non-blank records (the header is 1) and why.
struct Skipped {
    std::int64_t line = 0;
    std::string why;

    bool operator==(const Skipped&) const = default;
};

struct ImportResult {
    std::vector<CollectionItem> holdings;  // one per accepted record, in record order
    // Distinct binder names of the accepted records, in order of first appearance (exact,
    // case-sensitive); each holding refers to its binder as "name:" + the name.
    std::vector<std::string> binderNames;
    std::vector<Skipped> skipped;

    bool operator==(const ImportResult&) const = default;
};

// The header and one line per holding, each ending in CR LF. `cards` by card id, `values` by
// holding id.
std::string exportCsv(const std::vector<CollectionItem>& items,
                      const std::unordered_map<std::int64_t, CardSummary>& cards,
                      const std::vector<Portfolio>& portfolios,
                      const std::unordered_map<std::string, Money>& values);
// The same, with each holding's value from a lookup (none: the value columns stay empty).
using ValueOf = std::function<const Money*(const CollectionItem&)>;
std::string exportCsvWith(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards,
                          const std::vector<Portfolio>& portfolios, const ValueOf& valueOf);

// New holdings from a file's bytes; invalid UTF-8 is repaired first. Never throws for any input.
// A header or a record of more than CSVRecordReader::maxCells cells is refused before its cells
// are kept: the header as the file's only skipped record, a record with a reason of its own.
// The first form stamps with the system clock and gives each holding a random UUID.
ImportResult importHoldings(std::string_view bytes);
ImportResult importHoldings(std::string_view bytes, Date now,
                            const std::function<std::string()>& newId);

// "1234.50", "-1.50", "1500" (JPY and KRW have no minor digits); no grouping, symbol or blanks.
std::string amountText(std::int64_t minor, std::string_view currency);

// A typed amount ("$1,234.50", "12,5", "1.234,56") in whole minor units, halves to even; absent
// when it holds no digits, any minus sign, or lies beyond 0 to 1,000,000,000 units.
std::optional<std::int64_t> parseAmount(std::string_view text, std::string_view currency);

// Building blocks, public for tests.

// First characters that make a spreadsheet read a cell as a formula; the export puts an
// apostrophe before them and the import takes it away again (before the first four).
inline constexpr std::string_view formulaCharacters = "=+-@\t\r";

// One cell as written: formula starts ("=", "+", "-", "@", TAB, CR) are quoted behind an
// apostrophe; quotes, commas and line breaks are quoted with inner quotes doubled.
std::string escape(std::string_view cell);

// "10", "9.5": independent of the C locale.
std::string gradeText(double grade);

// The tokenizer: records of cell texts. A leading byte order mark is dropped, CR LF, LF and CR
// end records outside quotes, and records whose cells are all empty are left out. A record of
// more than CSVRecordReader::maxCells cells comes without its cells.
std::vector<std::vector<std::string>> rows(std::string_view text);

// The cell of `column` in `row` under the lower-cased `header`: trimmed of blanks, with the
// apostrophe the export puts before a formula start removed; empty when absent.
std::string field(std::string_view column, const std::vector<std::string>& row,
                  const std::vector<std::string>& header);

}  // namespace marrowby::CollectionCSV
