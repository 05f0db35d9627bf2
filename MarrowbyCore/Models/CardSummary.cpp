#include "MarrowbyCore/Models/CardSummary.h"

#include "MarrowbyCore/JSON/Coding.h"

namespace marrowby {

std::string CardBase::displayName() const {
    if (!subtitle) return name;
    return name + " \u00B7 " + *subtitle;
}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::CardSummary)
MARROWBY_JSON_CODING(std::vector<marrowby::CardSummary>)
MARROWBY_JSON_CODING(marrowby::Page)
MARROWBY_JSON_CODING(marrowby::CardList)
MARROWBY_JSON_CODING(marrowby::CardWithPrintings)
MARROWBY_JSON_CODING(marrowby::CardWithPrintings::PrintingRef)
MARROWBY_JSON_CODING(std::vector<marrowby::CardWithPrintings>)
