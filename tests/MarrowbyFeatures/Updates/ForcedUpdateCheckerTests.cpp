/*
 * Tests ForcedUpdateChecker, which decides whether the running build is too old by combining a
 * stored requirement with one fetched from a site. A typical test stores a copy, sets the fake
 * site's answer, calls start(), waits with settle() and then compares the requirement in force
 * with what is now stored. The stored copy has to be there before start(), which puts it in force
 * before the request is answered. The clock and the six-hour timer are moved by hand, whereas
 * delays of the fake site and transfer timeouts pass in real time.
 */
#include "UpdateRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using Reason = ForcedUpdate::CheckReason;
using test::UpdateRig;
using namespace std::chrono_literals;

// Build 200 lies above the rig's build of 100, so this copy blocks until an answer replaces or
// removes it.
const std::string storedBlock = R"({"minimumBuild":"200","minimumVersion":"2.0"})";

struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    // Compared with the decoded minimumBuild, not with the raw stored text.
    std::optional<std::string> storedAfter;  // the build stored afterwards, absent: key removed
    bool blocked;
};

class CheckerAnswers : public testing::TestWithParam<AnswerCase> {};

// Answers fall into three groups. A status outside success, or a body that is not a JSON object,
// keeps the stored copy. An object without a usable minimumBuild removes it. A usable build
// replaces it, even when it does not block.
TEST_P(CheckerAnswers, ApplyTheOutcomeOverAStoredBlock) {
    const AnswerCase& c = GetParam();
    UpdateRig rig;
    rig.store(storedBlock);
    rig.serve(c.status, c.body);
    rig.checker->start();
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(rig.fetches(), 1);
    EXPECT_EQ(rig.checker->blockingRequirement().has_value(), c.blocked);
    const auto stored = rig.stored();
    if (c.storedAfter) {
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(UpdateRequirement::decode(*stored).minimumBuild(), *c.storedAfter);
    } else {
        EXPECT_FALSE(stored.has_value());
    }
}

// The 404 and 500 bodies name build 1, which would lift the block if they were read, so the status
// must win over the body. The running build is 100: "100.0" counts as equal and does not block,
// "100.1" is higher and does. The stored build keeps its spelling, "100.0" and not "100".
INSTANTIATE_TEST_SUITE_P(
    Table, CheckerAnswers,
    testing::Values(AnswerCase{"NotModified", 304, "", "200", true},
                    AnswerCase{"NotFound", 404, R"({"minimumBuild":"1"})", "200", true},
                    AnswerCase{"ServerError", 500, R"({"minimumBuild":"1"})", "200", true},
                    AnswerCase{"HtmlPage", 200, "<html>maintenance</html>", "200", true},
                    AnswerCase{"Array", 200, "[]", "200", true},
                    AnswerCase{"EmptyObject", 200, "{}", std::nullopt, false},
                    AnswerCase{"BadBuild", 200, R"({"minimumBuild":"1.x"})", std::nullopt, false},
                    AnswerCase{"Lower", 200, R"({"minimumBuild":"99"})", "99", false},
                    AnswerCase{"Equal", 200, R"({"minimumBuild":"100.0"})", "100.0", false},
                    AnswerCase{"Higher", 200, R"({"minimumBuild":"100.1"})", "100.1", true},
                    AnswerCase{"Created", 201, R"({"minimumBuild":"300"})", "300", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A document that would lift the stored block, padded with spaces (still valid JSON) to a size.
struct SizeCase {
    const char* name;
    std::size_t size;
    bool chunked;  // the size is not announced
    bool read;     // the document was read, lifting the block
};

class CheckerBodySize : public testing::TestWithParam<SizeCase> {};

// Past the cap the check fails, the stored block stays, and the transfer is aborted: the site
// is left with most of the body unsent.
TEST_P(CheckerBodySize, ABodyPastTheCapFailsTheCheckAndEndsTheTransfer) {
    const SizeCase& c = GetParam();
    UpdateRig rig;
    rig.store(storedBlock);
    testsupport::FakeResponse answer{
        200, {{"Content-Type", "application/json"}}, R"({"minimumBuild":"1"})"};
    // The document takes 20 bytes, so at the cap 1,048,556 bytes of padding bring it to exactly 1
    // MiB.
    answer.padding = c.size - answer.body.size();
    answer.chunked = c.chunked;
    rig.fake.on("GET", test::releasePath, answer);
    rig.checker->start();
    ASSERT_TRUE(rig.settle());

    // Build 1 is below the running build, so the block is lifted exactly when the body was read;
    // otherwise the stored 200 stays in force.
    EXPECT_EQ(rig.checker->blockingRequirement().has_value(), !c.read);
    ASSERT_TRUE(rig.stored().has_value());
    EXPECT_EQ(UpdateRequirement::decode(*rig.stored()).minimumBuild(), c.read ? "1" : "200");
    // The checker can finish before the site has noticed that the transfer is over, so the site's
    // own record is awaited before its numbers are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.fake.padded().ended; }, 10'000));
    const testsupport::PaddedAnswer sent = rig.fake.padded();
    EXPECT_EQ(sent.size, c.size);
    if (c.read) {
        EXPECT_EQ(sent.written, sent.size);
    } else {
        // For 64 MiB this allows up to 16 MiB, well over the cap, because bytes resting in network
        // buffers count as written although the checker did not read them.
        EXPECT_LT(sent.written, sent.size / 4);
    }
}

constexpr std::size_t kMiB = 1024 * 1024;

// The cap is inclusive: exactly 1 MiB is still read. Both sizes run with and without an announced
// length, so a limit that looked at the announced length alone would fail the chunked case.
INSTANTIATE_TEST_SUITE_P(Table, CheckerBodySize,
                         testing::Values(SizeCase{"AtTheCap", kMiB, false, true},
                                         SizeCase{"AtTheCapChunked", kMiB, true, true},
                                         SizeCase{"Announced", 64 * kMiB, false, false},
                                         SizeCase{"Chunked", 64 * kMiB, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ForcedUpdateChecker, SendsAnUncachedJsonGetWithoutCookies) {
    UpdateRig rig;
    rig.serve(200, "{}");
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    const auto requests = rig.fake.requests();
    // Asserted, not expected, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    EXPECT_FALSE(requests[0].header("Cookie").has_value());
    // One fixed agent for every copy: nothing tells one computer from another.
    EXPECT_EQ(requests[0].header("User-Agent"), "Tesmira/1.4");
}

TEST(ForcedUpdateChecker, StoredBlockShowsBeforeTheDelayedLaunchAnswer) {
    UpdateRig rig;
    rig.store(storedBlock);
    // The 300 ms delay leaves time to look at the state between start() and the answer.
    rig.serve(200, "{}", 300ms);
    // Attached before start(), since the first signal is sent during that call.
    QSignalSpy changes(rig.checker.get(), &ForcedUpdateChecker::requirementChanged);
    rig.checker->start();

    ASSERT_TRUE(rig.checker->isChecking());
    ASSERT_TRUE(rig.checker->blockingRequirement().has_value());
    EXPECT_EQ(rig.checker->blockingRequirement()->minimumVersion(), "2.0");
    // One signal for putting the stored block in force; the second, checked at the end, comes when
    // the empty object lifts it.
    EXPECT_EQ(changes.count(), 1);

    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.checker->blockingRequirement().has_value());
    EXPECT_FALSE(rig.stored().has_value());
    EXPECT_EQ(changes.count(), 2);
}

// The first answer goes from no requirement to build 300 and signals. The second brings the same
// requirement and the third fails, so neither changes anything, and three fetches leave the count
// at one.
TEST(ForcedUpdateChecker, SignalsOnlyOnARealChange) {
    UpdateRig rig;
    rig.serve(200, R"({"minimumBuild":"300"})");
    QSignalSpy changes(rig.checker.get(), &ForcedUpdateChecker::requirementChanged);
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(changes.count(), 1);

    // The clock stands still here, so an activation would be throttled; the timer reason fetches
    // regardless.
    rig.checker->check(Reason::timer);
    ASSERT_TRUE(rig.settle());
    rig.serve(500, "");
    rig.checker->check(Reason::timer);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fetches(), 3);
    EXPECT_EQ(changes.count(), 1);
}

struct ThrottleCase {
    const char* name;
    Reason reason;
    // How far the clock is moved after the launch fetch.
    std::chrono::seconds after;
    bool fetches;
};

class CheckerThrottle : public testing::TestWithParam<ThrottleCase> {};

// After a failed launch fetch: failures count for the throttle too.
TEST_P(CheckerThrottle, OnlyActivationWaitsHalfAnHour) {
    const ThrottleCase& c = GetParam();
    UpdateRig rig;
    rig.serve(500, "");
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    rig.clock.advance(c.after);
    rig.checker->check(c.reason);
    // Read right after check(), because a check that is let through counts as running before the
    // call returns.
    EXPECT_EQ(rig.checker->isChecking(), c.fetches);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fetches(), c.fetches ? 2 : 1);
}

// The limit is 1800 seconds and belongs to the allowed side: at 1799 an activation is dropped, at
// 1800 it fetches. Timer and launch checks fetch even with no time passed.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckerThrottle,
    testing::Values(ThrottleCase{"ActiveAtOnce", Reason::becameActive, 0s, false},
                    ThrottleCase{"ActiveJustInside", Reason::becameActive, 1799s, false},
                    ThrottleCase{"ActiveAtTheBoundary", Reason::becameActive, 1800s, true},
                    ThrottleCase{"ActiveLater", Reason::becameActive, 7200s, true},
                    ThrottleCase{"TimerAtOnce", Reason::timer, 0s, true},
                    ThrottleCase{"LaunchAtOnce", Reason::launch, 0s, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ForcedUpdateChecker, AHeldLaunchRequestCountsAsRunningUntilItIsSentAndAnswered) {
    UpdateRig rig;
    std::vector<std::function<void()>> held;
    // Keeps the callback instead of calling it, so the test chooses when the launch request goes
    // out.
    rig.sendLaunchRequest = [&](std::function<void()> send) { held.push_back(std::move(send)); };
    // Sets the checker up again now that the hook above is in place.
    rig.make("100", ForcedUpdateChecker::defaultTransferTimeoutMs, rig.releaseUrl());
    rig.store(storedBlock);
    rig.serve(200, "{}");
    rig.checker->start();

    // The stored block is in force at once; the request waits, and the check is running.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(rig.checker->blockingRequirement().has_value());
    EXPECT_TRUE(rig.checker->isChecking());
    // The attempt is dated from start(), not from the moment the request is sent.
    EXPECT_EQ(*rig.checker->lastAttempt(), rig.clock.wallNow());
    // Both calls fall into a running check and are dropped, as the single fetch counted below
    // confirms.
    rig.checker->check(Reason::becameActive);
    rig.checker->check(Reason::timer);

    held.front()();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fetches(), 1);
    EXPECT_FALSE(rig.checker->blockingRequirement().has_value());
    // Only the launch check is held: a later check sends at once.
    rig.clock.advance(7h);
    rig.checker->check(Reason::timer);
    EXPECT_EQ(held.size(), 1u);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fetches(), 2);

    // A checker gone before its held request is sent sends nothing.
    rig.checker->check(Reason::launch);
    ASSERT_EQ(held.size(), 2u);
    rig.checker.reset();
    // The callback has outlived its checker and must cope with that when it is called.
    held.back()();
    // A held callback may keep a share of the client, so the callbacks go before the use count is
    // awaited.
    held.clear();
    // Once nothing but the rig holds the client, no request can still be on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.http.use_count() == 1; }, 10'000));
    EXPECT_EQ(rig.fetches(), 2);
}

TEST(ForcedUpdateChecker, DropsEveryCheckDuringAFetch) {
    UpdateRig rig;
    rig.serve(200, "{}", 300ms);
    rig.checker->start();
    ASSERT_TRUE(rig.checker->isChecking());
    // An hour is past the half-hour limit, so the activation below is dropped because of the
    // running fetch and not because of the throttle.
    rig.clock.advance(3600s);
    rig.checker->check(Reason::timer);
    rig.checker->check(Reason::launch);
    rig.checker->check(Reason::becameActive);
    rig.timer.fire();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fetches(), 1);
    // Nothing was queued either.
    EXPECT_FALSE(rig.checker->isChecking());
    // Still the launch time, an hour back on the clock: dropped checks do not count as attempts.
    EXPECT_EQ(*rig.checker->lastAttempt(), rig.clock.wallNow() - 3600s);
}

struct GoneCase {
    const char* name;
    bool answered;  // the answer is in and waits to be applied; else the site holds it
};

class CheckerGoneMidFetch : public testing::TestWithParam<GoneCase> {};

// An answer that would lift the stored block: a checker that is gone neither applies it nor
// crashes, and its going stops a request the site still holds.
TEST_P(CheckerGoneMidFetch, NeitherAppliesNorCrashes) {
    const GoneCase& c = GetParam();
    UpdateRig rig;
    rig.store(storedBlock);
    // Ten minutes is longer than the test will wait, so in the held case the request can end only
    // by being cancelled.
    rig.serve(200, "{}", c.answered ? 0ms : 600s);
    rig.checker->start();
    if (c.answered) {
        // Waits for the client's side of the request, not for the checker, so the answer is in but
        // not yet applied when the checker goes.
        ASSERT_TRUE(rig.http->waitReturned(1));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.fetches() == 1; }, 10'000));
    }
    rig.checker.reset();
    ASSERT_TRUE(rig.http->waitReturned(1));
    // A request that has already returned has nothing left to cancel; one the site still holds is
    // cancelled once.
    EXPECT_EQ(rig.http->cancelled(), c.answered ? 0 : 1);
    // A later turn, where an answer would be applied.
    QCoreApplication::processEvents();
    // An applied "{}" would have removed the copy, so finding it unchanged shows that the answer
    // was dropped.
    EXPECT_EQ(rig.stored(), storedBlock);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckerGoneMidFetch,
                         testing::Values(GoneCase{"AnswerIn", true}, GoneCase{"AnswerHeld", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The timeout is 150 ms and the answer comes after 5000 ms. It ends as a failed check, so the
// stored block stays.
TEST(ForcedUpdateChecker, StalledAnswerFailsUnderTheTimeout) {
    UpdateRig rig("100", 150);
    rig.store(storedBlock);
    rig.serve(200, "{}", 5000ms);
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.checker->blockingRequirement().has_value());
    EXPECT_EQ(rig.stored(), storedBlock);
}

// A site that keeps its answer flowing, a byte every 100 ms, still fails the check once the
// timeout has passed in all: the answer would have lifted the block after six seconds.
TEST(ForcedUpdateChecker, TricklingAnswerFailsUnderTheTimeout) {
    UpdateRig rig("100", 1000);
    rig.store(storedBlock);
    // Sixty bytes of padding at 100 ms each take about 6 seconds, against a timeout of 1000 ms. A
    // limit on silence alone would not trip, as a byte keeps arriving well within it.
    testsupport::FakeResponse trickling{200, {{"Content-Type", "application/json"}}, "{}", {}, 60};
    trickling.trickle = 100ms;
    rig.fake.on("GET", test::releasePath, trickling);
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.checker->blockingRequirement().has_value());
    EXPECT_EQ(rig.stored(), storedBlock);
    EXPECT_LT(rig.fake.padded().written, rig.fake.padded().size);
}

TEST(ForcedUpdateChecker, UnreachableSiteKeepsTheStoredBlock) {
    UpdateRig rig;
    rig.store(storedBlock);
    // Points the checker at a local port where nothing listens, so the connection itself fails and
    // no answer arrives.
    rig.make("100", ForcedUpdateChecker::defaultTransferTimeoutMs,
             QUrl(QString("http://127.0.0.1:%1/download/mac/release.json")
                      .arg(testsupport::FakeService::closedPort())));
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.checker->blockingRequirement().has_value());
    EXPECT_EQ(rig.stored(), storedBlock);
}

// Without a build of its own the checker has nothing to compare. It still loads, fetches and keeps
// the requirement, first 200 and then 999, but does not treat it as blocking.
TEST(ForcedUpdateChecker, NoBuildIsNeverBlocked) {
    UpdateRig rig(std::nullopt);
    rig.store(storedBlock);
    rig.serve(200, R"({"minimumBuild":"999"})");
    rig.checker->start();
    ASSERT_TRUE(rig.checker->requirement().has_value());
    EXPECT_FALSE(rig.checker->blockingRequirement().has_value());
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.checker->requirement()->minimumBuild(), "999");
    EXPECT_FALSE(rig.checker->blockingRequirement().has_value());
}

// An unreadable copy counts as no requirement, yet it is not deleted on loading. The failed fetch
// leaves it in place byte for byte, and the first usable answer, here an empty object, removes it.
TEST(ForcedUpdateChecker, BadStoredCopyReadsAsNoneButStaysUntilAnAnswer) {
    const std::string bad = R"({"minimumBuild":"not a build"})";
    UpdateRig rig;
    rig.store(bad);
    rig.serve(500, "");
    rig.checker->start();
    EXPECT_FALSE(rig.checker->requirement().has_value());
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.checker->requirement().has_value());
    EXPECT_EQ(rig.stored(), bad);

    rig.serve(200, "{}");
    rig.checker->check(Reason::timer);
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.stored().has_value());
}

TEST(ForcedUpdateChecker, StartsOnceAndTheTimerChecksEverySixHours) {
    UpdateRig rig;
    rig.serve(200, "{}");
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    // The second start() must do nothing: the timer was started once and there is still one fetch.
    // The interval of 21600 seconds is 6 times 3600.
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.timer.starts, 1);
    EXPECT_EQ(rig.timer.interval, std::chrono::seconds(21600));
    EXPECT_EQ(rig.fetches(), 1);

    rig.timer.fire();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fetches(), 2);

    // The timer holds the checker weakly.
    rig.checker.reset();
    // Firing after the checker is gone has to pass without touching it.
    rig.timer.fire();
}

// Uses the real timer at 1 ms. Waiting for a second call shows that it rearms, since a single-shot
// timer would stop at one; the wait also runs the event loop meanwhile.
TEST(BootTimeTimerSource, FiresAndRearms) {
    BootTimeTimerSource source;
    ASSERT_TRUE(source.isValid());
    int fired = 0;
    source.start(std::chrono::milliseconds(1), [&] { ++fired; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired >= 2; }, 10'000));
}

}  // namespace
}  // namespace marrowby
