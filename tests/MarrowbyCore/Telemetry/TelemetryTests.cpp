/*
 * Checks what an event looks like when it reaches a sink, and which events get there at all. Typed
 * events turn into a name and parameters, scrubbing then drops or shortens entries that could
 * identify someone, and the installed sink receives the rest. A separate policy decides from build
 * kind, arguments and environment whether collection is allowed. The installed sink is shared by
 * the whole process, so tests that log install their own recorder first, and the case for events
 * before any install needs a process of its own.
 */
#include "MarrowbyCore/Telemetry/Telemetry.h"

#include "RecordingTelemetrySink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace marrowby {
namespace {

using testsupport::RecordingTelemetrySink;
using Kind = TelemetryEvent::SearchKind;
using V = TelemetryValue;

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// Counts copies of piece, not bytes, so a piece of several code points gives a text of that many
// visible characters.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(TelemetryValue, CasesAreDistinct) {
    EXPECT_EQ(V::string("1"), V::string("1"));
    // The kind of value is part of the comparison, so equal-looking text and number stay
    // different.
    EXPECT_NE(V::string("1"), V::integer(1));
    EXPECT_NE(V::string("a"), V::string("A"));
    EXPECT_TRUE(V::integer(0).isInteger());
    EXPECT_FALSE(V::string("0").isInteger());
    EXPECT_EQ(V::integer(kMin).integer(), kMin);
    EXPECT_EQ(V::string("x").text(), "x");
}

struct EventCase {
    TelemetryEvent event;
    std::string name;
    TelemetryParameters parameters;
};

TEST(TelemetryEvent, NamesAndParameters) {
    // Two values change form on the way: the graded flag travels as the integer 0 or 1, and an
    // absent kind becomes the string "none", so the parameter is always present.
    const std::vector<EventCase> cases{
        {TelemetryEvent::search(Kind::code, 12),
         "search",
         {{"query_kind", V::string("code")}, {"results", V::integer(12)}}},
        {TelemetryEvent::search(Kind::name, 0),
         "search",
         {{"query_kind", V::string("name")}, {"results", V::integer(0)}}},
        {TelemetryEvent::cardView(42, "pokemon", "EU"),
         "card_view",
         {{"card_id", V::integer(42)},
          {"game", V::string("pokemon")},
          {"market", V::string("EU")}}},
        {TelemetryEvent::addToCollection(7, "mtg", false, "US"),
         "add_to_collection",
         {{"card_id", V::integer(7)},
          {"game", V::string("mtg")},
          {"graded", V::integer(0)},
          {"market", V::string("US")}}},
        {TelemetryEvent::addToCollection(7, "mtg", true, "JP"),
         "add_to_collection",
         {{"card_id", V::integer(7)},
          {"game", V::string("mtg")},
          {"graded", V::integer(1)},
          {"market", V::string("JP")}}},
        {TelemetryEvent::signInWallShown("account", std::nullopt),
         "sign_in_wall_shown",
         {{"reason", V::string("account")}, {"kind", V::string("none")}}},
        {TelemetryEvent::signInWallShown("account", "quota"),
         "sign_in_wall_shown",
         {{"reason", V::string("account")}, {"kind", V::string("quota")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.name(), c.name);
        EXPECT_EQ(c.event.parameters(), c.parameters);
    }
}

TEST(TelemetryEvent, CooldownSendsOnlyABucketOfTheWait) {
    // The rows sit on both sides of each limit: 59 is under_1m and 60 is under_10m, 599 is still
    // under_10m and 600 is long. Negative waits, down to the smallest integer, fall in the lowest
    // bucket.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {kMin, "under_1m"}, {-5, "under_1m"},   {0, "under_1m"}, {59, "under_1m"},
        {60, "under_10m"},  {599, "under_10m"}, {600, "long"},   {kMax, "long"},
    };
    for (const auto& [seconds, bucket] : cases) {
        SCOPED_TRACE(seconds);
        const auto event = TelemetryEvent::cooldownShown("set", seconds);
        EXPECT_EQ(event.name(), "cooldown_shown");
        EXPECT_EQ(event.parameters(),
                  (TelemetryParameters{{"screen", V::string("set")}, {"wait", V::string(bucket)}}));
    }
}

TEST(TelemetryEvent, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(TelemetryEvent::cardView(1, "mtg", "US"), TelemetryEvent::cardView(1, "mtg", "US"));
    EXPECT_NE(TelemetryEvent::cardView(1, "mtg", "US"), TelemetryEvent::cardView(1, "MTG", "US"));
    EXPECT_NE(TelemetryEvent::search(Kind::code, 1), TelemetryEvent::search(Kind::name, 1));
    // The same parameters on the wire, different events.
    EXPECT_NE(TelemetryEvent::signInWallShown("account", std::nullopt),
              TelemetryEvent::signInWallShown("account", "none"));
    // Both waits end up as under_1m and send the same parameters, yet the events differ because
    // they compare the seconds they hold.
    EXPECT_NE(TelemetryEvent::cooldownShown("card", 5), TelemetryEvent::cooldownShown("card", 6));
}

TEST(SearchKind, RawValues) {
    EXPECT_EQ(rawValue(Kind::code), "code");
    EXPECT_EQ(rawValue(Kind::name), "name");
    EXPECT_EQ(fromRawValue<Kind>("name"), Kind::name);
    // The match is exact: neither case nor surrounding space is forgiven.
    EXPECT_EQ(fromRawValue<Kind>("Code"), std::nullopt);
    EXPECT_EQ(fromRawValue<Kind>(" code"), std::nullopt);
    EXPECT_EQ(allCases<Kind>(), (std::array{Kind::code, Kind::name}));
}

TEST(SearchKind, NumericCharacterAnywhereMakesACode) {
    // A single numeric character anywhere decides for code, and numeric is meant in the Unicode
    // sense: fractions, Roman numerals and superscripts count as well as digits of other scripts.
    // Accents and emoji do not count, and a query without any numeric character, even an empty
    // one, is a name.
    const std::vector<std::pair<std::string, Kind>> cases{
        {"", Kind::name},
        {"   ", Kind::name},
        {"Charizard", Kind::name},
        {"Pikachu ex", Kind::name},
        {"ca\u0301fe\u0301", Kind::name},
        {"\U0001F525 dragon", Kind::name},
        {"025", Kind::code},
        {"Mewtwo 150", Kind::code},
        {"swsh4x", Kind::code},
        {"\u00BD", Kind::code},          // vulgar fraction one half
        {"Chapter \u216B", Kind::code},  // Roman numeral twelve
        {"x\u00B2", Kind::code},         // superscript two
        {"\u0663", Kind::code},          // Arabic-Indic digit three
        {"\uFF17", Kind::code},          // fullwidth digit seven
        {"1\uFE0F\u20E3", Kind::code},   // keycap: a digit with marks, one character
        {" 7 ", Kind::code},             // not trimmed away
    };
    for (const auto& [query, kind] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(TelemetryEvent::searchKindOf(query), kind);
    }
}

TEST(TelemetryScrub, SensitiveTexts) {
    // Most rules are shown by a near pair, one row just inside and one just outside. A token needs
    // four characters after "eyJ" and one after the dot, so eyJabcd.e matches and eyJabc.e does
    // not. A key is an unbroken run of 24 characters from its alphabet; a space in the middle
    // breaks the run. Hyphens belong to that alphabet, yet scarlet-violet-151 passes because it
    // has only 18 characters.
    const std::vector<std::pair<std::string, bool>> cases{
        {"", false},
        {"   \t\n", false},
        {"pokemon", false},
        {"a@b", true},
        {"  \n @ \u3000", true},
        {"Bearer abc", true},
        {"xBeArErx", true},
        {"BEARER", true},
        {"bear", false},
        {"https://example.test", true},
        {"a:/b", false},
        {"what?", true},
        {"eyJabcd.e", true},      // the shortest token shape
        {"key=eyJabcd.e", true},  // anywhere
        {"eyJabc.e", false},      // first segment too short
        {"eyJabcd.", false},      // nothing after the dot
        {"EYJabcd.e", false},     // case-sensitive
        {"eyJ-_a9.Z", true},
        {"abcdefghijklmnopqrstuvw", false},  // 23
        {"abcdefghijklmnopqrstuvwx", true},  // 24
        {"ab+de/gh=jk-mn_pqrstuvwx", true},  // every character of the key alphabet
        {"abcdefghijkl mnopqrstuvwx", false},
        {"abcdefghijklmnopqrstuvw\u00E9", false},  // non-ASCII letters are not in the alphabet
        {"\uFF41\uFF42\uFF43\uFF44\uFF45\uFF46\uFF47\uFF48\uFF49\uFF4A\uFF4B\uFF4C\uFF4D\uFF4E"
         "\uFF4F\uFF50\uFF51\uFF52\uFF53\uFF54\uFF55\uFF56\uFF57\uFF58",
         false},  // 24 fullwidth letters
        {"id 123e4567-e89b-12d3-a456-426614174000 end", true},
        {"123E4567-E89B-12D3-A456-426614174000", true},
        {"scarlet-violet-151", false},
    };
    for (const auto& [text, sensitive] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TelemetryScrub::isSensitive(text), sensitive);
    }
}

TEST(TelemetryScrub, KeysLongerThanFortyCharactersAreDropped) {
    const std::string combining = "e\u0301";  // one character, two code points
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // one character
    // The limit of 40 counts visible characters. Ten times "key " is exactly 40 and stays, and one
    // more letter makes 41. Forty copies of the combining pair are 80 code points and forty
    // families are 200, so a count of code points or bytes would wrongly drop both.
    const TelemetryParameters in{
        {repeat("key ", 10), V::string("kept")},  // spaced: a run of letters would be dropped
        {repeat("key ", 10) + "k", V::integer(1)}, {repeat(combining, 40), V::integer(2)},
        {repeat(combining, 41), V::integer(3)},    {repeat(family, 40), V::integer(4)},
        {repeat(family, 41), V::integer(5)},
    };
    // An entry whose key is too long goes as a whole. Were keys cut instead, the second key would
    // become equal to the first.
    const TelemetryParameters expected{
        {repeat("key ", 10), V::string("kept")},
        {repeat(combining, 40), V::integer(2)},
        {repeat(family, 40), V::integer(4)},
    };
    EXPECT_EQ(TelemetryScrub::clean(in), expected);
}

TEST(TelemetryScrub, StringValuesAreCutToAHundredCharacters) {
    // Two code points, so a cut that counted code points could separate the skin tone from its
    // hand.
    const std::string thumb = "\U0001F44D\U0001F3FD";  // with a skin tone: one character
    const std::string combining = "a\u0308";
    // 25 * 4 = 100 characters pass unchanged, and the added "!" makes 101 and is cut off. The
    // spaces in the text matter: 24 letters in a row would look like a key, and the entry would be
    // dropped instead of cut.
    const TelemetryParameters in{
        {"a", V::string(repeat("xyz ", 25))},
        {"b", V::string(repeat("xyz ", 25) + "!")},
        {"c", V::string(repeat(thumb, 101))},
        {"d", V::string(repeat(combining, 101))},
        {"e", V::string(repeat(combining, 100))},
        {"f", V::string(std::string(150, ' '))},
        {"g", V::string("")},
    };
    // Values are shortened, not dropped, and the cut falls between visible characters: 101 thumbs
    // become 100 whole ones. Blanks are not trimmed, so 150 spaces become 100, and an empty string
    // stays as it is.
    const TelemetryParameters expected{
        {"a", V::string(repeat("xyz ", 25))},
        {"b", V::string(repeat("xyz ", 25))},
        {"c", V::string(repeat(thumb, 100))},
        {"d", V::string(repeat(combining, 100))},
        {"e", V::string(repeat(combining, 100))},
        {"f", V::string(std::string(100, ' '))},
        {"g", V::string("")},
    };
    EXPECT_EQ(TelemetryScrub::clean(in), expected);
}

TEST(TelemetryScrub, SensitiveEntriesAreDropped) {
    const TelemetryParameters in{
        {"email", V::string("someone@example.test")},
        {"auth", V::string("BEARER x")},
        {"url", V::string("https://example.test")},
        {"token", V::string("abcdefghijklmnopqrstuvwx")},
        {"short", V::string("abcdefghijklmnopqrstuvw")},
        {"device", V::string("123e4567-e89b-12d3-a456-426614174000")},
        {"spaced", V::string("   @   ")},
        {"big", V::integer(123456789012345678)},
        {"what?", V::integer(1)},
        {"user@example.test", V::string("plain")},
        {"game", V::string("pokemon")},
    };
    const TelemetryParameters expected{
        {"short", V::string("abcdefghijklmnopqrstuvw")},
        {"big", V::integer(123456789012345678)},
        {"game", V::string("pokemon")},
    };
    EXPECT_EQ(TelemetryScrub::clean(in), expected);
}

TEST(TelemetryPolicy, Table) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        bool isDebug;
        std::vector<std::string> arguments;
        Env environment;
        bool allowed;
    };
    // Each reason to refuse is enough by itself: a debug build, a later argument starting with
    // -mb, or one of the XCTest variables. A variable counts by being present, so an empty
    // XCTestBundlePath refuses too, and names are compared with their case. The argument list may
    // be empty, so the policy cannot rely on a first element.
    const std::vector<Case> cases{
        {false, {"/usr/bin/tesmira"}, {}, true},
        {false, {}, {}, true},
        {true, {"/usr/bin/tesmira"}, {}, false},
        {true, {"/usr/bin/tesmira", "--verbose"}, {{"HOME", "/home/a"}}, false},
        {false, {"/usr/bin/tesmira", "-mb"}, {}, false},
        {false, {"/usr/bin/tesmira", "--demo", "-mbDemoCatalogue"}, {}, false},
        {false, {"/usr/bin/tesmira", "-MBDemo"}, {}, true},
        {false, {"/usr/bin/tesmira", "x-mb"}, {}, true},
        {false, {"/usr/bin/tesmira", "--mb"}, {}, true},
        {false, {"-mb/tesmira"}, {}, true},  // the program's path is never examined
        {false, {"/usr/bin/tesmira"}, {{"XCTestBundlePath", ""}}, false},
        {false, {"/usr/bin/tesmira"}, {{"XCTestSessionIdentifier", "1"}}, false},
        {false, {"/usr/bin/tesmira"}, {{"XCTestConfigurationFilePath", "/x"}}, false},
        {false, {"/usr/bin/tesmira"}, {{"xctestbundlepath", "/x"}}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        EXPECT_EQ(TelemetryPolicy::collectionAllowed(c.isDebug, c.arguments, c.environment),
                  c.allowed);
    }
}

// Runs in a fresh process, where nothing has installed a sink yet.
TEST(TelemetryDeathTest, EventsBeforeAnyInstallAreLost) {
    // In this style the child process runs the test program again from the start, so no sink
    // installed by an earlier test is carried over, as it would be by a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, and its result comes back only as the exit code: 0 when the
    // recorder holds just the second event. An early event kept and delivered on install would
    // make the size 2 and the code 1.
    EXPECT_EXIT(
        {
            Telemetry::log(TelemetryEvent::search(Kind::name, 1));
            const auto sink = RecordingTelemetrySink::install();
            Telemetry::log(TelemetryEvent::search(Kind::code, 2));
            const bool onlyTheLater = sink->sent().size() == 1 &&
                                      sink->sent()[0].parameters.at("results") == V::integer(2);
            std::_Exit(onlyTheLater ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Telemetry, LogSendsTheScrubbedEvent) {
    const auto sink = RecordingTelemetrySink::install();
    Telemetry::log(TelemetryEvent::cardView(9, "pokemon", "US"));
    Telemetry::log(TelemetryEvent::signInWallShown("account", "someone@example.test"));
    // The second event loses its kind, which holds an address, but is still sent with what
    // remains. Scrubbing removes entries, not events.
    const std::vector<RecordingTelemetrySink::Sent> expected{
        {"card_view",
         {{"card_id", V::integer(9)}, {"game", V::string("pokemon")}, {"market", V::string("US")}}},
        {"sign_in_wall_shown", {{"reason", V::string("account")}}},
    };
    EXPECT_EQ(sink->sent(), expected);
}

TEST(Telemetry, AnotherInstallReplacesTheSink) {
    // The test keeps its own pointer to each recorder, so the first can still be read after the
    // second has taken its place.
    const auto first = RecordingTelemetrySink::install();
    Telemetry::log(TelemetryEvent::search(Kind::name, 1));
    const auto second = RecordingTelemetrySink::install();
    Telemetry::log(TelemetryEvent::search(Kind::name, 2));
    ASSERT_EQ(first->sent().size(), 1u);
    EXPECT_EQ(first->sent()[0].parameters.at("results"), V::integer(1));
    ASSERT_EQ(second->sent().size(), 1u);
    EXPECT_EQ(second->sent()[0].parameters.at("results"), V::integer(2));
}

TEST(Telemetry, ConcurrentLogsAndInstallsLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kEvents = 500;
    // The first recorder goes in before any thread starts, so there is a sink for even the
    // earliest event.
    std::vector<std::shared_ptr<RecordingTelemetrySink>> sinks{RecordingTelemetrySink::install()};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it while the threads run. It travels
            // as the card id, which later tells whose event it was.
            threads.emplace_back([t] {
                for (int i = 0; i < kEvents; ++i) {
                    Telemetry::log(TelemetryEvent::addToCollection(t, "mtg", i % 2 == 0, "EU"));
                }
            });
        }
        // Only the installing thread writes this list, so it needs no lock as long as nobody reads
        // it before that thread has ended.
        std::vector<std::shared_ptr<RecordingTelemetrySink>> installed;
        threads.emplace_back([&installed] {
            for (int i = 0; i < 50; ++i) installed.push_back(RecordingTelemetrySink::install());
        });
        // Has to come before the insert: once the threads are joined, the list of recorders is
        // complete and no event is still on its way.
        threads.clear();  // joins
        sinks.insert(sinks.end(), installed.begin(), installed.end());
    }
    // An event may land in any of the 51 recorders, depending on which was installed at that
    // moment, so the counts are summed over all of them.
    std::vector<int> perThread(kThreads, 0);
    for (const auto& sink : sinks) {
        for (const auto& sent : sink->sent()) {
            ASSERT_EQ(sent.name, "add_to_collection");
            ASSERT_EQ(sent.parameters.size(), 4u);
            ++perThread.at(static_cast<std::size_t>(sent.parameters.at("card_id").integer()));
        }
    }
    // Exactly 500 for each thread means that no event was lost during a replacement and none was
    // delivered to two sinks.
    EXPECT_EQ(perThread, std::vector<int>(kThreads, kEvents));
}

}  // namespace
}  // namespace marrowby
