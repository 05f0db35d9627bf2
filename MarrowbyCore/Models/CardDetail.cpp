#include "MarrowbyCore/Models/CardDetail.h"

#include "MarrowbyCore/JSON/Coding.h"

#include <algorithm>

namespace marrowby {

std::optional<Printing> CardDetail::defaultPrinting() const {
    if (printings.empty()) return std::nullopt;
    const auto it = std::find_if(printings.begin(), printings.end(),
                                 [](const Printing& p) { return p.isDefault; });
    return it != printings.end() ? *it : printings.front();
}

CardSummary CardDetail::summary() const {
    CardSummary summary;
    static_cast<CardBase&>(summary) = static_cast<const CardBase&>(*this);
    return summary;
}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::PriceQuote)
MARROWBY_JSON_CODING(marrowby::Printing)
MARROWBY_JSON_CODING(marrowby::CardDetail)
