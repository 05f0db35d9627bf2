// A holding: copies of one printing with their condition or grade, cost and notes.
#pragma once

#include "MarrowbyCore/JSON/Record.h"
#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyCore/Models/Valuation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marrowby {

struct CollectionItem {
    std::string id;
    std::int64_t printingId = 0;
    std::int64_t cardId = 0;
    std::int64_t qty = 1;
    std::optional<Condition> condition;
    std::optional<Grader> grader;
    std::optional<double> grade;
    std::string qualifier;
    std::optional<std::string> cert;
    std::optional<std::string> portfolioId;
    std::optional<std::int64_t> costMinor;
    std::optional<std::string> costCurrency;
    std::optional<std::string> acquiredOn;  // "yyyy-MM-dd"
    std::optional<std::string> notes;
    bool forTrade = false;
    std::string printingLabel;
    Date updatedAt{};
    bool deleted = false;

    CollectionItem() = default;
    // Normalises: an ungraded holding drops grade, qualifier and certificate; a graded one drops
    // its condition and a blank certificate; a currency without a price is dropped.
    CollectionItem(std::string id, std::int64_t printingId, std::int64_t cardId, std::int64_t qty,
                   std::optional<Condition> condition, std::optional<Grader> grader,
                   std::optional<double> grade, std::string qualifier,
                   std::optional<std::string> cert, std::optional<std::string> portfolioId,
                   std::optional<std::int64_t> costMinor, std::optional<std::string> costCurrency,
                   std::optional<std::string> acquiredOn, std::optional<std::string> notes,
                   bool forTrade, std::string printingLabel, Date updatedAt, bool deleted);

    static constexpr bool canonicalText = true;
    static constexpr auto fields() {
        using C = CollectionItem;
        return std::tuple{
            field("id", &C::id),
            field("printingId", &C::printingId),
            field("cardId", &C::cardId),
            field("qty", &C::qty, [](const C&) { return std::int64_t{1}; }),
            field("condition", &C::condition),
            field("grader", &C::grader),
            field("grade", &C::grade),
            field("qualifier", &C::qualifier, [](const C&) { return std::string(); }),
            field("cert", &C::cert),
            field("portfolioId", &C::portfolioId),
            field("costMinor", &C::costMinor),
            field("costCurrency", &C::costCurrency),
            field("acquiredOn", &C::acquiredOn),
            field("notes", &C::notes),
            field("forTrade", &C::forTrade, [](const C&) { return false; }),
            field("printingLabel", &C::printingLabel, [](const C&) { return std::string(); }),
            field("updatedAt", &C::updatedAt),
            field("deleted", &C::deleted, [](const C&) { return false; }),
        };
    }
    bool operator==(const CollectionItem& other) const { return canonicalEqual(*this, other); }

    // "NM" (the condition's code) for ungraded copies or a missing grade, else "PSA 10",
    // "BGS 9.5 OC".
    [[nodiscard]] std::string gradeLabel() const;
    // The holding as it is sent for valuation.
    [[nodiscard]] ValuationItemIn valuationItem() const;
};

// A grade as text: whole grades without a point ("10"), others with one digit ("9.5"); never
// through the C locale.
std::string gradeText(double grade);

}  // namespace marrowby
