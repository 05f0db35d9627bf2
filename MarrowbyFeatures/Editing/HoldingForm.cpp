/*
 * Turns a card and an optional stored holding into editable texts and choices, and those back into
 * a CollectionItem. The constructor seeds the public fields, which the sheet then changes freely,
 * so the checks and derived values parse the texts anew on each call and cache nothing. canSave()
 * gathers those checks; savedItem() expects it to have passed, since it falls back to one copy and
 * drops an unreadable amount. Printings fetched later enter through applyFetched().
 */
#include "MarrowbyFeatures/Editing/HoldingForm.h"

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace marrowby {

namespace {

bool isCostCurrency(const std::string& code) {
    const auto& all = CostCurrencies::all();
    return std::find(all.begin(), all.end(), code) != all.end();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

HoldingForm::HoldingForm(CardSummary card, std::vector<PrintingChoice> choices,
                         std::optional<std::int64_t> chosen, std::optional<CollectionItem> holding,
                         const std::string& defaultCurrency, CalendarDay today)
    : printings(std::move(choices)),
      m_card(std::move(card)),
      m_holding(std::move(holding)),
      m_currencies(CostCurrencies::all()) {
    // Points into the member because the `holding` parameter has been moved from by now.
    const CollectionItem* h = m_holding ? &*m_holding : nullptr;

    // The first source that knows a printing wins: the holding, the caller's choice, the card,
    // then the first choice offered. With none of them the id stays 0, which canSave() refuses
    // until applyFetched() fills it in.
    if (h && h->printingId > 0) {
        printingId = h->printingId;
    } else if (chosen) {
        printingId = *chosen;
    } else if (m_card.printingId) {
        printingId = *m_card.printingId;
    } else if (!printings.empty()) {
        printingId = printings.front().id;
    }

    qtyText = std::to_string(h ? h->qty : 1);
    graded = h && h->grader.has_value();
    condition = h && h->condition ? *h->condition : Condition::nm;
    grader = h && h->grader ? *h->grader : Grader::psa;
    grade = h && h->grade ? *h->grade : 10.0;
    qualifier = h ? h->qualifier : std::string();
    cert = h && h->cert ? *h->cert : std::string();

    // A holding paid in a code outside the list (an import, the service's lower case) keeps
    // that code: its amount was written in it, and a save must not turn it into dollars.
    const std::string paidIn = h && h->costCurrency ? *h->costCurrency : defaultCurrency;
    // Only a holding may add a code; a default currency outside the list ends as USD.
    if (isCostCurrency(paidIn)) {
        currency = paidIn;
    } else if (h && h->costCurrency && !paidIn.empty()) {
        currency = paidIn;
        m_currencies.push_back(paidIn);
    } else {
        currency = "USD";
    }
    paid = h && h->costMinor ? CollectionCSV::amountText(*h->costMinor, paidIn) : std::string();

    hasDate = !h || h->acquiredOn.has_value();
    const std::optional<CalendarDay> stored =
        h && h->acquiredOn ? readDay(*h->acquiredOn) : std::nullopt;
    // A holding without a date gets today here while hasDate is false, so ticking the box later
    // starts from a sensible day.
    acquired = stored.value_or(today);

    binder = h && h->portfolioId ? *h->portfolioId : std::string();
    forTrade = h && h->forTrade;
    notes = h && h->notes ? *h->notes : std::string();
}

const std::vector<double>& HoldingForm::gradeChoices() {
    static const std::vector<double> grades = [] {
        std::vector<double> out;
        // Counting whole halves keeps the steps exact: 20 gives 10.0, 19 gives 9.5 and 2 gives
        // 1.0, with no rounding error to upset the sheet's lookup by value.
        for (int half = 20; half >= 2; --half) out.push_back(half / 2.0);
        return out;
    }();
    return grades;
}

std::optional<std::int64_t> HoldingForm::readInteger(std::string_view text) {
    text = Unicode::trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The sign is already gone, so a second one, as in "+-5", fails here, and so does a sign with
    // nothing after it.
    if (text.empty() || !isDigit(text.front())) return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Digits must run to the end: "12a" stops early and is refused, as is a value over 64 bits.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > limit + 1) return std::nullopt;
        // The lowest value has no positive counterpart in int64_t, so negating it after a cast
        // would overflow; it is returned as a constant.
        return magnitude == limit + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<CalendarDay> HoldingForm::readDay(std::string_view text) {
    const std::optional<Date> midnight = dateFromDay(text);
    if (!midnight) return std::nullopt;
    // The strict reader gives midnight UTC: its fields are the day, in every time zone.
    return CalendarDay{std::chrono::floor<std::chrono::days>(*midnight)};
}

std::string HoldingForm::dayText(CalendarDay day) {
    char buffer[16];
    // Pads with zeros to the form readDay() takes: 9 March 2024 becomes 2024-03-09.
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buffer;
}

std::optional<std::int64_t> HoldingForm::quantity() const {
    const std::optional<std::int64_t> value = readInteger(qtyText);
    if (!value || *value < minQuantity || *value > maxQuantity) return std::nullopt;
    return value;
}

std::optional<std::int64_t> HoldingForm::paidMinor() const {
    // Blank and unreadable text both give none; paidInvalid() separates them. The current currency
    // decides how the text reads, so picking another one can change the result without any typing.
    if (Unicode::trimBlanks(paid).empty()) return std::nullopt;
    return CollectionCSV::parseAmount(paid, currency);
}

bool HoldingForm::paidInvalid() const {
    return !Unicode::trimBlanks(paid).empty() && !paidMinor();
}

bool HoldingForm::canSave() const {
    if (!quantity()) return false;
    if (paidInvalid()) return false;
    if (printingId <= 0) return false;
    // The model trims line breaks too, and would store a binder without a name.
    if (wantsNewBinder() && Unicode::trimWhitespace(newBinder).empty()) return false;
    return true;
}

bool HoldingForm::canStepDown() const {
    const std::optional<std::int64_t> q = quantity();
    return q && *q >= 2;
}

std::string HoldingForm::paidHint() const {
    const std::int64_t n = quantity().value_or(1);
    return "optional · for all " + std::to_string(n) + (n == 1 ? " copy" : " copies");
}

void HoldingForm::stepDown() {
    const std::int64_t q = quantity().value_or(1);
    qtyText = std::to_string(std::max(q - 1, minQuantity));
}

void HoldingForm::stepUp() {
    // Unreadable text counts as 1, so one step up gives 2; at 100000 the value stays.
    const std::int64_t q = quantity().value_or(1);
    qtyText = std::to_string(std::min(q + 1, maxQuantity));
}

void HoldingForm::applyFetched(const std::vector<CardWithPrintings>& cards) {
    if (cards.empty() || cards.front().printings.empty()) return;
    const auto& refs = cards.front().printings;
    printings.clear();
    for (const auto& ref : refs) printings.push_back(PrintingChoice{ref.id, ref.label});
    // A printing already picked stays, even when the fetched list lacks it; savedItem() then falls
    // back on the holding's own label.
    if (printingId != 0) return;
    const auto preferred =
        std::find_if(refs.begin(), refs.end(), [](const auto& ref) { return ref.isDefault; });
    printingId = preferred != refs.end() ? preferred->id : refs.front().id;
}

CollectionItem HoldingForm::savedItem(const std::optional<std::string>& newBinderId,
                                      const std::string& newId, Date now) const {
    std::optional<std::string> portfolioId;
    if (wantsNewBinder()) {
        portfolioId = newBinderId;
    } else if (!binder.empty()) {
        portfolioId = binder;
    }

    std::string label;
    // The label travels with the item. An edited holding whose printing isn't in the list keeps
    // its old label; a new one gets an empty label.
    const auto match = std::find_if(printings.begin(), printings.end(),
                                    [&](const PrintingChoice& c) { return c.id == printingId; });
    if (match != printings.end()) {
        label = match->label;
    } else if (m_holding) {
        label = m_holding->printingLabel;
    }

    std::optional<Condition> itemCondition;
    std::optional<Grader> itemGrader;
    std::optional<double> itemGrade;
    std::string itemQualifier;
    std::optional<std::string> itemCert;
    // Exactly one side is filled, so a graded item carries no condition and a raw one no grade,
    // although the form still remembers both for switching back.
    if (graded) {
        itemGrader = grader;
        itemGrade = grade;
        itemQualifier = Unicode::firstCharacters(Unicode::trimBlanks(qualifier), qualifierLength);
        itemCert = Unicode::firstCharacters(Unicode::trimBlanks(cert), certLength);
    } else {
        itemCondition = condition;
    }

    const std::optional<std::int64_t> cost = paidMinor();
    std::optional<std::string> costCurrency;
    if (cost) costCurrency = currency;

    std::optional<std::string> acquiredOn;
    if (hasDate) acquiredOn = dayText(acquired);

    std::optional<std::string> itemNotes;
    // The trimmed text serves only as a test for emptiness; real notes are stored with their own
    // blanks and line breaks, cut to 2000 characters.
    if (!Unicode::trimWhitespace(notes).empty()) {
        itemNotes = Unicode::firstCharacters(notes, notesLength);
    }

    // An edit keeps the holding's id and updatedAt; newId and now serve only a new holding.
    return CollectionItem(m_holding ? m_holding->id : newId, printingId, m_card.id,
                          quantity().value_or(1), itemCondition, itemGrader, itemGrade,
                          std::move(itemQualifier), std::move(itemCert), std::move(portfolioId),
                          cost, std::move(costCurrency), std::move(acquiredOn),
                          std::move(itemNotes), forTrade, std::move(label),
                          m_holding ? m_holding->updatedAt : now, false);
}

}  // namespace marrowby
