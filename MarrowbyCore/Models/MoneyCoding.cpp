#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Models/Money.h"

MARROWBY_JSON_CODING(marrowby::Money)
MARROWBY_JSON_CODING(marrowby::CurrencyInfo)
MARROWBY_JSON_CODING(std::vector<marrowby::CurrencyInfo>)
