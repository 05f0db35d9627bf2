#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Models/Records.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace marrowby;
using namespace std::chrono;

namespace {

Date at(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Date{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

template <class T>
DecodeError decodeError(std::string_view json) {
    try {
        JSON::decode<T>(json);
    } catch (const DecodeError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded without an error: " << json;
    return DecodeError(DecodeError::Kind::dataCorrupted, {}, "");
}

}  // namespace

TEST(JSONKeyRules, DecoderKeyRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"printing_id", "printingId"},
        {"window_days", "windowDays"},
        {"expires_in", "expiresIn"},
        {"history_status", "historyStatus"},
        {"printingId", "printingId"},
        {"change7d", "change7d"},
        {"change_7d", "change7d"},  // "_" before a digit simply vanishes
        {"", ""},
        {"___", "___"},
        {"printing__id", "printingId"},
        {"_printing_id_", "printingId"},
        {"set_URL", "setURL"},        // later pieces keep their capitals
        {"Set_code", "SetCode"},      // the first piece keeps its case
        {"card_iMAGE", "cardIMAGE"},  // only the first letter is touched
        {"price_\u00e9t\u00e9", "price\u00c9t\u00e9"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(JSON::camelCaseKey(key), expected) << key;
    }
}

TEST(JSONKeyRules, EncoderKeyRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"printingId", "printing_id"},
        {"acquiredOn", "acquired_on"},
        {"userId", "user_id"},
        {"change30d", "change30d"},
        {"deviceID", "device_id"},
        {"URLString", "url_string"},
        {"id", "id"},
        {"already_snake", "already_snake"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(JSON::snakeCaseKey(name), expected) << name;
    }
}

template <class T>
std::size_t checkFieldNames() {
    std::size_t count = 0;
    std::apply(
        [&](const auto&... f) {
            for (std::string_view name : {f.name...}) {
                EXPECT_EQ(JSON::camelCaseKey(JSON::snakeCaseKey(name)), name) << typeid(T).name();
                ++count;
            }
        },
        T::fields());
    return count;
}

TEST(JSONKeyRules, EveryRecordFieldSurvivesBothKeyRules) {
    const std::size_t walked = std::apply(
        [](auto... records) { return (checkFieldNames<decltype(records)>() + ...); }, AllRecords{});
    EXPECT_GT(walked, 150u);
}

TEST(JSONDates, NormalizeFraction) {
    const std::pair<const char*, const char*> cases[] = {
        {"2026-12-15T09:30:28.1Z", "2026-12-15T09:30:28.100Z"},
        {"2026-12-15T09:30:28.12Z", "2026-12-15T09:30:28.120Z"},
        {"2026-12-15T09:30:28.123Z", "2026-12-15T09:30:28.123Z"},
        {"2026-12-15T09:30:28.123456+02:00", "2026-12-15T09:30:28.123+02:00"},
        {"2026-12-15T09:30:28.Z", "2026-12-15T09:30:28.000Z"},
        {"2026-12-15T09:30:28Z", "2026-12-15T09:30:28Z"},
        {"2026.12.15", "2026.12.15"},  // a "." before position 19 is left alone
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(JSON::normalizeFraction(text), expected) << text;
    }
}

TEST(JSONDates, DecodesEveryAcceptedForm) {
    const std::pair<const char*, Date> cases[] = {
        {"2026-12-15T09:30:28.123Z", at(2026, 12, 15, 9, 30, 28, 123)},
        {"2026-12-15T09:30:28.5Z", at(2026, 12, 15, 9, 30, 28, 500)},
        {"2026-12-15T09:30:28.123999Z", at(2026, 12, 15, 9, 30, 28, 123)},  // cut, not rounded
        {"2026-12-15T09:30:28.123456+02:00", at(2026, 12, 15, 7, 30, 28, 123)},
        {"2026-12-15T01:00:00-05:30", at(2026, 12, 15, 6, 30)},
        {"2026-12-15T09:30:28Z", at(2026, 12, 15, 9, 30, 28)},
        {"2026-12-15", at(2026, 12, 15)},
        {"2024-02-29", at(2024, 2, 29)},
        // The edges of what the writer can give back.
        {"0000-01-01T00:00:00-00:01", at(0, 1, 1, 0, 1)},
        {"9999-12-31T23:59:59.999+00:00", at(9999, 12, 31, 23, 59, 59, 999)},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(JSON::parseDate(text), expected) << text;
    }
}

TEST(JSONDates, RefusesOtherForms) {
    for (const char* text :
         {"", "2026-12-15T09:30:28", "2026-12-15 09:30:28Z", "2023-02-29", "2026-13-01", "2026-1-5",
          "26-12-15", "2026-12-15T24:00:00Z", "2026-12-15T09:30:28+2:00", "2026-12-15T09:30.5Z",
          "2026-12-15x", "2026-12-15T09:30:28.123",
          // Well formed, but the offset moves the instant outside the years 0000 to 9999.
          "9999-12-31T23:30:00-01:00", "0000-01-01T00:00:00+00:01",
          "9999-12-31T23:59:59.999-00:01"}) {
        EXPECT_FALSE(JSON::parseDate(text)) << text;
    }
}

TEST(JSONDates, FailureTextsAndTypes) {
    auto error = decodeError<AlertEvent>(
        R"({"fired_at": "2026-12-15T09:30:28.1234", "value": {"minor": 1, "currency": "USD"},
            "message": "m"})");
    EXPECT_EQ(error.kind(), DecodeError::Kind::dataCorrupted);
    EXPECT_EQ(error.debugDescription(), "bad date 2026-12-15T09:30:28.123");
    EXPECT_EQ(error.pathText(), "firedAt");

    error = decodeError<AlertEvent>(
        R"({"fired_at": "", "value": {"minor": 1, "currency": "USD"}, "message": "m"})");
    EXPECT_EQ(error.debugDescription(), "bad date ");

    error = decodeError<AlertEvent>(R"({"fired_at": "0000-01-01T00:00:00+00:01",
        "value": {"minor": 1, "currency": "USD"}, "message": "m"})");
    EXPECT_EQ(error.kind(), DecodeError::Kind::dataCorrupted);
    EXPECT_EQ(error.pathText(), "firedAt");

    error = decodeError<AlertEvent>(
        R"({"fired_at": 1765790000, "value": {"minor": 1, "currency": "USD"}, "message": "m"})");
    EXPECT_EQ(error.kind(), DecodeError::Kind::typeMismatch);
}

TEST(JSONDates, DayHelpers) {
    EXPECT_EQ(dateFromDay("2026-12-15"), at(2026, 12, 15));
    EXPECT_FALSE(dateFromDay("2026-12-15T00:00:00Z"));
    EXPECT_FALSE(dateFromDay("2026-02-30"));
    EXPECT_FALSE(dateFromDay("2026-12-5"));
    // 23:30 in New York on the 15th is already the 16th in UTC.
    EXPECT_EQ(dayString(*JSON::parseDate("2026-12-15T23:30:00-05:00")), "2026-12-16");
    EXPECT_EQ(dayString(at(1969, 12, 31, 23, 59, 59, 999)), "1969-12-31");
}

TEST(JSONDates, WriterForm) {
    EXPECT_EQ(formatISOFractional(at(2026, 12, 15, 9, 30, 28, 123)), "2026-12-15T09:30:28.123Z");
    EXPECT_EQ(formatISOFractional(at(2026, 1, 2)), "2026-01-02T00:00:00.000Z");
    EXPECT_EQ(formatISOFractional(distantPast), "0001-01-01T00:00:00.000Z");
    // A sub-millisecond remainder is floored, also before 1970.
    const auto beforeEpoch = sys_time<microseconds>{microseconds{-1500}};
    EXPECT_EQ(formatISOFractional(toDate(beforeEpoch)), "1969-12-31T23:59:59.998Z");
    EXPECT_EQ(formatISOFractional(toDate(sys_time<microseconds>{microseconds{1999}})),
              "1970-01-01T00:00:00.001Z");
}

TEST(JSONReader, GeneralRecordRules) {
    struct Case {
        const char* json;
        std::optional<DecodeError::Kind> failure;
        const char* path;
    };
    const Case cases[] = {
        {R"({"minor": 5, "currency": "USD", "extra": [1, {"x": null}]})", std::nullopt, ""},
        {R"({"minor": 5})", DecodeError::Kind::keyNotFound, "currency"},
        {R"({"minor": null, "currency": "USD"})", DecodeError::Kind::valueNotFound, "minor"},
        {R"({"minor": "5", "currency": "USD"})", DecodeError::Kind::typeMismatch, "minor"},
        {R"({"minor": 12.5, "currency": "USD"})", DecodeError::Kind::dataCorrupted, "minor"},
        {R"({"minor": 1e30, "currency": "USD"})", DecodeError::Kind::dataCorrupted, "minor"},
        {R"({"minor": 18446744073709551615, "currency": "USD"})", DecodeError::Kind::dataCorrupted,
         "minor"},
        {R"({"minor": 5, "currency": 840})", DecodeError::Kind::typeMismatch, "currency"},
        {R"([1])", DecodeError::Kind::typeMismatch, ""},
        {R"({"minor": 5, "currency": "USD")", DecodeError::Kind::dataCorrupted, ""},
    };
    for (const auto& c : cases) {
        if (!c.failure) {
            EXPECT_NO_THROW(JSON::decode<Money>(c.json)) << c.json;
            continue;
        }
        const auto error = decodeError<Money>(c.json);
        EXPECT_EQ(error.kind(), *c.failure) << c.json;
        EXPECT_EQ(error.pathText(), c.path) << c.json;
    }
}

TEST(JSONReader, IntegralNumbersWrittenWithAFraction) {
    EXPECT_EQ(JSON::decode<Money>(R"({"minor": 12.0, "currency": "USD"})").minor, 12);
    EXPECT_EQ(JSON::decode<Money>(R"({"minor": 1e3, "currency": "USD"})").minor, 1000);
    EXPECT_EQ(JSON::decode<Money>(R"({"minor": -9223372036854775808, "currency": "X"})").minor,
              INT64_MIN);
}

TEST(JSONReader, BooleansAreOnlyTrueAndFalse) {
    const auto ok = JSON::decode<CardWithPrintings::PrintingRef>(
        R"({"id": 1, "label": "Holo", "is_default": false})");
    EXPECT_FALSE(ok.isDefault);
    const auto error = decodeError<CardWithPrintings::PrintingRef>(
        R"({"id": 1, "label": "Holo", "is_default": 1})");
    EXPECT_EQ(error.kind(), DecodeError::Kind::typeMismatch);
}

TEST(JSONReader, OptionalFields) {
    const auto page = R"("page": {"total": 1, "page": 1, "per_page": 40})";
    const std::string base =
        R"({"id": 1, "game": "pokemon", "set_id": 2, "set_code": "S", "set_name": "Set",
            "number": "4", "name": "Card")";
    // Null and absence read as absent; a present value of the wrong type fails the record.
    EXPECT_FALSE(JSON::decode<CardSummary>(base + R"(, "subtitle": null})").subtitle);
    EXPECT_FALSE(JSON::decode<CardSummary>(base + "}").subtitle);
    const auto error = decodeError<CardList>(std::string("{") + page + R"(, "items": [)" + base +
                                             "}, " + base + R"(, "subtitle": 7}]})");
    EXPECT_EQ(error.kind(), DecodeError::Kind::typeMismatch);
    EXPECT_EQ(error.pathText(), "items[1].subtitle");
}

TEST(JSONReader, DuplicateKeysPreferTheSnakeCaseSpelling) {
    // Both spellings name one field: the wire form with "_" wins, whatever the order.
    const auto value = JSON::decode<CardWithPrintings::PrintingRef>(
        R"({"id": 1, "label": "x", "isDefault": false, "is_default": true})");
    EXPECT_TRUE(value.isDefault);
    const auto change = JSON::decode<PriceQuote>(
        R"({"series_id": 1, "source": "s", "market": "US", "kind": "raw", "metric": "market",
            "price": {"minor": 1, "currency": "USD"}, "observed_at": "2026-01-01",
            "thin_market": false, "change7d": 1, "change_7d": 2})");
    EXPECT_EQ(change.change7d, 2);
}

TEST(JSONReader, DescriptionIsReadable) {
    const auto error = decodeError<CardList>(R"({"page": {"total": 1, "page": 1}, "items": []})");
    EXPECT_STREQ(error.what(), "key not found at page.perPage: no value for key \"per_page\"");
}

TEST(JSONWriter, LeavesOutAbsentOptionalsAndIsCompact) {
    CardSummary card;
    card.id = 7;
    card.game = "pokemon";
    card.setId = 3;
    card.setCode = "BS";
    card.setName = "Base";
    card.number = "4";
    card.name = "Charizard";
    card.change7d = -150;
    EXPECT_EQ(JSON::encode(card),
              R"({"change7d":-150,"game":"pokemon","id":7,"name":"Charizard","number":"4",)"
              R"("set_code":"BS","set_id":3,"set_name":"Base"})");
    EXPECT_EQ(JSON::decode<CardSummary>(JSON::encode(card)), card);
}

TEST(JSONWriter, RefusesWhatJSONCannotCarry) {
    PriceAlertInput input{
        1, PriceAlert::Kind::pctMove, "US", std::nullopt, std::nullopt, std::nan(""), 7, true};
    EXPECT_THROW(JSON::encode(input), EncodeError);
    input.pct = INFINITY;
    EXPECT_THROW(JSON::encode(input), EncodeError);
    input.pct = 5;
    input.market = "\xff\xfe";
    try {
        JSON::encode(input);
        ADD_FAILURE() << "encoded text that is not UTF-8";
    } catch (const EncodeError& error) {
        EXPECT_STREQ(error.what(), "cannot encode text that is not UTF-8 at market");
    }
    input.market = "\u00e9\u20ac\U0001F600";
    EXPECT_EQ(JSON::decode<PriceAlertInput>(JSON::encode(input)), input);
}

TEST(JSONDocument, NestingIsCountedOutsideStringsBeforeAnythingIsBuilt) {
    using testsupport::nestedArrays;
    const std::size_t limit = JSON::maxDocumentDepth;
    struct Case {
        std::string text;
        bool within;
    };
    const std::vector<Case> cases{
        {"", true},
        {"{}", true},
        {nestedArrays(limit), true},
        {nestedArrays(limit + 1), false},
        {R"({"a":{"b":)" + nestedArrays(limit - 2) + "}}", true},
        {R"({"a":{"b":)" + nestedArrays(limit - 1) + "}}", false},
        // Brackets inside strings, escaped quotes and escaped backslashes included, do not count.
        {R"({"a":")" + std::string(100, '[') + R"("})", true},
        {R"({"a":"\"[[]]"})", true},
        {R"({"a":"\\", "b":)" + nestedArrays(limit) + "}", false},
        {R"(["\"]", )" + nestedArrays(limit) + "]", false},
        // Unbalanced closers never make room for more depth than the limit.
        {"]]]]" + nestedArrays(limit + 1), false},
        {nestedArrays(70'000), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JSON::nestsWithin(c.text), c.within) << c.text.substr(0, 80);
    }

    EXPECT_TRUE(JSON::parseDocument(nestedArrays(70'000)).is_discarded());
    EXPECT_TRUE(JSON::parseDocument("{\"a\":").is_discarded());
    const nlohmann::json deepest = JSON::parseDocument(nestedArrays(limit));
    ASSERT_FALSE(deepest.is_discarded());
    EXPECT_EQ(deepest.dump(), nestedArrays(limit));
}
