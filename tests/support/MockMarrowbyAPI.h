// A GoogleMock double of the card-data client.
#pragma once

#include "MarrowbyCore/API/MarrowbyAPI.h"

#include <gmock/gmock.h>

namespace marrowby::testsupport {

class MockMarrowbyAPI : public MarrowbyAPI {
public:
    using MarrowbyAPI::fetchSetCards;

    MOCK_METHOD(std::string, baseURL, (), (const, override));
    MOCK_METHOD(std::vector<Game>, fetchGames, (std::stop_token), (override));
    MOCK_METHOD(std::vector<CardSet>, fetchSets, (const std::string&, std::stop_token), (override));
    MOCK_METHOD(SetDetail, fetchSetDetail, (std::int64_t, std::stop_token), (override));
    MOCK_METHOD(CardList, fetchSetCards,
                (std::int64_t, const std::vector<std::string>&, const std::string&, Market,
                 std::int64_t, std::int64_t, std::stop_token),
                (override));
    MOCK_METHOD(CardList, searchCards,
                (const std::string&, const std::optional<std::string>&, Market, std::int64_t,
                 std::stop_token),
                (override));
    MOCK_METHOD(CardDetail, fetchCardDetail, (std::int64_t, Market, std::stop_token), (override));
    MOCK_METHOD(PriceHistory, fetchPriceHistory,
                (std::int64_t, ChartRange, Market, const std::string&, std::stop_token),
                (override));
    MOCK_METHOD(Valuation, fetchValuation, (const ValuationRequest&, std::stop_token), (override));
    MOCK_METHOD(std::optional<SignInOptions>, fetchSignInOptions, (std::stop_token), (override));
    MOCK_METHOD(std::vector<CurrencyInfo>, fetchCurrencies, (std::stop_token), (override));
    MOCK_METHOD(std::vector<CardWithPrintings>, fetchCards,
                (const std::vector<std::int64_t>&, Market, std::stop_token), (override));
    MOCK_METHOD(Completion, fetchCompletion,
                (const std::vector<std::int64_t>&, Market,
                 const std::optional<std::vector<std::int64_t>>&, std::stop_token),
                (override));
    MOCK_METHOD(std::vector<PriceAlert>, fetchAlerts, (std::stop_token), (override));
    MOCK_METHOD(PriceAlert, createAlert, (const PriceAlertInput&, std::stop_token), (override));
    MOCK_METHOD(PriceAlert, updateAlert,
                (const std::string&, std::optional<bool>, std::optional<Money>,
                 std::optional<double>, std::optional<std::int64_t>, std::stop_token),
                (override));
    MOCK_METHOD(void, deleteAlert, (const std::string&, std::stop_token), (override));
    MOCK_METHOD(std::vector<AlertEvent>, fetchAlertEvents, (const std::string&, std::stop_token),
                (override));
};

}  // namespace marrowby::testsupport
