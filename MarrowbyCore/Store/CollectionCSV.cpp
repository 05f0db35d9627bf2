#include "MarrowbyCore/Store/CollectionCSV.h"

#include "MarrowbyCore/Models/Decimal.h"
#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyCore/Store/CSVRecordReader.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <span>
#include <unordered_set>

namespace marrowby::CollectionCSV {

namespace {

using Row = std::vector<std::string>;
using Cells = std::span<const std::string>;

constexpr std::string_view kHeader =
    "card_id,printing_id,name,set,number,game,printing,qty,condition,grader,grade,cert,paid,"
    "paid_currency,acquired_on,binder,for_trade,notes,value,value_currency";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoCardIdColumn =
    "No card_id column: export from Tesmira to get the right columns.";

std::string tooManyColumns() {
    return "More than " + std::to_string(CSVRecordReader::maxCells) +
           " columns: export from Tesmira to get the right columns.";
}

std::string tooManyCells() {
    return "more than " + std::to_string(CSVRecordReader::maxCells) + " cells";
}

// A cell that a reason quotes is cut to this many characters: the reason stays one short line,
// however much the cell holds.
constexpr std::size_t kQuotedCellLimit = 60;
constexpr std::size_t kBinderNameLimit = 80;
constexpr std::size_t kNotesLimit = 2000;
constexpr double kMaxQty = 100000;

// All formula characters are ASCII, so testing the first byte tests the first code point.
constexpr bool isFormulaStart(char c) {
    return formulaCharacters.find(c) != std::string_view::npos;
}

constexpr bool needsQuotes(char c) {
    return c == '"' || c == ',' || c == '\n' || c == '\r';
}

constexpr auto kQuoteTable = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = needsQuotes(char(c));
    return table;
}();

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Root-locale case mapping, without the trip through ICU for the usual ASCII cell.
std::string upperCell(std::string_view text) {
    return isAscii(text) ? asciiUpper(text) : Unicode::upper(text);
}

std::string lowerCell(std::string_view text) {
    if (!isAscii(text)) return Unicode::lower(text);
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The first `limit` user-perceived characters; a text of at most `limit` bytes has no more.
std::string firstCharacters(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return Unicode::firstCharacters(text, limit);
}

void appendQuoted(std::string& out, std::string_view cell, bool apostrophe) {
    out += '"';
    if (apostrophe) out += '\'';
    std::size_t start = 0;
    for (auto quote = cell.find('"'); quote != std::string_view::npos;
         quote = cell.find('"', start)) {
        out.append(cell.substr(start, quote + 1 - start));
        out += '"';
        start = quote + 1;
    }
    out.append(cell.substr(start));
    out += '"';
}

void appendEscaped(std::string& out, std::string_view cell) {
    if (cell.empty()) return;
    if (isFormulaStart(cell.front())) {
        appendQuoted(out, cell, true);
        return;
    }
    const bool quote = std::any_of(cell.begin(), cell.end(), [](char c) {
        return kQuoteTable[static_cast<unsigned char>(c)];
    });
    if (quote) {
        appendQuoted(out, cell, false);
    } else {
        out.append(cell);
    }
}

// Decimal digits of a 64-bit integer; 20 digits and a sign fit.
struct IntegerText {
    explicit IntegerText(std::int64_t value)
        : size(static_cast<std::size_t>(
              std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr -
              buffer.data())) {}
    [[nodiscard]] std::string_view view() const { return {buffer.data(), size}; }

    std::array<char, 24> buffer{};
    std::size_t size;
};

// A whole number: decimal digits with an optional leading "+" or "-", within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A number in decimal notation with optional sign, fraction and exponent ("2.9", "+1e3"); also
// "inf" and "nan", which the range checks then refuse. Never through the C locale.
std::optional<double> realNumber(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isCurrencyCode(std::string_view code) {
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A cell as the import reads it: trimmed, and without the apostrophe that the export puts
// before a formula start. A view into `cell`.
std::string_view cleanCell(std::string_view cell) {
    std::string_view text = Unicode::trimBlanks(cell);
    if (text.size() >= 2 && text[0] == '\'') {
        const char second = text[1];
        if (second == '=' || second == '+' || second == '-' || second == '@') {
            text.remove_prefix(1);
        }
    }
    return text;
}

Row normalisedHeader(Cells header) {
    Row names;
    names.reserve(header.size());
    for (const std::string& cell : header) names.push_back(lowerCell(Unicode::trimBlanks(cell)));
    return names;
}

std::optional<std::size_t> columnIndex(std::string_view column, const Row& header) {
    const auto it = std::find(header.begin(), header.end(), column);
    if (it == header.end()) return std::nullopt;
    return static_cast<std::size_t>(it - header.begin());
}

std::string_view cellAt(Cells row, std::optional<std::size_t> index) {
    if (!index || *index >= row.size()) return {};
    return cleanCell(row[*index]);
}

// The columns the import reads, looked up once per file rather than once per record.
struct Columns {
    explicit Columns(const Row& header)
        : cardId(columnIndex("card_id", header)),
          printingId(columnIndex("printing_id", header)),
          qty(columnIndex("qty", header)),
          grader(columnIndex("grader", header)),
          grade(columnIndex("grade", header)),
          condition(columnIndex("condition", header)),
          paidCurrency(columnIndex("paid_currency", header)),
          paid(columnIndex("paid", header)),
          acquiredOn(columnIndex("acquired_on", header)),
          binder(columnIndex("binder", header)),
          notes(columnIndex("notes", header)),
          forTrade(columnIndex("for_trade", header)),
          cert(columnIndex("cert", header)),
          printing(columnIndex("printing", header)) {}

    std::optional<std::size_t> cardId, printingId, qty, grader, grade, condition, paidCurrency,
        paid, acquiredOn, binder, notes, forTrade, cert, printing;
};

// One record checked in the order of the reasons; the first failure is the record's reason.
struct Verdict {
    std::optional<CollectionItem> holding;
    std::string binderName;
    std::string why;

    static Verdict refused(std::string why) {
        return {std::nullopt, std::string(), std::move(why)};
    }
};

Verdict readRecord(Cells row, const Columns& columns, Date now,
                   const std::function<std::string()>& newId) {
    const auto cell = [row](std::optional<std::size_t> index) { return cellAt(row, index); };

    const auto cardId = wholeNumber(cell(columns.cardId));
    if (!cardId || *cardId <= 0) return Verdict::refused("no card_id");

    std::int64_t qty = 1;
    if (const auto text = cell(columns.qty); !text.empty()) {
        const auto value = realNumber(text);
        const double floored = value ? std::floor(*value) : NAN;
        // Compared as a double first: a cast of an out-of-range value would be undefined.
        if (!(floored >= 1 && floored <= kMaxQty)) {
            return Verdict::refused("qty must be a whole number from 1");
        }
        qty = static_cast<std::int64_t>(floored);
    }

    std::optional<Grader> grader;
    if (const auto text = cell(columns.grader); !text.empty()) {
        const std::string upper = upperCell(text);
        grader = fromRawValue<Grader>(upper);
        if (!grader) {
            return Verdict::refused("unknown grader " + Unicode::excerpt(upper, kQuotedCellLimit));
        }
    }

    std::optional<double> grade;
    std::optional<Condition> condition;
    if (grader) {
        grade = realNumber(cell(columns.grade));
        if (!grade || !(*grade >= 1 && *grade <= 10)) {
            return Verdict::refused("a graded card needs a grade from 1 to 10");
        }
    } else {
        const auto text = cell(columns.condition);
        const std::string upper = text.empty() ? std::string("NM") : upperCell(text);
        condition = fromRawValue<Condition>(upper);
        if (!condition) {
            return Verdict::refused("unknown condition " +
                                    Unicode::excerpt(upper, kQuotedCellLimit));
        }
    }

    std::optional<std::int64_t> costMinor;
    std::optional<std::string> costCurrency;
    if (const auto paid = cell(columns.paid); !paid.empty()) {
        std::string currency = upperCell(cell(columns.paidCurrency));
        costMinor = parseAmount(paid, currency);
        if (!costMinor || !isCurrencyCode(currency)) {
            return Verdict::refused("paid needs an amount and a 3-letter currency");
        }
        costCurrency = std::move(currency);
    }

    std::optional<std::string> acquiredOn;
    if (const auto text = cell(columns.acquiredOn); !text.empty()) {
        if (!dateFromDay(text)) return Verdict::refused("acquired_on must be YYYY-MM-DD");
        acquiredOn = std::string(text);
    }

    std::optional<std::string> cert;
    if (const auto text = cell(columns.cert); grader && !text.empty()) cert = std::string(text);
    std::optional<std::string> notes;
    if (const auto text = cell(columns.notes); !text.empty()) {
        notes = firstCharacters(text, kNotesLimit);
    }
    std::string binderName = firstCharacters(cell(columns.binder), kBinderNameLimit);
    std::optional<std::string> portfolioId;
    if (!binderName.empty()) portfolioId = "name:" + binderName;
    const std::string trade = lowerCell(cell(columns.forTrade));
    const bool forTrade = trade == "yes" || trade == "true" || trade == "1" || trade == "y";

    CollectionItem holding(newId(), wholeNumber(cell(columns.printingId)).value_or(0), *cardId, qty,
                           condition, grader, grade, std::string(), cert, std::move(portfolioId),
                           costMinor, std::move(costCurrency), std::move(acquiredOn),
                           std::move(notes), forTrade, std::string(cell(columns.printing)), now,
                           false);
    return {std::move(holding), std::move(binderName), std::string()};
}

// Whether a decimal amount lies within 0 to 1,000,000,000 units.
bool withinAmountBound(const Decimal& amount) {
    if (amount.negative) return amount.isZero();
    const std::string& digits = amount.digits;
    const auto scale = static_cast<std::size_t>(std::max(amount.scale, 0));
    const std::size_t wholeCount = digits.size() > scale ? digits.size() - scale : 0;
    const std::string_view whole = std::string_view(digits).substr(0, wholeCount);
    const std::string_view fraction = std::string_view(digits).substr(wholeCount);
    constexpr std::string_view kBound = "1000000000";
    // `digits` has no leading zeros, so a longer whole part is a larger number.
    if (whole.size() != kBound.size()) return whole.size() < kBound.size();
    if (whole != kBound) return whole < kBound;
    return fraction.find_first_not_of('0') == std::string_view::npos;
}

}  // namespace

std::string escape(std::string_view cell) {
    std::string out;
    appendEscaped(out, cell);
    return out;
}

std::string gradeText(double grade) {
    return marrowby::gradeText(grade);
}

std::string amountText(std::int64_t minor, std::string_view currency) {
    // Unsigned, so the most negative amount has a magnitude too.
    const std::uint64_t magnitude =
        minor < 0 ? 0 - static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
    std::array<char, 32> buffer{};
    char* out = buffer.data();
    char* const end = buffer.data() + buffer.size();
    if (minor < 0) *out++ = '-';
    if (minorDigits(currency) == 0) {
        out = std::to_chars(out, end, magnitude).ptr;
    } else {
        out = std::to_chars(out, end, magnitude / 100).ptr;
        const auto cents = static_cast<unsigned>(magnitude % 100);
        *out++ = '.';
        *out++ = static_cast<char>('0' + cents / 10);
        *out++ = static_cast<char>('0' + cents % 10);
    }
    return std::string(buffer.data(), out);
}

std::optional<std::int64_t> parseAmount(std::string_view text, std::string_view currency) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-') kept += c;
    }
    if (kept.empty() || kept.find('-') != std::string::npos) return std::nullopt;

    const auto removeSeparators = [](std::string_view part) {
        std::string digits;
        digits.reserve(part.size());
        for (char c : part) {
            if (c != '.' && c != ',') digits += c;
        }
        return digits;
    };
    std::string number;
    const auto separator = kept.find_last_of(".,");
    const std::size_t after = separator == std::string::npos ? 0 : kept.size() - separator - 1;
    if (separator != std::string::npos && (after == 1 || after == 2)) {
        // One or two digits after the last separator: a decimal point ("12,5", "1.234,56").
        number = removeSeparators(std::string_view(kept).substr(0, separator));
        number += '.';
        number.append(kept, separator + 1);
    } else {
        // Otherwise separators group thousands ("1,000", "1.005").
        number = removeSeparators(kept);
    }

    const auto amount = Decimal::parse(number);
    if (!amount || !withinAmountBound(*amount)) return std::nullopt;
    return MoneyFormat::minorUnits(*amount, currency);
}

std::string exportCsv(const std::vector<CollectionItem>& items,
                      const std::unordered_map<std::int64_t, CardSummary>& cards,
                      const std::vector<Portfolio>& portfolios,
                      const std::unordered_map<std::string, Money>& values) {
    return exportCsvWith(items, cards, portfolios, [&](const CollectionItem& item) -> const Money* {
        const auto value = values.find(item.id);
        return value == values.end() ? nullptr : &value->second;
    });
}

std::string exportCsvWith(const std::vector<CollectionItem>& items,
                          const std::unordered_map<std::int64_t, CardSummary>& cards,
                          const std::vector<Portfolio>& portfolios, const ValueOf& valueOf) {
    std::unordered_map<std::string_view, std::string_view> binders;
    binders.reserve(portfolios.size());
    for (const Portfolio& binder : portfolios) binders.try_emplace(binder.id, binder.name);

    std::string out;
    // About 130 bytes make a typical line; a little more spares the copy of a late regrowth.
    out.reserve(kHeader.size() + 2 + items.size() * 160);
    out.append(kHeader);
    out.append(kLineEnd);

    const auto cell = [&out](std::string_view text) { appendEscaped(out, text); };
    const auto next = [&out](std::string_view text) {
        out += ',';
        appendEscaped(out, text);
    };
    for (const CollectionItem& item : items) {
        const auto card = cards.find(item.cardId);
        const CardSummary* summary = card == cards.end() ? nullptr : &card->second;
        const auto text = [summary](std::string CardBase::*member) -> std::string_view {
            return summary ? std::string_view(summary->*member) : std::string_view();
        };

        cell(IntegerText(item.cardId).view());
        next(IntegerText(item.printingId).view());
        next(text(&CardBase::name));
        next(text(&CardBase::setName));
        next(text(&CardBase::number));
        next(text(&CardBase::game));
        next(item.printingLabel);
        next(IntegerText(item.qty).view());
        next(item.grader ? std::string_view() : rawValue(item.condition.value_or(Condition::nm)));
        next(item.grader ? rawValue(*item.grader) : std::string_view());
        next(item.grade ? gradeText(*item.grade) : std::string());
        next(item.cert ? std::string_view(*item.cert) : std::string_view());

        const bool paid = item.costMinor && item.costCurrency;
        next(paid ? amountText(*item.costMinor, *item.costCurrency) : std::string());
        next(paid ? std::string_view(*item.costCurrency) : std::string_view());
        next(item.acquiredOn ? std::string_view(*item.acquiredOn) : std::string_view());
        const auto binder = item.portfolioId ? binders.find(*item.portfolioId) : binders.end();
        next(binder == binders.end() ? std::string_view() : binder->second);
        next(item.forTrade ? std::string_view("yes") : std::string_view());
        next(item.notes ? std::string_view(*item.notes) : std::string_view());

        if (const Money* value = valueOf(item)) {
            next(amountText(value->minor, value->currency));
            next(value->currency);
        } else {
            out += ",,";
        }
        out.append(kLineEnd);
    }
    return out;
}

std::vector<std::vector<std::string>> rows(std::string_view text) {
    std::vector<Row> records;
    CSVRecordReader reader(text);
    while (reader.next()) records.emplace_back(reader.cells().begin(), reader.cells().end());
    return records;
}

std::string field(std::string_view column, const std::vector<std::string>& row,
                  const std::vector<std::string>& header) {
    return std::string(cellAt(row, columnIndex(column, header)));
}

ImportResult importHoldings(std::string_view bytes) {
    return importHoldings(bytes, toDate(std::chrono::system_clock::now()), Uuid::random);
}

ImportResult importHoldings(std::string_view bytes, Date now,
                            const std::function<std::string()>& newId) {
    // Every holding must encode as JSON later, so bad bytes become U+FFFD here.
    std::string repaired;
    std::string_view text = bytes;
    if (!Unicode::isValidUTF8(bytes)) {
        repaired = Unicode::repair(bytes);
        text = repaired;
    }

    // Records are read one at a time: a large file never has all of them in memory at once.
    ImportResult result;
    CSVRecordReader reader(text);
    if (!reader.next()) return result;
    if (reader.tooWide()) {
        result.skipped.push_back({1, tooManyColumns()});
        return result;
    }
    const Columns columns(normalisedHeader(reader.cells()));
    if (!columns.cardId) {
        result.skipped.push_back({1, std::string(kNoCardIdColumn)});
        return result;
    }

    // Line ends bound the record count for most files, and holdings are large: growing the list
    // by doubling would move each one about twice. Blank lines and quoted breaks count too,
    // though, so the guess is capped and a file of line breaks costs no more than that.
    constexpr std::size_t kReserveLimit = 4096;
    result.holdings.reserve(std::min(
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), kReserveLimit));
    std::unordered_set<std::string> seenBinders;
    std::int64_t line = 1;
    while (reader.next()) {
        ++line;
        if (reader.tooWide()) {
            result.skipped.push_back({line, tooManyCells()});
            continue;
        }
        Verdict verdict = readRecord(reader.cells(), columns, now, newId);
        if (!verdict.holding) {
            result.skipped.push_back({line, std::move(verdict.why)});
            continue;
        }
        if (!verdict.binderName.empty() && seenBinders.insert(verdict.binderName).second) {
            result.binderNames.push_back(std::move(verdict.binderName));
        }
        result.holdings.push_back(std::move(*verdict.holding));
    }
    return result;
}

}  // namespace marrowby::CollectionCSV
