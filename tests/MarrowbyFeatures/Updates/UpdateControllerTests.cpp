/*
 * Runs the update controller and its notifier against a loopback feed, and checks what the user is
 * told, what is fetched and what is kept in the settings. A test serves an answer, calls start(),
 * sets off a check by hand, by launch or by the manual timer, and lets settle() turn the event
 * loop until the check has ended. Settings outlive a controller, so calling make() again stands
 * for a restart of the application. The last tests cover the settings pane's version text and the
 * helper that ends the sheets attached to a list of windows.
 */
#include "UpdateRig.h"

#include "MarrowbyFeatures/Settings/UpdatesPane.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateSheet.h"
#include "MarrowbyFeatures/Updates/SheetEnding.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using test::UpdaterRig;
using Kind = UpdateCheckResult::Kind;

class UpdateControllerTest : public testing::Test {
protected:
    void TearDown() override {
        // Done here and not left to the rig's destructor: deferred deletions must run after the
        // controller has gone but before the rig's members do, and no event loop turns in between.
        rig.controller.reset();
        // What the controller left to deleteLater goes before the rig's client and settings.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The user's check with the automatic ones off, so the fake sees that check alone.
    QMessageBox* userCheck() {
        // Must come before start(), which with automatic checks on and no stored last check would
        // fetch at once.
        rig.settings.setValue(UpdateNotifier::automaticKey, false);
        rig.controller->start();
        rig.controller->checkForUpdates();
        // A null return covers a check that never ended as well as a missing window, so callers
        // assert on it before use.
        if (!rig.settle()) return nullptr;
        return rig.controller->resultWindow();
    }

    // QMessageBox orders its buttons by platform convention, so the texts are sorted to compare
    // equal everywhere.
    static QStringList buttonTexts(QMessageBox* box) {
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        texts.sort();
        return texts;
    }

    UpdaterRig rig;
};

TEST_F(UpdateControllerTest, WithoutAFeedThereIsNoUpdater) {
    // Replaces the controller that the rig built with a feed. From here standard() is null, so the
    // rig's notifier() and settle(), which dereference it, can't be used in this test.
    rig.make(QString());
    rig.controller->start();
    rig.controller->checkForUpdates();
    EXPECT_EQ(rig.controller->standard(), nullptr);
    EXPECT_FALSE(rig.controller->canCheckForUpdates());
    EXPECT_EQ(rig.controller->checkingWindow(), nullptr);
    EXPECT_TRUE(rig.fake.requests().empty());

    // The pane shows the version and build it is given, here 212, not the build 100 that the rig
    // gives its notifier.
    UpdatesPane pane(rig.controller.get(), {"1.4", "212", "site.example", "en_US"}, &rig.clock);
    EXPECT_EQ(pane.versionLine()->text(), QStringLiteral("Tesmira 1.4 (212)"));
    EXPECT_EQ(pane.note()->text(), QStringLiteral("Updates are off in development builds."));
    EXPECT_EQ(pane.automaticToggle(), nullptr);
    EXPECT_EQ(pane.checkButton(), nullptr);
    EXPECT_EQ(pane.lastChecked(), nullptr);
}

TEST_F(UpdateControllerTest, StartingTwiceChangesNothing) {
    rig.serve(200, R"({"build":"100"})");
    rig.controller->start();
    UpdateNotifier* first = rig.controller->standard();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(rig.settle());
    rig.controller->start();
    EXPECT_EQ(rig.controller->standard(), first);
    // A second start() must neither arm the timer again nor repeat the launch fetch, which the
    // single path below confirms.
    EXPECT_EQ(rig.timer.starts, 1);
    EXPECT_EQ(rig.paths(), std::vector<std::string>{test::feedPath});
}

TEST_F(UpdateControllerTest, AFeedThatIsNotHttpsLogsOneLineAndTheControllerStays) {
    // Covers plain http, a relative path, another scheme, https without a host and text that is no
    // URL. The rig sets loopbackHttp, yet the http entry is still refused, because its host isn't
    // a loopback one.
    for (const char* feed : {"http://updates.example/feed.json", "updates/feed.json",
                             "ftp://updates.example/feed.json", "https://", "not a url at all"}) {
        SCOPED_TRACE(feed);
        rig.make(QString::fromUtf8(feed));
        testing::internal::CaptureStderr();
        rig.controller->start();
        rig.controller->start();
        const std::string log = testing::internal::GetCapturedStderr();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(log.rfind("Tesmira: update notifier didn't start: ", 0), 0u) << log;
        // Two calls to start() and one newline: the second call doesn't log the reason again.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        // Unlike an empty feed, a bad one leaves the command enabled, so the user can ask and be
        // told the reason.
        EXPECT_TRUE(rig.controller->canCheckForUpdates());

        // The user's check reports the reason instead of reaching anything.
        rig.controller->checkForUpdates();
        QMessageBox* box = rig.controller->resultWindow();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Couldn't check for updates."));
        EXPECT_FALSE(box->informativeText().isEmpty());
    }
    EXPECT_TRUE(rig.fake.requests().empty());
}

// One answer of the feed and what the user should see for it. An empty page means that nothing may
// be opened.
struct CheckCase {
    const char* name;
    int status;
    std::string body;
    QString text;
    QStringList buttons;  // sorted
    QUrl page;            // what "Open Download Page" opens
};

class UserChecks : public UpdateControllerTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(UserChecks, ReadOnlyTheFeedAndSayWhatItFound) {
    const CheckCase& c = GetParam();
    rig.serve(c.status, c.body);
    QMessageBox* box = userCheck();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), c.text);
    EXPECT_EQ(buttonTexts(box), c.buttons);
    // The window that showed progress may be gone or merely hidden; either will do.
    EXPECT_TRUE(rig.controller->checkingWindow() == nullptr ||
                !rig.controller->checkingWindow()->isVisible());

    const auto requests = rig.fake.requests();
    // With automatic checks off, the one request has to be the user's own. The size is asserted
    // first because the lines below index into the list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, test::feedPath);
    EXPECT_EQ(requests[0].header("User-Agent"), "Tesmira/1.4");
    EXPECT_FALSE(requests[0].header("Cookie").has_value());

    // If the button were missing, the loop would click nothing and the comparison after it would
    // fail on an empty list.
    if (!c.page.isEmpty()) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QLatin1String("Open Download Page")) button->click();
        EXPECT_EQ(rig.urls.opened, std::vector<QUrl>{c.page});
    } else {
        EXPECT_TRUE(rig.urls.opened.empty());
    }
}

const QStringList newerButtons{"Not Now", "Open Download Page"};
const QStringList okButton{"OK"};
const QUrl sitePage("https://site.example/download");

// The build alone decides. Against the rig's build 100, 100.1 is newer, 100.0 is the same and 99
// is older, while a feed without a build fails even when its version says 9.9. A build may be a
// string or a number, but not a boolean. A version that can't be used, such as x, is replaced by
// the build in the text, and a page that isn't https gives way to the site's own.
INSTANTIATE_TEST_SUITE_P(
    Table, UserChecks,
    testing::Values(
        CheckCase{"Newer", 200, R"({"build":"100.1","version":"1.5"})", "Tesmira 1.5 is available.",
                  newerButtons, sitePage},
        CheckCase{"NewerWithItsOwnPage", 200,
                  R"({"build":101,"version":"1.5","page":"https://get.example/1.5"})",
                  "Tesmira 1.5 is available.", newerButtons, QUrl("https://get.example/1.5")},
        CheckCase{"NewerPlainHttpPageIgnored", 200,
                  R"({"build":"101","version":"1.5","page":"http://get.example/1.5"})",
                  "Tesmira 1.5 is available.", newerButtons, sitePage},
        CheckCase{"NewerWithoutVersionNamesTheBuild", 200, R"({"build":"101","version":"x"})",
                  "Tesmira 101 is available.", newerButtons, sitePage},
        CheckCase{"Same",
                  200,
                  R"({"build":"100.0","version":"1.4"})",
                  "Tesmira is up to date.",
                  okButton,
                  {}},
        CheckCase{"Older",
                  200,
                  R"({"build":"99","version":"1.3"})",
                  "Tesmira is up to date.",
                  okButton,
                  {}},
        CheckCase{
            "ServerError", 500, R"({"build":"101"})", "Couldn't check for updates.", okButton, {}},
        CheckCase{"NotFound", 404, "", "Couldn't check for updates.", okButton, {}},
        CheckCase{"NotJson", 200, "<html>", "Couldn't check for updates.", okButton, {}},
        CheckCase{
            "NoBuild", 200, R"({"version":"9.9"})", "Couldn't check for updates.", okButton, {}},
        CheckCase{
            "BadBuild", 200, R"({"build":true})", "Couldn't check for updates.", okButton, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateControllerTest, AFailureSaysWhy) {
    rig.serve(503, "");
    QMessageBox* box = userCheck();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("503")))
        << box->informativeText().toStdString();
}

TEST_F(UpdateControllerTest, AFeedPastTheCapIsRefusedAndSaysSo) {
    testsupport::FakeResponse answer{
        200, {{"Content-Type", "application/json"}}, R"({"build":"101","version":"1.5"})"};
    // The JSON itself is valid and names a newer build, so size is the one reason to refuse it.
    // Chunked transfer announces no length, which means the client has to notice the excess while
    // it reads.
    answer.padding = 64 * 1024 * 1024;
    answer.chunked = true;
    rig.fake.on("GET", test::feedPath, answer);
    QMessageBox* box = userCheck();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Couldn't check for updates."));
    EXPECT_EQ(box->informativeText(), QStringLiteral("The update feed is too large."));
    // A refused feed doesn't count as a check, so no date is stored.
    EXPECT_FALSE(rig.notifier().lastCheck().has_value());
    // The count of written bytes can still grow until the fake has stopped sending, so it is read
    // after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.fake.padded().ended; }, 10'000));
    // A quarter leaves room for bytes already sitting in socket buffers and still proves that the
    // transfer was cut short, far from the full 64 MiB.
    EXPECT_LT(rig.fake.padded().written, rig.fake.padded().size / 4);
}

TEST_F(UpdateControllerTest, CancelEndsTheCheckWithoutAWord) {
    // The two seconds keep the check running while its window is examined and cancelled.
    rig.serve(200, R"({"build":"101"})", 2s);
    rig.settings.setValue(UpdateNotifier::automaticKey, false);
    rig.controller->start();
    rig.controller->checkForUpdates();
    QDialog* checking = rig.controller->checkingWindow();
    ASSERT_NE(checking, nullptr);
    EXPECT_TRUE(checking->isVisible());
    auto* label = checking->findChild<QLabel*>(QStringLiteral("checking"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Checking for updates…"));

    QSignalSpy checked(rig.controller->standard(), &UpdateNotifier::checked);
    checking->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    // Cancelling clears isChecking() at once, while the fetch may still be on its way back. That
    // is why the wait below is for isIdle(): settle() would return immediately and prove nothing.
    EXPECT_FALSE(rig.notifier().isChecking());
    // The stopped fetch has come back and been dropped: nothing of it can come any more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.notifier().isIdle(); }, 10'000));
    EXPECT_EQ(checked.count(), 0);
    EXPECT_EQ(rig.controller->resultWindow(), nullptr);
    EXPECT_FALSE(rig.notifier().lastCheck().has_value());
}

// The answer to a cancelled check is in before the cancel, and the next check is answered
// otherwise: only the next check's answer is applied.
TEST_F(UpdateControllerTest, AnAnswerInWhenItsCheckIsCancelledIsDropped) {
    // Build 101 is newer than the rig's 100, so if this answer slipped through, the result window
    // would offer it.
    rig.serve(200, R"({"build":"101","version":"1.5"})");
    rig.settings.setValue(UpdateNotifier::automaticKey, false);
    rig.controller->start();
    QSignalSpy checked(rig.controller->standard(), &UpdateNotifier::checked);
    rig.notifier().check(UpdateNotifier::Trigger::user);
    // Its application waits for the event loop.
    ASSERT_TRUE(rig.http->waitReturned(1));
    // The wait above blocked this thread without turning the event loop, so the answer is in but
    // not applied. Stopping the transfer is too late here; the cancel has to make the notifier
    // discard a result it already has.
    rig.notifier().cancel();
    rig.serve(200, R"({"build":"100","version":"1.4"})");
    rig.notifier().check(UpdateNotifier::Trigger::user);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.notifier().isIdle(); }, 10'000));

    EXPECT_EQ(rig.fake.requests().size(), 2u);
    // Two requests but one signal: the cancelled check reports nothing, and the one after it
    // reports as usual.
    EXPECT_EQ(checked.count(), 1);
    ASSERT_NE(rig.controller->resultWindow(), nullptr);
    EXPECT_EQ(rig.controller->resultWindow()->text(), QStringLiteral("Tesmira is up to date."));
    // Neither the dropped 101 nor the current 100 may leave a trace as an announced build, or a
    // later automatic check could stay silent about 101.
    EXPECT_FALSE(rig.settings.contains(UpdateNotifier::announcedKey));
}

TEST_F(UpdateControllerTest, AutomaticChecksAnnounceEachNewerBuildOnce) {
    rig.serve(200, R"({"build":"101","version":"1.5"})");
    rig.controller->start();
    ASSERT_NE(rig.controller->standard(), nullptr);
    // Attached after start() but still in time, because the answer is applied from the event loop,
    // which first turns in settle().
    QSignalSpy spoken(rig.controller->standard(), &UpdateNotifier::speak);
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(spoken.count(), 1);
    ASSERT_NE(rig.controller->resultWindow(), nullptr);
    EXPECT_EQ(rig.controller->resultWindow()->text(), QStringLiteral("Tesmira 1.5 is available."));
    EXPECT_EQ(rig.timer.interval, std::chrono::hours(24));

    // The same build again, from the timer and from a restart: nothing said.
    rig.timer.fire();
    ASSERT_TRUE(rig.settle());
    // The new controller starts with nothing in memory, so its silence about build 101 has to come
    // from the settings.
    rig.make(QString::fromStdString(rig.fake.baseURL()) + "updates/feed.json");
    // Moves past the daily limit so that the restart does fetch. Without it no check would run,
    // and the silence would prove nothing.
    rig.clock.advance(25h);
    rig.controller->start();
    // The earlier spy watched the notifier of the controller that make() destroyed, so the new one
    // needs its own.
    QSignalSpy again(rig.controller->standard(), &UpdateNotifier::speak);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(again.count(), 0);

    // A build the feed had not named before is announced.
    rig.serve(200, R"({"build":"102","version":"1.6"})");
    rig.timer.fire();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(again.count(), 1);
    // The user's own check always answers.
    rig.controller->checkForUpdates();
    ASSERT_TRUE(rig.settle());
    // Build 102 was announced a moment ago, yet the count goes from 1 to 2: the record of
    // announced builds holds back automatic checks, not the user's.
    EXPECT_EQ(again.count(), 2);
    // Launch, timer, restart, timer with build 102 and the user's check make five. This shows that
    // the silent checks did reach the feed.
    EXPECT_EQ(rig.fake.requests().size(), 5u);
}

TEST_F(UpdateControllerTest, AutomaticChecksSayNothingButNews) {
    // The same build, an older one, a server error and JSON that is no object.
    for (const auto& [status, body] :
         {std::pair{200, R"({"build":"100"})"}, std::pair{200, R"({"build":"99"})"},
          std::pair{500, ""}, std::pair{200, "[]"}}) {
        SCOPED_TRACE(body);
        // Drops the last check stored by the round before, which would otherwise keep this round's
        // launch check from running.
        rig.settings.clear();
        rig.make(QString::fromStdString(rig.fake.baseURL()) + "updates/feed.json");
        rig.serve(status, body);
        rig.controller->start();
        QSignalSpy spoken(rig.controller->standard(), &UpdateNotifier::speak);
        QSignalSpy checked(rig.controller->standard(), &UpdateNotifier::checked);
        ASSERT_TRUE(rig.settle());
        // The signal comes once even when the check fails; being quiet applies to speak and the
        // result window alone.
        EXPECT_EQ(checked.count(), 1);
        EXPECT_EQ(spoken.count(), 0);
        EXPECT_EQ(rig.controller->resultWindow(), nullptr);
    }
}

// An empty lastCheckAgo means that no date is stored. The launchFetches field counts requests made
// by start(), before the timer fires.
struct DueCase {
    const char* name;
    std::optional<std::chrono::hours> lastCheckAgo;
    bool automatic;
    int launchFetches;
};

class AutomaticAtStart : public UpdateControllerTest,
                         public testing::WithParamInterface<DueCase> {};

TEST_P(AutomaticAtStart, ChecksWhenTheLastCheckIsADayOld) {
    const DueCase& c = GetParam();
    rig.serve(200, R"({"build":"100"})");
    rig.settings.setValue(UpdateNotifier::automaticKey, c.automatic);
    if (c.lastCheckAgo) {
        // Reckoned from the manual clock, which stands still during the test, so an age of 24
        // hours is exact. The setting holds milliseconds since the epoch.
        const auto at = rig.clock.wallNow() - *c.lastCheckAgo;
        rig.settings.setValue(
            UpdateNotifier::lastCheckKey,
            static_cast<qint64>(
                std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch())
                    .count()));
    }
    rig.controller->start();
    // Returns at once when start() began no check, so the cases that expect zero fetches don't
    // wait.
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fake.requests().size(), static_cast<std::size_t>(c.launchFetches));
    // The timer checks whatever the last check's age, while automatic checks are on.
    rig.timer.fire();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.fake.requests().size(),
              static_cast<std::size_t>(c.launchFetches + (c.automatic ? 1 : 0)));
}

// The limit is inclusive: 23 hours fetches nothing at launch, 24 hours fetches once. After the
// timer fires, HourAgo has one request in all, ADay has two, and Off still has none although it
// has never checked.
INSTANTIATE_TEST_SUITE_P(Table, AutomaticAtStart,
                         testing::Values(DueCase{"Never", std::nullopt, true, 1},
                                         DueCase{"HourAgo", 1h, true, 0},
                                         DueCase{"JustUnderADay", 23h, true, 0},
                                         DueCase{"ADay", 24h, true, 1},
                                         DueCase{"Off", std::nullopt, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateControllerTest, APaneWithAFeedShowsTheControlsAndTheLastCheck) {
    rig.serve(200, R"({"build":"100"})");
    // Keeps start() from checking, so the pane first appears with no date to show.
    rig.settings.setValue(UpdateNotifier::automaticKey, false);
    rig.controller->start();
    UpdatesPane pane(rig.controller.get(), {"1.4", "212", "site.example", "en_US"}, &rig.clock);
    pane.show();
    ASSERT_NE(pane.automaticToggle(), nullptr);
    EXPECT_EQ(pane.automaticToggle()->text(), QStringLiteral("Check for updates automatically"));
    EXPECT_FALSE(pane.automaticToggle()->isChecked());
    ASSERT_NE(pane.checkButton(), nullptr);
    EXPECT_EQ(pane.checkButton()->text(), QStringLiteral("Check for Updates…"));
    EXPECT_EQ(pane.note()->text(),
              QStringLiteral("Updates come from site.example. Tesmira tells you when a new version "
                             "is out and opens its download page; it installs nothing itself, and "
                             "the check sends no information about your computer."));
    // No date, no text.
    EXPECT_FALSE(pane.lastChecked()->isVisible());

    // The checking window appearing shows that the pane's button goes through the controller, like
    // the command itself.
    pane.checkButton()->click();
    ASSERT_NE(rig.controller->checkingWindow(), nullptr);
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(pane.lastChecked()->isVisible());
    EXPECT_TRUE(pane.lastChecked()->text().startsWith(QStringLiteral("Last checked ")));

    rig.clock.advance(2h);
    // Hiding and showing the pane makes it work out the age again; the two hours are those just
    // added to the manual clock.
    pane.hide();
    pane.show();
    EXPECT_EQ(pane.lastChecked()->text(), QStringLiteral("Last checked 2 hours ago"));
}

TEST_F(UpdateControllerTest, TheToggleWritesOnlyItsChangesAndSurvivesRebuilds) {
    rig.serve(200, R"({"build":"100"})");
    rig.controller->start();
    ASSERT_TRUE(rig.settle());
    // Automatic checks are on by default without being stored, and a finished check doesn't write
    // the key either.
    ASSERT_FALSE(rig.settings.contains(UpdateNotifier::automaticKey));
    {
        UpdatesPane pane(rig.controller.get(), {}, &rig.clock);
        pane.show();
        EXPECT_TRUE(pane.automaticToggle()->isChecked());
        // The first display writes nothing.
        EXPECT_FALSE(rig.settings.contains(UpdateNotifier::automaticKey));
        pane.automaticToggle()->click();
    }
    EXPECT_FALSE(rig.notifier().automaticChecks());
    {
        UpdatesPane pane(rig.controller.get(), {}, &rig.clock);
        EXPECT_FALSE(pane.automaticToggle()->isChecked());
    }
    // Off: the timer fetches nothing.
    const auto before = rig.fake.requests().size();
    rig.timer.fire();
    // Read with no turn of the event loop since fire(), so a check that had begun would still
    // count as running.
    EXPECT_FALSE(rig.notifier().isChecking());
    EXPECT_EQ(rig.fake.requests().size(), before);
}

TEST(UpdatesPane, EachMissingVersionValueGetsItsOwnQuestionMark) {
    using V = std::optional<std::string>;
    // Each value falls back on its own, so a known build is still shown beside an unknown version.
    const std::tuple<V, V, QString> cases[] = {{"1.4", "212", "1.4 (212)"},
                                               {std::nullopt, "212", "? (212)"},
                                               {"1.4", std::nullopt, "1.4 (?)"},
                                               {std::nullopt, std::nullopt, "? (?)"}};
    for (const auto& [version, build, text] : cases)
        EXPECT_EQ(UpdatesPane::versionText(version, build), text);
}

// A sheet whose dismissal is refused, as a guarded sheet of another part could be.
class StubbornSheet final : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog also sends Escape and close() through reject(), so an empty override refuses those
    // as well.
    void reject() override {}
};

TEST(SheetEnding, EndsEverySheetInWindowOrderAndPassesOverOneThatStays) {
    // The windows are the dialogs' parents and delete them, which is why the raw pointers below
    // need no cleanup.
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < 4; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->show();
    }
    const auto sheet = [](QDialog* dialog) {
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
        return dialog;
    };
    const auto requirement = UpdateRequirement::make("300", "3.0");
    auto* forced = new ForcedUpdateSheet(*requirement,
                                         ForcedUpdateBundle::forSite("100", "1.4", "site.example"),
                                         {}, windows[0].get());
    // This sheet ignores reject(), so ending it takes more than the plain dialogs need.
    forced->open();
    QDialog* plainA = sheet(new QDialog(windows[1].get()));
    // Two sheets on one window: once the first has ended, the helper has to look at the same
    // window again.
    QDialog* plainB = sheet(new QDialog(windows[1].get()));
    QDialog* stubborn = sheet(new StubbornSheet(windows[2].get()));
    QDialog* last = sheet(new QDialog(windows[3].get()));
    // A shown dialog that is no sheet stays.
    auto* modeless = new QDialog(windows[3].get());
    modeless->show();

    // Counts the sheets that really ended: forced, plainA, plainB and last make four. The stubborn
    // one is tried but not counted, and the modeless dialog is no sheet.
    EXPECT_EQ(
        endAttachedSheets({windows[0].get(), windows[1].get(), windows[2].get(), windows[3].get()}),
        4);
    EXPECT_FALSE(forced->isVisible());
    EXPECT_FALSE(plainA->isVisible());
    EXPECT_FALSE(plainB->isVisible());
    EXPECT_TRUE(stubborn->isVisible());
    // Its window comes after the stubborn one's, so the refusal neither stopped the walk nor
    // trapped it in a loop.
    EXPECT_FALSE(last->isVisible());
    EXPECT_TRUE(modeless->isVisible());
    // Only the third window still has a sheet. The fourth reports none although its modeless
    // dialog is visible.
    for (const auto& window : windows)
        EXPECT_EQ(attachedSheet(window.get()) != nullptr, window.get() == windows[2].get());
}

}  // namespace
}  // namespace marrowby
