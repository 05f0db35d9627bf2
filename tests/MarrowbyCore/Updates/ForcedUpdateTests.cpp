/*
 * Table-driven checks of the forced-update rules, from the digits of a build number up to the
 * stored copy of a requirement. The first tables pin how build and version strings are read and
 * compared; the status, throttle and message tests then work on whole requirements, made through
 * the requirement() helper. Fetched documents and stored copies are tested apart because they
 * answer bad input differently: parse returns an outcome that is either failed or fetched, while
 * decode throws a DecodeError with a kind and a path. The tests share no state, so they can run in
 * any order.
 */
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Updates/ForcedUpdate.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace marrowby {
namespace {

using ForcedUpdate::CheckReason;
using ForcedUpdate::FetchOutcome;
using ForcedUpdate::Status;
using Parts = std::vector<std::uint64_t>;
using namespace std::chrono_literals;

}  // namespace

// Readable failures for the table tests.
void PrintTo(const UpdateRequirement& value, std::ostream* out) {
    *out << value.encode();
}
namespace ForcedUpdate {
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads stand in the named
// namespaces of the types they print. Moved into the unnamed namespace, they would no longer be
// picked up for failure messages.
void PrintTo(const FetchOutcome& value, std::ostream* out) {
    // Three results have to stay apart in a failure message: "failed", "fetched(none)" for a
    // readable document without a usable build, and "fetched({...})" with the encoded requirement.
    if (value.kind == FetchOutcome::Kind::failed) {
        *out << "failed";
    } else {
        *out << "fetched(" << (value.requirement ? value.requirement->encode() : "none") << ")";
    }
}
void PrintTo(const Status& value, std::ostream* out) {
    *out << (value.required ? "required(" + value.required->encode() + ")" : "ok");
}
}  // namespace ForcedUpdate

namespace {

// The build must be a valid build number, or the calling test is marked as failed with the build
// in the message. A bad version is not an error here: make drops it and still returns a
// requirement, which MakeValidates uses on purpose.
UpdateRequirement requirement(std::string_view build,
                              std::optional<std::string_view> version = std::nullopt) {
    auto made = UpdateRequirement::make(build, version);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so only compile
    // in functions returning void.
    EXPECT_TRUE(made.has_value()) << build;
    return *made;
}

TEST(ForcedUpdate, BuildParts) {
    // Eighteen digits is the longest part accepted. The limit counts digits and not value: "1."
    // followed by nineteen zeros is refused although that part is worth zero.
    const std::string digits18(18, '9');
    const struct {
        std::string text;
        std::optional<Parts> parts;
    } cases[] = {
        {"", std::nullopt},
        {"1..2", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {".", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12a", std::nullopt},
        {"1,2", std::nullopt},
        {std::string(19, '1'), std::nullopt},
        {"1." + std::string(19, '0'), std::nullopt},
        {"\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
        {"0", Parts{0}},
        {"007", Parts{7}},
        {"1.2.3.4", Parts{1, 2, 3, 4}},
        {"412", Parts{412}},
        {digits18, Parts{999'999'999'999'999'999ULL}},
        {"0." + digits18, Parts{0, 999'999'999'999'999'999ULL}},
    };
    // Parts are compared as numbers, so "007" must give 7. One bad part refuses the whole string:
    // "1..2" gives nullopt, not the parts that could be read.
    for (const auto& c : cases) EXPECT_EQ(ForcedUpdate::buildParts(c.text), c.parts) << c.text;
}

// Versions take one to four dot-separated parts like builds, but with much shorter parts: "0001"
// and "9999.0" pass with four digits, while "1.23456" fails on its five-digit part. Prefixes,
// suffixes and spaces are refused, not trimmed.
TEST(ForcedUpdate, VersionStrings) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"1", true},   {"2.0", true},        {"1.2.3.4", true},   {"9999.0", true}, {"0001", true},
        {"", false},   {"1.23456", false},   {"v2.0", false},     {"1..2", false},  {"2.", false},
        {".2", false}, {"1.2.3.4.5", false}, {"1.2-beta", false}, {" 1.2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ForcedUpdate::isValidVersion(c.text), c.valid) << c.text;
}

TEST(ForcedUpdate, Compare) {
    const struct {
        std::string current, minimum;
        // True when current is below minimum, false when it is equal or above, and nullopt when
        // either side is not a build number. Two empty strings are therefore not equal but
        // unanswerable.
        std::optional<bool> below;
    } cases[] = {
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2", "1.10", true},
        {"2", "10", true},
        {"10", "9", false},
        {"1.0.1", "1", false},
        {"1", "1.0.1", true},
        {"412", "412", false},
        {"411", "412", true},
        {"007", "7", false},
        {"6", "007", true},
        {"1.2.3.4", "1.2.3.5", true},
        {"999999999999999998", "999999999999999999", true},
        {"12a", "13", std::nullopt},
        {"1", "", std::nullopt},
        {"", "", std::nullopt},
    };
    // Parts are compared from the left as numbers, with missing ones counted as zero: "1.2" equals
    // "1.2.0", and "1.2" is below "1.10" because 2 < 10, where a text comparison would say the
    // opposite. The pair ending in 998 and 999 needs integers, since both round to 1e18 as
    // doubles.
    for (const auto& c : cases)
        EXPECT_EQ(ForcedUpdate::compare(c.current, c.minimum), c.below)
            << c.current << " vs " << c.minimum;
}

TEST(ForcedUpdate, Status) {
    // Only the build decides. "1.0" is below "412" because 1 < 412, and the version 2.0 carried
    // here plays no part in the verdict.
    const auto needs = requirement("412", "2.0");
    const struct {
        std::optional<std::string> build;
        std::optional<UpdateRequirement> requirement;
        Status status;
    } cases[] = {
        {"411", needs, Status::requiredBy(needs)},
        {"1.0", needs, Status::requiredBy(needs)},
        {"412", needs, Status::ok()},
        {"413", needs, Status::ok()},
        {std::nullopt, needs, Status::ok()},
        {"12a", needs, Status::ok()},
        {"", needs, Status::ok()},
        {"1", std::nullopt, Status::ok()},
    };
    // An update is demanded only on a clear answer. A missing, empty or unreadable build such as
    // "12a" gives ok, as does having no requirement, so nobody is locked out by data that can't be
    // compared.
    for (const auto& c : cases) {
        const auto got = ForcedUpdate::status(c.build, c.requirement);
        EXPECT_EQ(got, c.status) << c.build.value_or("(none)");
        EXPECT_EQ(got.isRequired(), c.status.isRequired());
    }
    // Both statuses ask for build 412 and differ only in the version, so equality has to look at
    // the whole requirement and not just at the build or at isRequired.
    EXPECT_NE(Status::requiredBy(needs), Status::requiredBy(requirement("412")));
}

TEST(ForcedUpdate, ShouldCheck) {
    // The times in the table are offsets from this point, so its own value doesn't matter.
    const ForcedUpdate::TimePoint last{std::chrono::seconds(1'700'000'000)};
    const struct {
        CheckReason reason;
        std::optional<ForcedUpdate::TimePoint> lastAttempt;
        ForcedUpdate::TimePoint now;
        bool check;
    } cases[] = {
        {CheckReason::becameActive, std::nullopt, last, true},
        {CheckReason::becameActive, last, last, false},
        {CheckReason::becameActive, last, last + 1799s, false},
        {CheckReason::becameActive, last, last + 1800s - 1ms, false},
        {CheckReason::becameActive, last, last + 1800s, true},
        {CheckReason::becameActive, last, last + 1801s, true},
        {CheckReason::becameActive, last, last - 1s, false},
        {CheckReason::launch, last, last + 1s, true},
        {CheckReason::launch, std::nullopt, last, true},
        {CheckReason::timer, last, last + 1s, true},
        {CheckReason::timer, last, last, true},
    };
    // Only becameActive is throttled, and its limit is inclusive: 1800s minus 1ms is too early,
    // 1800s exactly is due. A clock set back by a second also counts as too early. Launch and
    // timer check however recent the last attempt was, and a missing last attempt lets
    // becameActive through.
    for (const auto& c : cases)
        EXPECT_EQ(ForcedUpdate::shouldCheck(c.reason, c.lastAttempt, c.now), c.check)
            << static_cast<int>(c.reason) << " at " << (c.now - last).count();
    // The table above spells out 1800s as a literal, so changing the constant means changing both
    // places.
    EXPECT_EQ(ForcedUpdate::activationThrottle, 1800s);
    EXPECT_EQ(ForcedUpdate::recheckInterval, 6h);
}

TEST(ForcedUpdate, Message) {
    const struct {
        std::optional<std::string> version;
        UpdateRequirement requirement;
        std::string text;
    } cases[] = {
        {std::nullopt, requirement("412"),
         std::string("This version of Tesmira") + " is no longer supported. " + "Update Tesmira" +
             " to keep using it."},
        {"1.4", requirement("412"),
         "This version of Tesmira (1.4) is no longer supported. Update Tesmira to keep using it."},
        {std::nullopt, requirement("412", "2.0"),
         "This version of Tesmira is no longer supported. Update to Tesmira 2.0 to keep using it."},
        {"1.4", requirement("987654", "2.0.1"),
         "This version of Tesmira (1.4) is no longer supported. Update to Tesmira 2.0.1 to keep "
         "using it."},
    };
    // The two versions act independently. The running version adds the "(1.4)" and is left out
    // with its brackets when unknown; the required version turns "Update Tesmira" into "Update to
    // Tesmira 2.0".
    for (const auto& c : cases) {
        const auto text = ForcedUpdate::message(c.version, c.requirement);
        EXPECT_EQ(text, c.text);
        // The build number must not reach the user. The check needs builds that don't occur inside
        // the versions shown: 412 and 987654 work, but a build of "2" would be found in "2.0".
        EXPECT_EQ(text.find(c.requirement.minimumBuild()), std::string::npos);
    }
}

// The build is essential and the version is not: a bad build refuses the requirement, a bad
// version is dropped and the build kept.
TEST(UpdateRequirement, MakeValidates) {
    EXPECT_FALSE(UpdateRequirement::make("", "1.0"));
    EXPECT_FALSE(UpdateRequirement::make("1..2", std::nullopt));
    const auto dropped = UpdateRequirement::make("412", "v2");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->minimumBuild(), "412");
    EXPECT_EQ(dropped->minimumVersion(), std::nullopt);
    EXPECT_EQ(UpdateRequirement::make("007", "2.0")->minimumVersion(), "2.0");
    // The build keeps its text as given. It is not rewritten to "7", even though compare treats
    // the two as equal.
    EXPECT_EQ(UpdateRequirement::make("007", "2.0")->minimumBuild(), "007");
    EXPECT_NE(requirement("412", "2.0"), requirement("412"));
    // Equality is on the text, unlike compare: leading zeros make two requirements different
    // although they demand the same build.
    EXPECT_NE(requirement("412"), requirement("0412"));
    EXPECT_EQ(requirement("412"), requirement("412", "1.23456"));
}

TEST(UpdateRequirement, Parse) {
    const auto fetched = [](std::string_view build,
                            std::optional<std::string_view> version = std::nullopt) {
        return FetchOutcome::fetched(requirement(build, version));
    };
    // A readable object without a usable build is an answer, "no requirement", and must not be
    // confused with a failed fetch.
    const auto none = FetchOutcome::fetched(std::nullopt);
    const auto failed = FetchOutcome::failed();
    const struct {
        std::string body;
        FetchOutcome outcome;
    } cases[] = {
        // Not a JSON object.
        {"", failed},
        {"minimumBuild: 412", failed},
        {"[{\"minimumBuild\":\"412\"}]", failed},
        {"\"412\"", failed},
        {"412", failed},
        {"null", failed},
        {"{\"minimumBuild\":\"412\"", failed},
        // Out of a double's range: the parser refuses the whole document.
        {"{\"minimumBuild\":1e400}", failed},
        {"{\"minimumBuild\":-1e400}", failed},
        // An object without a usable build.
        {"{}", none},
        {"{\"minimumVersion\":\"2.0\"}", none},
        {"{\"minimumBuild\":null}", none},
        {"{\"minimumBuild\":true}", none},
        {"{\"minimumBuild\":false}", none},
        {"{\"minimumBuild\":[412]}", none},
        {"{\"minimumBuild\":{\"v\":412}}", none},
        {"{\"minimumBuild\":\"1.2.3.4.5\"}", none},
        {"{\"minimumBuild\":\"\"}", none},
        {"{\"minimumBuild\":\"v412\"}", none},
        {"{\"minimumBuild\":412.5}", none},
        {"{\"minimumBuild\":-3}", none},
        {"{\"minimumBuild\":-3.0}", none},
        {"{\"minimumBuild\":1000000000000000000}", none},
        {"{\"minimumBuild\":1e18}", none},
        {"{\"minimumBuild\":1000000000000000000.0}", none},
        {"{\"minimumBuild\":18446744073709551615}", none},
        {"{\"minimumBuild\":18446744073709551616}", none},
        // Strings and whole numbers.
        {"{\"minimumBuild\":\"412\"}", fetched("412")},
        {"{\"minimumBuild\":\"007\"}", fetched("007")},
        {"{\"minimumBuild\":\"1.2.3.4\"}", fetched("1.2.3.4")},
        {"{\"minimumBuild\":412}", fetched("412")},
        {"{\"minimumBuild\":412.0}", fetched("412")},
        {"{\"minimumBuild\":4.12e2}", fetched("412")},
        {"{\"minimumBuild\":0}", fetched("0")},
        {"{\"minimumBuild\":-0}", fetched("0")},
        {"{\"minimumBuild\":-0.0}", fetched("0")},
        // Exact above 2^53, where a double would round to ...992 or ...000.
        {"{\"minimumBuild\":9007199254740993}", fetched("9007199254740993")},
        {"{\"minimumBuild\":999999999999999999}", fetched("999999999999999999")},
        {"{\"minimumBuild\":9.99999999999999872e17}", fetched("999999999999999872")},
        // The version only when it is a valid version string.
        {"{\"minimumBuild\":\"412\",\"minimumVersion\":\"2.0\"}", fetched("412", "2.0")},
        {"{\"minimumBuild\":\"412\",\"minimumVersion\":2}", fetched("412")},
        {"{\"minimumBuild\":\"412\",\"minimumVersion\":\"1.23456\"}", fetched("412")},
        {"{\"minimumBuild\":\"412\",\"minimumVersion\":\"v2.0\"}", fetched("412")},
        {"{\"minimumBuild\":\"412\",\"minimumVersion\":null}", fetched("412")},
        {"{\"minimumBuild\":412,\"minimumVersion\":\"2.0\",\"notes\":[1]}", fetched("412", "2.0")},
    };
    // Whole numbers count as builds however they are written: 412, 412.0 and 4.12e2 all become
    // "412", and both forms of minus zero become "0". 1e18 needs nineteen digits, so it gives
    // none. 9.99999999999999872e17 is 1e18 - 128, the nearest double below 1e18, and must come out
    // with all its digits.
    for (const auto& c : cases) EXPECT_EQ(UpdateRequirement::parse(c.body), c.outcome) << c.body;
}

TEST(UpdateRequirement, DeepNestingFailsTheDocumentAndTheStoredCopy) {
    using testsupport::nestedArrays;
    const std::string deep = nestedArrays(70'000);
    // The first body nests inside the build itself, the second beside a perfectly good build. Both
    // must fail as a whole, so the depth limit applies to the document and not just to the fields
    // that are read.
    for (const std::string& body :
         {R"({"minimumBuild":)" + deep + "}", R"({"minimumBuild":"412","notes":)" + deep + "}"}) {
        EXPECT_EQ(UpdateRequirement::parse(body), FetchOutcome::failed());
        try {
            static_cast<void>(UpdateRequirement::decode(body));
            ADD_FAILURE() << "decoded a deep copy";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), DecodeError::Kind::dataCorrupted);
        }
    }
    // The object around the arrays takes up one level, so this many arrays bring the document
    // exactly to the limit, which is still accepted.
    const std::string shallow = nestedArrays(JSON::maxDocumentDepth - 1);
    EXPECT_EQ(UpdateRequirement::parse(R"({"minimumBuild":"412","notes":)" + shallow + "}"),
              FetchOutcome::fetched(requirement("412")));
}

TEST(UpdateRequirement, StoredCopyRoundTrips) {
    const struct {
        UpdateRequirement requirement;
        std::string bytes;
    } cases[] = {
        {requirement("412", "2.0"), R"({"minimumBuild":"412","minimumVersion":"2.0"})"},
        {requirement("007"), R"({"minimumBuild":"007"})"},
        {requirement("999999999999999999.1.2.3"), R"({"minimumBuild":"999999999999999999.1.2.3"})"},
    };
    for (const auto& c : cases) {
        // The exact bytes are pinned, including the key order. A missing version leaves its key
        // out instead of writing null.
        EXPECT_EQ(c.requirement.encode(), c.bytes);
        EXPECT_EQ(UpdateRequirement::decode(c.bytes), c.requirement) << c.bytes;
    }
}

TEST(UpdateRequirement, DecodeDropsABadVersion) {
    const struct {
        std::string bytes;
        UpdateRequirement requirement;
    } cases[] = {
        {R"({"minimumBuild":"412","minimumVersion":"1.23456"})", requirement("412")},
        {R"({"minimumBuild":"412","minimumVersion":"v2"})", requirement("412")},
        {R"({"minimumBuild":"412","minimumVersion":2})", requirement("412")},
        {R"({"minimumBuild":"412","minimumVersion":null})", requirement("412")},
        {R"({"minimumVersion":"2.0","minimumBuild":"412","other":1})", requirement("412", "2.0")},
    };
    // A stored version that is malformed, a number or null costs only the version. Key order and
    // unknown keys make no difference.
    for (const auto& c : cases)
        EXPECT_EQ(UpdateRequirement::decode(c.bytes), c.requirement) << c.bytes;
}

TEST(UpdateRequirement, DecodeErrors) {
    using Kind = DecodeError::Kind;
    // Failures of the build carry its key as their path; a document that isn't an object, or isn't
    // JSON, fails with an empty path.
    const std::vector<AnyKey> atBuild{AnyKey::named("minimumBuild")};
    const struct {
        std::string bytes;
        Kind kind;
        std::vector<AnyKey> path;
        std::string description;  // empty: not checked
    } cases[] = {
        {R"({"minimumBuild":"1..2"})", Kind::dataCorrupted, atBuild, "not a build number"},
        {R"({"minimumBuild":""})", Kind::dataCorrupted, atBuild, "not a build number"},
        {R"({"minimumBuild":"v412","minimumVersion":"2.0"})", Kind::dataCorrupted, atBuild,
         "not a build number"},
        {R"({"minimumVersion":"2.0"})", Kind::keyNotFound, atBuild, ""},
        {R"({"minimumBuild":null})", Kind::valueNotFound, atBuild, ""},
        {R"({"minimumBuild":412})", Kind::typeMismatch, atBuild, ""},
        {R"({"minimum_build":"412"})", Kind::keyNotFound, atBuild, ""},
        {R"(["412"])", Kind::typeMismatch, {}, ""},
        {"not json", Kind::dataCorrupted, {}, ""},
        {"", Kind::dataCorrupted, {}, ""},
    };
    // Decode is stricter than parse about the build: the number 412 is a typeMismatch here, though
    // parse accepts it. An absent key, a null and a malformed string each have a kind of their
    // own.
    for (const auto& c : cases) {
        try {
            UpdateRequirement::decode(c.bytes);
            // Reached only when decode didn't throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "decoded " << c.bytes;
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.bytes;
            EXPECT_EQ(error.codingPath(), c.path) << c.bytes;
            if (!c.description.empty()) {
                EXPECT_EQ(error.debugDescription(), c.description) << c.bytes;
            }
        }
    }
}

}  // namespace
}  // namespace marrowby
