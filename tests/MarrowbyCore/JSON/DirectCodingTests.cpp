// The direct writer and reader stand in for the document coder: the same bytes, the same values,
// the same errors, for every record type.
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/ServerError.h"
#include "MarrowbyCore/Accounts/AccountProfile.h"
#include "MarrowbyCore/Accounts/SignInOptions.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Models/Records.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyCore/Store/WatchItem.h"
#include "MarrowbyCore/Sync/SyncDTOs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

using namespace marrowby;
using nlohmann::json;

namespace {

using StoredRecords =
    std::tuple<CollectionItem, Portfolio, WatchItem, SyncPayloadDTO, SyncResponseDTO,
               AnonymousToken, ServerError, TesmiraAccount::Cache, AccountProfile, SignInOptions>;

// Random values of every kind the coder knows, edges included: texts that need escapes or are
// not ASCII, numbers whose shortest form changes notation, dates at the ends of the range.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_random(seed) {}

    template <class T>
    T make() {
        T value{};
        fill(value);
        return value;
    }

    template <class T>
    void fill(T& value) {
        if constexpr (Record<T>) {
            std::apply([&](const auto&... f) { (fill(value.*(f.member)), ...); }, T::fields());
        } else if constexpr (marrowby::detail::IsOptional<T>::value) {
            if (pick(3) == 0) {
                value.reset();
            } else {
                fill(value.emplace());
            }
        } else if constexpr (marrowby::detail::IsVector<T>::value) {
            value.resize(pick(4));
            for (auto& element : value) fill(element);
        } else if constexpr (marrowby::detail::IsStringMap<T>::value) {
            for (std::size_t i = pick(4); i > 0; --i) fill(value[text()]);
        } else if constexpr (RawEnum<T>) {
            const auto cases = allCases<T>();
            value = cases[pick(cases.size())];
        } else if constexpr (std::is_same_v<T, std::string>) {
            value = text();
        } else if constexpr (std::is_same_v<T, bool>) {
            value = pick(2) == 1;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            const std::int64_t edges[] = {0, -1, 1, std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max()};
            value = pick(3) == 0 ? edges[pick(std::size(edges))]
                                 : static_cast<std::int64_t>(m_random()) >> pick(64);
        } else if constexpr (std::is_same_v<T, double>) {
            const double edges[] = {0.0,    -0.0,   9.5,     10.0,         0.1,     1e-7,
                                    1.5e21, 1e15,   1e16,    1e17,         -123.45, 5e-324,
                                    1e308,  0.0001, 0.00001, 123456789.125};
            value = pick(2) == 0 ? edges[pick(std::size(edges))]
                                 : std::ldexp(static_cast<double>(m_random() >> 11),
                                              static_cast<int>(pick(120)) - 90);
        } else if constexpr (std::is_same_v<T, Date>) {
            // Years 0000 to 9999, the writer's range.
            constexpr std::int64_t first = -62167219200000;
            constexpr std::int64_t last = 253402300799999;
            const std::int64_t span = last - first;
            value = Date{std::chrono::milliseconds(
                pick(4) == 0 ? (pick(2) == 0 ? first : last)
                             : first + static_cast<std::int64_t>(m_random() % span))};
        } else {
            static_assert(sizeof(T) == 0, "no generator for this type");
        }
    }

private:
    std::size_t pick(std::size_t count) { return static_cast<std::size_t>(m_random() % count); }

    std::string text() {
        static const std::string texts[] = {"",
                                            "plain",
                                            "Reverse Holo",
                                            "5f0c1a2e-0000-4000-8000-0123456789ab",
                                            "e\xCC\x81 d\xC3\xA9j\xC3\xA0",
                                            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                            "quote \" back\\slash / slash",
                                            "tab\tnew\nline\rfeed\fbell\b",
                                            std::string("\x00\x01\x1F\x7F", 4),
                                            "emoji \xF0\x9F\x98\x80 end",
                                            "\xEF\xBF\xBF nonchar"};
        return texts[pick(std::size(texts))];
    }

    std::mt19937_64 m_random;
};

std::string documentBytes(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::strict);
}

// What decoding a text gives: the value's bytes, or the error's kind, path and text.
template <class T>
std::string outcome(bool direct, std::string_view text) {
    try {
        if (direct) return "value " + JSON::encode(JSON::decode<T>(text));
        json document = json::parse(text.begin(), text.end(), nullptr, false);
        if (document.is_discarded()) {
            throw DecodeError(DecodeError::Kind::dataCorrupted, {},
                              "the given data was not valid JSON");
        }
        return "value " + JSON::encode(JSON::fromJson<T>(document));
    } catch (const DecodeError& error) {
        return "error " + std::to_string(static_cast<int>(error.kind())) + " " +
               error.description();
    }
}

template <class T>
void checkRecordType(Generator& generator) {
    for (int i = 0; i < 150; ++i) {
        const T value = generator.make<T>();
        const std::string bytes = JSON::encode(value);
        ASSERT_EQ(bytes, documentBytes(JSON::toJson(value))) << typeid(T).name();
        ASSERT_EQ(outcome<T>(true, bytes), outcome<T>(false, bytes)) << bytes;
    }
}

}  // namespace

TEST(DirectCoding, WritesTheDocumentsBytesForEveryRecordType) {
    Generator generator(20261216);
    std::apply([&](auto... records) { (checkRecordType<decltype(records)>(generator), ...); },
               AllRecords{});
    std::apply([&](auto... records) { (checkRecordType<decltype(records)>(generator), ...); },
               StoredRecords{});
}

TEST(DirectCoding, Fixtures) {
    const auto read = [](const char* name) {
        std::ifstream in(testsupport::fixturesDir() / "models" / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string valuation = read("valuation.json");
    const std::string card = read("card_detail.json");
    ASSERT_FALSE(valuation.empty());
    ASSERT_FALSE(card.empty());
    EXPECT_EQ(outcome<Valuation>(true, valuation), outcome<Valuation>(false, valuation));
    EXPECT_EQ(outcome<CardDetail>(true, card), outcome<CardDetail>(false, card));
    const auto decoded = JSON::decode<Valuation>(valuation);
    EXPECT_EQ(JSON::encode(decoded), documentBytes(JSON::toJson(decoded)));
    const auto detail = JSON::decode<CardDetail>(card);
    EXPECT_EQ(JSON::encode(detail), documentBytes(JSON::toJson(detail)));
}

TEST(DirectCoding, ReadsEveryTextAsTheDocumentDecoderDoes) {
    const std::string base = R"("id":"a","printing_id":1,"card_id":2)";
    const std::string texts[] = {
        "{" + base + "}",
        " \n{" + base + "}\t\r\n",
        "\xEF\xBB\xBF{" + base + "}",
        "{" + base + "} x",
        "{" + base + "}{}",
        "",
        "[]",
        "null",
        "{" + base + ",}",
        R"({"id":"\u00e9\ud83d\ude00","printing_id":1,"card_id":2})",
        R"({"id":"\ud800","printing_id":1,"card_id":2})",
        R"({"id":"a\/b\"c\\d\n","printing_id":1,"card_id":2})",
        R"({"id":"a\x","printing_id":1,"card_id":2})",
        "{\"id\":\"a\x01\",\"printing_id\":1,\"card_id\":2}",
        "{\"id\":\"\xC3(\",\"printing_id\":1,\"card_id\":2}",
        "{\"id\":\"\xED\xA0\x80\",\"printing_id\":1,\"card_id\":2}",
        "{\"id\":\"caf\xC3\xA9\",\"printing_id\":1,\"card_id\":2}",
        R"({"id":"a","id":"b","printing_id":1,"card_id":2})",
        R"({"printingId":5,"printing_id":1,"id":"a","card_id":2})",
        R"({"id_":"x","printing_id":1,"card_id":2})",
        R"({"id_":"x","id":"y","printing_id":1,"card_id":2})",
        R"({"i\u0064":"x","printing_id":1,"card_id":2})",
        R"({"id":"a","card_id":2})",
        R"({"id":"a","printing_id":null,"card_id":2})",
        "{" + base + R"(,"notes":null,"qty":null,"qualifier":null})",
        "{" + base + R"(,"qty":12.0})",
        "{" + base + R"(,"qty":12.5})",
        "{" + base + R"(,"qty":1e3})",
        "{" + base + R"(,"qty":-0})",
        "{" + base + R"(,"qty":01})",
        "{" + base + R"(,"qty":9223372036854775807})",
        "{" + base + R"(,"qty":9223372036854775808})",
        "{" + base + R"(,"qty":-9223372036854775809})",
        "{" + base + R"(,"qty":"1"})",
        "{" + base + R"(,"qty":1.})",
        "{" + base + R"(,"qty":-})",
        "{" + base + R"(,"grade":9})",
        "{" + base + R"(,"grade":-0.0})",
        "{" + base + R"(,"grade":1E2})",
        "{" + base + R"(,"grade":1e400})",
        "{" + base + R"(,"grade":18446744073709551615})",
        "{" + base + R"(,"grade":0.1e-400})",
        "{" + base + R"(,"unknown":1e400})",
        "{" + base + R"(,"unknown":123456789012345678901234567890})",
        "{" + base + R"(,"unknown":{"a":[1,true,false,null,"x",{}],"b":[]}})",
        "{" + base + R"(,"unknown":[1,])",
        "{" + base + R"(,"unknown":tru})",
        "{" + base + R"(,"for_trade":1})",
        "{" + base + R"(,"for_trade":true,"deleted":false})",
        "{" + base + R"(,"condition":"LP"})",
        "{" + base + R"(,"condition":"lp"})",
        "{" + base + R"(,"updated_at":"2026-12-15T09:30:28.123456+02:00"})",
        "{" + base + R"(,"updated_at":"2026-12-15T09:30:28Z"})",
        "{" + base + R"(,"updated_at":"2026-12-15"})",
        "{" + base + R"(,"updated_at":"2026-13-01T00:00:00Z"})",
        "{" + base + R"(,"updated_at":5})",
        "{" + base + ",\"unknown\":" + std::string(300, '[') + std::string(300, ']') + "}",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(outcome<CollectionItem>(true, text), outcome<CollectionItem>(false, text))
            << text;
    }
    const std::string cards[] = {
        R"({"id":7,"game":"g","set_id":1,"set_code":"S","set_name":"N","number":"1","name":"C",)"
        R"("market_price":{"minor":1234,"currency":"USD"},"printing_id":3})",
        R"({"id":7,"game":"g","set_id":1,"set_code":"S","set_name":"N","number":"1","name":"C",)"
        R"("market_price":{"minor":"x","currency":"USD"}})",
        R"([{"id":7}])",
    };
    for (const auto& text : cards) {
        EXPECT_EQ(outcome<CardSummary>(true, text), outcome<CardSummary>(false, text)) << text;
    }
}

TEST(DirectCoding, RefusesWhatTheDocumentRefusesWithTheSameText) {
    const auto failure = [](const auto& make) {
        try {
            make();
        } catch (const EncodeError& error) {
            return std::string(error.what());
        }
        return std::string("(encoded)");
    };
    CollectionItem notText;
    notText.notes = "\xFF";
    CollectionItem notFinite;
    notFinite.grade = std::nan("");
    CollectionItem outOfRange;
    outOfRange.updatedAt = Date{std::chrono::sys_days{std::chrono::year{10000} / 1 / 1}};
    CollectionItem twoFaults;
    twoFaults.id = "\xFF";
    twoFaults.cert = "\xFE";  // first in the key order, after id in the field list
    Valuation nested;
    nested.items.push_back({});
    nested.items.back().value = Money{1, "\xC3"};
    for (const auto* item : {&notText, &notFinite, &outOfRange, &twoFaults}) {
        const std::string direct = failure([&] { JSON::encode(*item); });
        EXPECT_NE(direct, "(encoded)");
        EXPECT_EQ(direct, failure([&] { JSON::toJson(*item); }));
    }
    EXPECT_EQ(failure([&] { JSON::encode(nested); }), failure([&] { JSON::toJson(nested); }));
}
