#include "MarrowbyCore/Models/PriceHistory.h"

#include "MarrowbyCore/JSON/Coding.h"

MARROWBY_JSON_CODING(marrowby::HistoryPoint)
MARROWBY_JSON_CODING(marrowby::PriceHistory)
