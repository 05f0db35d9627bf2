// Every record type of the card-data service, for code that walks them all (tests, tools).
#pragma once

#include "MarrowbyCore/Models/CardDetail.h"
#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Completion.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Models/PriceAlert.h"
#include "MarrowbyCore/Models/PriceHistory.h"
#include "MarrowbyCore/Models/TokenPair.h"
#include "MarrowbyCore/Models/Valuation.h"

#include <tuple>

namespace marrowby {

using AllRecords =
    std::tuple<Money, CurrencyInfo, TokenPair, CardSummary, Page, CardList, CardWithPrintings,
               CardWithPrintings::PrintingRef, PriceQuote, Printing, CardDetail, Game, CardSet,
               SetDetail, RarityCount, HistoryPoint, PriceHistory, Completion,
               Completion::SetProgress, Completion::Rarity, PriceAlert, PriceAlertInput, AlertEvent,
               ValuationItemIn, ValuationRequest, ItemValue, ValuationPoint, Valuation>;

}  // namespace marrowby
