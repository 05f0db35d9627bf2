/*
 * Checks how a fetched update feed becomes an entry holding a build, a version and a page. The
 * parameterised table feeds one document per case to UpdateFeed::parse: without a usable build
 * there is no entry, while a bad version or page is merely left out. A separate test covers deeply
 * nested documents on both sides of the JSON depth limit.
 */
#include "MarrowbyCore/Updates/UpdateFeed.h"

#include "MarrowbyCore/JSON/JSON.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace marrowby {
namespace {

struct FeedCase {
    const char* name;
    const char* body;
    // Nullopt means the whole feed is refused; an entry with empty optionals means only those
    // fields were dropped.
    std::optional<UpdateFeedEntry> expected;
};

class UpdateFeedParse : public testing::TestWithParam<FeedCase> {};

TEST_P(UpdateFeedParse, ReadsTheBuildByTheReleaseDocumentsRules) {
    EXPECT_EQ(UpdateFeed::parse(GetParam().body), GetParam().expected);
}

// The lambda turns each case's name into the test's name, so names must be unique and use only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateFeedParse,
    testing::Values(
        FeedCase{"Full", R"({"build":"212","version":"1.5","page":"https://x.example/d"})",
                 UpdateFeedEntry{"212", "1.5", "https://x.example/d"}},
        FeedCase{"IntegerBuild", R"({"build":212})", UpdateFeedEntry{"212", {}, {}}},
        FeedCase{"LargeIntegerStaysExact", R"({"build":999999999999999999})",
                 UpdateFeedEntry{"999999999999999999", {}, {}}},
        FeedCase{"WholeFloat", R"({"build":212.0})", UpdateFeedEntry{"212", {}, {}}},
        FeedCase{"FractionFloat", R"({"build":212.5})", std::nullopt},
        FeedCase{"TooLarge", R"({"build":1000000000000000000})", std::nullopt},
        FeedCase{"Negative", R"({"build":-1})", std::nullopt},
        FeedCase{"Boolean", R"({"build":true})", std::nullopt},
        FeedCase{"Null", R"({"build":null})", std::nullopt},
        FeedCase{"NotABuildNumber", R"({"build":"2.x"})", std::nullopt},
        FeedCase{"MissingBuild", R"({"version":"1.5"})", std::nullopt},
        FeedCase{"BadVersionDropped", R"({"build":"212","version":"v1.5"})",
                 UpdateFeedEntry{"212", {}, {}}},
        FeedCase{"NumericVersionDropped", R"({"build":"212","version":1.5})",
                 UpdateFeedEntry{"212", {}, {}}},
        FeedCase{"PageNotText", R"({"build":"212","page":7})", UpdateFeedEntry{"212", {}, {}}},
        FeedCase{"Array", R"([{"build":"212"}])", std::nullopt},
        FeedCase{"NotJson", "<html>", std::nullopt}, FeedCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The build and the version are copied and written out again, which recurses once per level.
TEST(UpdateFeedParse, RefusesDeepNestingBeforeWalkingIt) {
    using testsupport::nestedArrays;
    for (const char* key : {"build", "version", "page", "other"}) {
        SCOPED_TRACE(key);
        // For "build" the document holds that key twice, first "212" and then the nested value;
        // the other keys leave the good build alone.
        const std::string prefix = std::string(R"({"build":"212",")") + key + "\":";
        // Past the limit the whole feed is refused, whichever key holds the nesting, even one the
        // entry doesn't use.
        EXPECT_EQ(UpdateFeed::parse(prefix + nestedArrays(70'000) + "}"), std::nullopt);
        // Nesting a document may carry is read as before.
        const auto entry =
            UpdateFeed::parse(prefix + nestedArrays(JSON::maxDocumentDepth - 1) + "}");
        // Within the limit an array under version, page or an unknown key is ignored, but as a
        // build it leaves no entry.
        EXPECT_EQ(entry.has_value(), std::string_view(key) != "build");
    }
}

}  // namespace
}  // namespace marrowby
