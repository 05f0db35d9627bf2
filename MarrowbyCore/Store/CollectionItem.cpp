#include "MarrowbyCore/Store/CollectionItem.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyCore/Store/WatchItem.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace marrowby {
namespace {

// Empty or only white space in Unicode's sense (NBSP and U+3000 too, as a pasted number may
// carry them); a byte that is not UTF-8 counts as text.
bool isBlank(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

}  // namespace

CollectionItem::CollectionItem(
    std::string id, std::int64_t printingId, std::int64_t cardId, std::int64_t qty,
    std::optional<Condition> condition, std::optional<Grader> grader, std::optional<double> grade,
    std::string qualifier, std::optional<std::string> cert, std::optional<std::string> portfolioId,
    std::optional<std::int64_t> costMinor, std::optional<std::string> costCurrency,
    std::optional<std::string> acquiredOn, std::optional<std::string> notes, bool forTrade,
    std::string printingLabel, Date updatedAt, bool deleted)
    : id(std::move(id)),
      printingId(printingId),
      cardId(cardId),
      qty(qty),
      portfolioId(std::move(portfolioId)),
      costMinor(costMinor),
      acquiredOn(std::move(acquiredOn)),
      notes(std::move(notes)),
      forTrade(forTrade),
      printingLabel(std::move(printingLabel)),
      updatedAt(updatedAt),
      deleted(deleted) {
    if (!grader) {
        this->condition = condition;
    } else {
        this->grader = grader;
        this->grade = grade;
        this->qualifier = std::move(qualifier);
        if (cert && !isBlank(*cert)) this->cert = std::move(cert);
    }
    if (costMinor) this->costCurrency = std::move(costCurrency);
}

std::string gradeText(double grade) {
    // Whole when it equals its rounding (halves away from zero); std::round never casts.
    const bool whole = std::isfinite(grade) && std::round(grade) == grade;
    // A whole grade is written as a whole number, and -0 is the number 0.
    if (whole && grade == 0.0) grade = 0.0;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, grade,
                                      std::chars_format::fixed, whole ? 0 : 1);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

std::string CollectionItem::gradeLabel() const {
    if (!grader || !grade) return std::string(rawValue(condition.value_or(Condition::nm)));
    std::string label = std::string(rawValue(*grader)) + " " + gradeText(*grade);
    if (!qualifier.empty()) label += " " + qualifier;
    return label;
}

ValuationItemIn CollectionItem::valuationItem() const {
    ValuationItemIn item;
    item.id = id;
    item.printingId = printingId;
    item.qty = qty;
    if (grader) {
        item.grader = std::string(rawValue(*grader));
    } else {
        item.condition = std::string(rawValue(condition.value_or(Condition::nm)));
    }
    item.grade = grade;
    item.costMinor = costMinor;
    item.costCurrency = costCurrency;
    item.acquiredOn = acquiredOn;
    return item;
}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::CollectionItem)
MARROWBY_JSON_CODING(marrowby::Portfolio)
MARROWBY_JSON_CODING(marrowby::WatchItem)
