// The start-up order, with and without an account model.
#include "ShellFixture.h"

#include "../AppModel/ServiceModelFixture.h"

#include "FakeAccountService.h"
#include "FakeService.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/RootView/Startup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <iterator>

namespace marrowby::test {
namespace {

class Startup : public ShellFixture {
protected:
    StartupSteps recording(std::function<std::unique_ptr<AppModel>()> makeModel) {
        StartupSteps steps;
        const auto note = [this](const char* step) {
            return [this, step] { order.emplace_back(step); };
        };
        steps.startTelemetry = note("telemetry");
        steps.registerFonts = note("fonts");
        steps.installStyle = note("style");
        steps.makeModel = [this, makeModel] {
            order.emplace_back("model");
            return makeModel();
        };
        steps.installBrowserSignIn = [this](AppModel&) { order.emplace_back("browserSignIn"); };
        steps.startUpdater = note("updater");
        steps.startForcedUpdateCheck = note("forcedUpdate");
        steps.openFirstWindow = [this](AppModel&) { order.emplace_back("window"); };
        steps.checkAppLocation = note("location");
        return steps;
    }

    std::vector<std::string> order;
};

TEST_F(Startup, RunsTheStepsInOrderAndChecksTheLocationWhenLaunchingEnds) {
    auto built = runStartup(recording([this] {
        return std::make_unique<AppModel>(
            std::make_shared<DemoAPI>(std::string(DemoAPI::placeholderBaseURL)), openStore(),
            std::nullopt, nullptr, nullptr);
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"telemetry", "fonts", "style", "model", "updater",
                                               "forcedUpdate", "window"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(order.back(), "location");
    EXPECT_TRUE(waitIdle(*built));
}

TEST_F(Startup, InstallsTheBrowserSignInWhenTheModelHasAnAccount) {
    testsupport::FakeService service;
    testsupport::FakeAccountService accounts{clock};
    serveAnonymousTokens(service);
    auto built = runStartup(recording([&] {
        return AppEnvironment::makeModel(
            fakeDependencies(dir, clock, scheduler, service, accounts));
    }));
    ASSERT_NE(built->account(), nullptr);
    EXPECT_EQ(order,
              (std::vector<std::string>{"telemetry", "fonts", "style", "model", "browserSignIn",
                                        "updater", "forcedUpdate", "window"}));
    EXPECT_TRUE(waitIdle(*built));
}

// The window's answers, scripted; each question is recorded with the cause it named.
class StoreAnswers : public ServiceModelFixture {
protected:
    StoreProblemAnswer answering(std::vector<StoreProblemWindow::Choice> choices) {
        return [this, choices](const StoreUnavailable& problem) {
            asked.push_back(problem.error().cause());
            if (before) before();
            return choices.at(asked.size() - 1);
        };
    }
    std::unique_ptr<AppModel> make(std::vector<StoreProblemWindow::Choice> choices) {
        return makeModelAsking(dependencies(), answering(std::move(choices)), day, noticing());
    }
    StoreProblemNotice noticing() {
        return [this](const QString& text) { notices.push_back(text); };
    }

    const std::filesystem::path file = dir / "data" / "marrowby.sqlite";
    const Date day = toDate(std::chrono::sys_days{std::chrono::year{2026} / 12 / 16});
    std::vector<StoreError::Cause> asked;
    std::vector<QString> notices;
    std::function<void()> before;
};

TEST_F(StoreAnswers, ADamagedFileIsAskedAboutSetAsideOnlyWhenChosenThenANewOneStarts) {
    std::filesystem::create_directories(file.parent_path());
    const std::string garbage(8192, 'g');
    std::ofstream(file, std::ios::binary) << garbage;

    // Quit: no model, the file as it was, nothing made beside it.
    EXPECT_EQ(make({StoreProblemWindow::Choice::quit}), nullptr);
    EXPECT_EQ(asked, std::vector<StoreError::Cause>{StoreError::Cause::damaged});
    EXPECT_EQ(bytesOf(file), garbage);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    asked.clear();
    std::unique_ptr<AppModel> made = make({StoreProblemWindow::Choice::startNew});
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(waitLoaded(*made));
    EXPECT_EQ(made->store()->path(), file);
    EXPECT_FALSE(made->store()->isTemporary());
    EXPECT_TRUE(made->isLocalLoaded());
    EXPECT_TRUE(made->items().empty());
    EXPECT_EQ(bytesOf(dir / "data" / "marrowby.sqlite.damaged-2026-12-16"), garbage);
    EXPECT_TRUE(waitIdle(*made));
}

TEST_F(StoreAnswers, AFolderThatCannotBeUsedOffersTryAgainAndATemporaryStore) {
    std::ofstream(dir / "data") << "not a folder";
    // Try Again after the cause went away opens the store where it belongs.
    before = [this] {
        if (asked.size() == 2) std::filesystem::remove(dir / "data");
    };
    std::unique_ptr<AppModel> made =
        make({StoreProblemWindow::Choice::tryAgain, StoreProblemWindow::Choice::tryAgain});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(asked, (std::vector<StoreError::Cause>{StoreError::Cause::access,
                                                     StoreError::Cause::access}));
    EXPECT_EQ(made->store()->path(), file);
    EXPECT_TRUE(waitIdle(*made));
    made.reset();

    // A new collection where no file can live: this run only, in a temporary store that goes
    // with it.
    std::filesystem::remove_all(dir / "data");
    std::ofstream(dir / "data") << "not a folder";
    before = {};
    asked.clear();
    made = make({StoreProblemWindow::Choice::startNew});
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->store()->isTemporary());
    const std::filesystem::path temporary = made->store()->path();
    EXPECT_TRUE(std::filesystem::exists(temporary));
    EXPECT_TRUE(waitIdle(*made));
    made.reset();
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

// A store opened ahead of the model is the model's; one that failed is asked about like any
// other, and Try Again opens the store anew instead of taking the same failure.
TEST_F(StoreAnswers, AStoreOpenedAheadIsTakenOnceWhateverBecameOfIt) {
    AppEnvironment::Dependencies deps = dependencies();
    deps.storeOpening = AppEnvironment::openStoreAhead(file, clock);
    std::unique_ptr<AppModel> made = makeModelAsking(deps, answering({}), day, noticing());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(made->store()->path(), file);
    EXPECT_FALSE(deps.storeOpening->valid());
    EXPECT_TRUE(waitIdle(*made));
    made.reset();

    std::promise<std::shared_ptr<LocalStore>> failing;
    failing.set_exception(
        std::make_exception_ptr(StoreError("the folder refused", StoreError::Cause::access)));
    deps.storeOpening =
        std::make_shared<std::future<std::shared_ptr<LocalStore>>>(failing.get_future());
    made =
        makeModelAsking(deps, answering({StoreProblemWindow::Choice::tryAgain}), day, noticing());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(asked, std::vector<StoreError::Cause>{StoreError::Cause::access});
    EXPECT_EQ(made->store()->path(), file);
    EXPECT_FALSE(made->store()->isTemporary());
    EXPECT_TRUE(waitIdle(*made));
}

// The one handler of the window's choice, at launch and after a failed first read: only a damaged
// file is set aside; for any other cause a new collection is this run's, and the file stays.
TEST_F(StoreAnswers, StartingANewCollectionSetsAsideOnlyADamagedFile) {
    using Choice = StoreProblemWindow::Choice;
    using Cause = StoreError::Cause;
    const struct {
        const char* name;
        Cause cause;
        Choice choice;
        bool temporaryFailed;
        StoreRecovery expected;
        bool moved;
    } cases[] = {
        {"damaged, new collection", Cause::damaged, Choice::startNew, false,
         StoreRecovery::openAgain, true},
        {"locked, new collection", Cause::other, Choice::startNew, false, StoreRecovery::temporary,
         false},
        {"refused, new collection", Cause::access, Choice::startNew, false,
         StoreRecovery::temporary, false},
        {"full disk, new collection", Cause::space, Choice::startNew, false,
         StoreRecovery::temporary, false},
        {"the temporary store failed", Cause::space, Choice::startNew, true,
         StoreRecovery::temporary, false},
        {"damaged, try again", Cause::damaged, Choice::tryAgain, false, StoreRecovery::openAgain,
         false},
        {"full disk, quit", Cause::space, Choice::quit, false, StoreRecovery::quit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "a collection";
        const StoreUnavailable problem(file, StoreError("why", c.cause), c.temporaryFailed);
        EXPECT_EQ(recoverStore(problem, c.choice, day, noticing()), c.expected);
        EXPECT_EQ(std::filesystem::exists(file), !c.moved);
        EXPECT_EQ(std::filesystem::exists(dir / "data" / "marrowby.sqlite.damaged-2026-12-16"),
                  c.moved);
    }
    EXPECT_TRUE(notices.empty());
}

// A store that opens but fails its check, in a folder that will not let it move: the choice of a
// temporary store wins over the store opened ahead, so the same window does not come back.
TEST_F(StoreAnswers, AChosenTemporaryStoreWinsOverTheStoreOpenedAhead) {
    const std::string bytes = writeDamagedStore(file);

    AppEnvironment::Dependencies deps = dependencies();
    deps.storeOpening = AppEnvironment::openStoreAhead(file, clock);
    deps.temporaryStoreChosen = true;
    std::unique_ptr<AppModel> made = makeModelAsking(deps, answering({}), day, noticing());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(made->store()->isTemporary());
    EXPECT_TRUE(waitLoaded(*made));
    EXPECT_FALSE(made->storeFailure().has_value());
    EXPECT_TRUE(waitIdle(*made));
    made.reset();
    EXPECT_EQ(bytesOf(file), bytes);
}

// A temporary store that cannot be made either is said in the same window, never a fatal exit.
TEST_F(StoreAnswers, ATemporaryStoreThatCannotBeMadeIsAskedAbout) {
    AppEnvironment::Dependencies deps = dependencies();
    deps.temporaryStoreChosen = true;
    deps.temporaryStore = []() -> std::unique_ptr<LocalStore> {
        throw StoreError("database or disk is full", StoreError::Cause::space);
    };
    bool temporary = false;
    const StoreProblemAnswer ask = [&](const StoreUnavailable& problem) {
        asked.push_back(problem.error().cause());
        temporary = problem.temporary();
        return StoreProblemWindow::Choice::quit;
    };
    EXPECT_EQ(makeModelAsking(deps, ask, day, noticing()), nullptr);
    EXPECT_EQ(asked, std::vector<StoreError::Cause>{StoreError::Cause::space});
    EXPECT_TRUE(temporary);
}

// What SQLite reports, with the system's errno behind it, as the window says it.
TEST(StoreProblem, TheWindowNamesTheCauseTheSystemGave) {
    const struct {
        const char* name;
        int code;
        int systemErrno;
        bool temporary;
        const char* reason;
        bool tryAgain;
    } cases[] = {
        {"full disk while syncing", SQLITE_IOERR_FSYNC, ENOSPC, false,
         "There isn't enough free disk space to save your collection.", true},
        {"quota while growing the -shm", SQLITE_IOERR_SHMSIZE, EDQUOT, false,
         "There isn't enough free disk space to save your collection.", true},
        {"read-only file system", SQLITE_CANTOPEN, EROFS, false,
         "Tesmira isn't allowed to read or write your collection's file.", true},
        {"refused", SQLITE_IOERR_WRITE, EACCES, false,
         "Tesmira isn't allowed to read or write your collection's file.", true},
        {"damaged", SQLITE_CORRUPT, 0, false,
         "Your collection's file is damaged, so Tesmira can't read it.", false},
        {"another error", SQLITE_IOERR_READ, EIO, false, "It could not be opened: disk I/O error.",
         true},
        {"the temporary store in a full folder", SQLITE_IOERR_WRITE, ENOSPC, true,
         "There isn't enough free disk space to save your collection.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoreError error = StoreError::fromSqlite(c.code, "disk I/O error", c.systemErrno);
        StoreProblemWindow window("/data/marrowby.sqlite", error, nullptr, nullptr, !c.temporary);
        EXPECT_EQ(window.reasonLabel()->text(), QString::fromUtf8(c.reason));
        EXPECT_EQ(window.button(StoreProblemWindow::Choice::tryAgain) != nullptr, c.tryAgain);
        EXPECT_EQ(window.button(StoreProblemWindow::Choice::startNew) != nullptr, !c.temporary);
        EXPECT_NE(window.button(StoreProblemWindow::Choice::quit), nullptr);
    }
}

// The choice that goes on without the file says where the run's changes go: a damaged file is
// set aside for a new collection; for any other cause the run works in a temporary store whose
// changes are lost at quit, and the window says so where the choice is made.
TEST(StoreProblem, TheWayOnSaysWhatBecomesOfTheChanges) {
    using Cause = StoreError::Cause;
    const QString lost = QStringLiteral("its changes are lost when Tesmira quits");
    const struct {
        const char* name;
        Cause cause;
        bool temporaryFailed;
        const char* button;  // none: not offered
    } cases[] = {
        {"damaged", Cause::damaged, false, "Start a New Collection"},
        {"refused", Cause::access, false, "Use a Temporary Collection"},
        {"full disk", Cause::space, false, "Use a Temporary Collection"},
        {"locked or another error", Cause::other, false, "Use a Temporary Collection"},
        {"the temporary store failed", Cause::space, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreProblemWindow window("/data/marrowby.sqlite", StoreError("why", c.cause), nullptr,
                                  nullptr, !c.temporaryFailed);
        QAbstractButton* wayOn = window.button(StoreProblemWindow::Choice::startNew);
        ASSERT_EQ(wayOn != nullptr, c.button != nullptr);
        if (wayOn) {
            EXPECT_EQ(wayOn->text().toStdString(), c.button);
        }
        const QString advice = window.adviceLabel()->text();
        const bool temporary = wayOn && c.cause != Cause::damaged;
        EXPECT_EQ(advice.contains(lost), temporary) << advice.toStdString();
        EXPECT_EQ(advice.contains(QStringLiteral("new collection"), Qt::CaseInsensitive),
                  c.cause == Cause::damaged)
            << advice.toStdString();
    }
}

// Every button keeps its whole words inside the window, the longest row too, on a screen whose
// two thirds are narrower than that row.
TEST(StoreProblem, TheButtonsShowTheirWholeWords) {
    for (const StoreError::Cause cause : {StoreError::Cause::damaged, StoreError::Cause::space}) {
        SCOPED_TRACE(static_cast<int>(cause));
        StoreProblemWindow window("/data/marrowby.sqlite", StoreError("why", cause), nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(button->width(), button->sizeHint().width());
            const QRect place(button->mapTo(&window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(window.rect().contains(place))
                << place.right() << " past " << window.width();
        }
    }
}

}  // namespace
}  // namespace marrowby::test
