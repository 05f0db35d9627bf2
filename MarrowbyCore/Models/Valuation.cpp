#include "MarrowbyCore/Models/Valuation.h"

#include "MarrowbyCore/JSON/Coding.h"

MARROWBY_JSON_CODING(marrowby::ValuationItemIn)
MARROWBY_JSON_CODING(marrowby::ValuationRequest)
MARROWBY_JSON_CODING(marrowby::ItemValue)
MARROWBY_JSON_CODING(marrowby::ValuationPoint)
MARROWBY_JSON_CODING(marrowby::Valuation)
