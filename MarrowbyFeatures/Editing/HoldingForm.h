// The holding sheet's form without widgets: how it is seeded, how the typed texts read, when it
// can be saved and the holding it saves.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

// A calendar day, free of any time zone.
using CalendarDay = std::chrono::year_month_day;

class HoldingForm {
public:
    static constexpr std::int64_t minQuantity = 1;
    static constexpr std::int64_t maxQuantity = 100000;
    static constexpr std::size_t qualifierLength = 8;
    static constexpr std::size_t certLength = 64;
    static constexpr std::size_t notesLength = 2000;
    static constexpr std::string_view newBinderValue = "__new";

    // `today` is the user's local calendar day: the default and the latest acquisition day.
    HoldingForm(CardSummary card, std::vector<PrintingChoice> printings,
                std::optional<std::int64_t> printingId, std::optional<CollectionItem> holding,
                const std::string& currency, CalendarDay today);

    [[nodiscard]] const CardSummary& card() const { return m_card; }
    [[nodiscard]] const std::optional<CollectionItem>& holding() const { return m_holding; }
    [[nodiscard]] bool isEditing() const { return m_holding.has_value(); }

    // The 19 grades from 10 down to 1.
    [[nodiscard]] static const std::vector<double>& gradeChoices();
    // The cost currencies, and when editing a holding paid in another code, that code last.
    [[nodiscard]] const std::vector<std::string>& currencyChoices() const { return m_currencies; }

    // Derived values, read anew each time.
    [[nodiscard]] std::optional<std::int64_t> quantity() const;
    [[nodiscard]] std::optional<std::int64_t> paidMinor() const;
    [[nodiscard]] bool paidInvalid() const;
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] bool showsQuantityMessage() const { return tried && !quantity(); }
    [[nodiscard]] bool confirmEnabled() const { return !tried || canSave(); }
    [[nodiscard]] bool canStepDown() const;
    // "optional · for all 2 copies".
    [[nodiscard]] std::string paidHint() const;

    void stepDown();
    void stepUp();

    // Whether the card's own printings are worth fetching.
    [[nodiscard]] bool wantsPrintings() const { return printings.size() < 2; }
    // Takes the fetched printings of the card; an empty answer or card changes nothing.
    void applyFetched(const std::vector<CardWithPrintings>& cards);

    // The binder id the holding goes to, unless a new binder is asked for.
    [[nodiscard]] bool wantsNewBinder() const { return binder == newBinderValue; }
    // The holding to store. `newBinderId` is the id of the binder made for a new binder name;
    // `newId` the id of a new holding; `now` its change time.
    [[nodiscard]] CollectionItem savedItem(const std::optional<std::string>& newBinderId,
                                           const std::string& newId, Date now) const;

    // Reads the copies text: blanks around it, one optional sign, base-10 digits, no overflow.
    [[nodiscard]] static std::optional<std::int64_t> readInteger(std::string_view text);
    // The calendar day of a stored "yyyy-MM-dd"; none for any other text.
    [[nodiscard]] static std::optional<CalendarDay> readDay(std::string_view text);
    [[nodiscard]] static std::string dayText(CalendarDay day);

    // State, as the sheet's widgets edit it.
    std::vector<PrintingChoice> printings;
    std::int64_t printingId = 0;
    std::string qtyText;
    bool graded = false;
    Condition condition = Condition::nm;
    Grader grader = Grader::psa;
    double grade = 10;
    std::string qualifier;
    std::string cert;
    std::string paid;
    std::string currency;
    bool hasDate = true;
    CalendarDay acquired;
    std::string binder;
    std::string newBinder;
    bool forTrade = false;
    std::string notes;
    bool tried = false;

private:
    CardSummary m_card;
    std::optional<CollectionItem> m_holding;
    std::vector<std::string> m_currencies;
};

}  // namespace marrowby
