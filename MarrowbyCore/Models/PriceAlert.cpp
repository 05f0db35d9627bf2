#include "MarrowbyCore/Models/PriceAlert.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Models/MoneyFormat.h"

namespace marrowby {

std::string PriceAlert::summary(std::string_view locale) const {
    static constexpr std::string_view separator = " \u00B7 ";
    std::string line;
    switch (kind) {
        case Kind::below:
        case Kind::above:
            line = kind == Kind::below ? "Falls below " : "Rises above ";
            line += threshold ? MoneyFormat::format(*threshold, false, locale) : "\u2014";
            break;
        case Kind::pctMove:
            line = "Moves \u00B1";
            line += pct ? MoneyFormat::number(*pct, 1, locale) : "?";
            line += "% within " + std::to_string(windowDays) + " day";
            if (windowDays != 1) line += 's';
            break;
    }
    line += separator;
    line += condition.value_or("NM");
    line += separator;
    line += market;
    return line;
}

}  // namespace marrowby

MARROWBY_JSON_CODING(marrowby::PriceAlert)
MARROWBY_JSON_CODING(std::vector<marrowby::PriceAlert>)
MARROWBY_JSON_CODING(marrowby::PriceAlertInput)
MARROWBY_JSON_CODING(marrowby::AlertEvent)
MARROWBY_JSON_CODING(std::vector<marrowby::AlertEvent>)
