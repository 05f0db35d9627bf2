// The composition root: the store fallback, the client choice, login walls from other threads,
// the account's hooks, a session the service ended, and the launch order.
#include "ServiceModelFixture.h"

#include "FakeAccountService.h"
#include "FakeService.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/DemoCatalogue.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"

#include <fstream>
#include <thread>

namespace marrowby::test {
namespace {

// Builds models through AppEnvironment::makeModel over fake services and in-memory key stores,
// then checks how they start and how they react when a session ends. makeModel returns before the
// launch steps have run, because those run from the event loop; a recorder or probe attached right
// after it therefore sees the first step. build does this and waits until the model is idle, so
// its callers begin with the launch over. Calls made on other threads reach the model through
// posted events, so those tests spin the event loop before they assert.
class AppEnvironmentTest : public ServiceModelFixture {
protected:
    // Builds the model and lets its launch tasks end.
    AppModel& build(AppEnvironment::Dependencies deps, std::vector<std::string>* calls = nullptr) {
        model = AppEnvironment::makeModel(std::move(deps));
        if (calls) AppModelTestPeer::recordCalls(*model, *calls);
        EXPECT_TRUE(waitIdle(*model));
        return *model;
    }
};

// The store path lies inside "data", so a plain file of that name makes opening it fail. The first
// attempt offers a temporary store without choosing it and must throw without calling the factory;
// the second sets temporaryStoreChosen and must use it.
TEST_F(AppEnvironmentTest, AnUnusableDataFolderIsSaidAndATemporaryStoreOnlyWhenChosen) {
    // CI runs as root: block the folder with a file, not with permissions.
    std::ofstream(dir / "data") << "not a folder";
    bool madeTemporary = false;
    // Builds fresh dependencies for each attempt, since makeModel takes them by move and the first
    // attempt uses its set up even though it throws.
    const auto withTemporary = [&] {
        auto deps = dependencies();
        deps.temporaryStore = [&] {
            madeTemporary = true;
            return std::make_unique<LocalStore>(dir / "temporary.sqlite");
        };
        return deps;
    };
    // The exception is caught by hand because its path and cause are checked, not just its type.
    try {
        model = AppEnvironment::makeModel(withTemporary());
        ADD_FAILURE() << "a model over a store that cannot be opened";
    } catch (const StoreUnavailable& problem) {
        EXPECT_EQ(problem.path(), dir / "data" / "marrowby.sqlite");
        EXPECT_EQ(problem.error().cause(), StoreError::Cause::access);
    }
    EXPECT_FALSE(madeTemporary);

    auto chosen = withTemporary();
    chosen.temporaryStoreChosen = true;
    AppModel& subject = build(std::move(chosen));
    EXPECT_TRUE(madeTemporary);
    EXPECT_EQ(subject.store()->path(), dir / "temporary.sqlite");
    subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, false);
    EXPECT_EQ(subject.items().size(), 1u);
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppEnvironmentTest, DemoArgumentOrNoServiceGivesTheDemoCatalogue) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string baseURL;
        bool demo;
    };
    // Either the argument or an empty base URL is enough for the demo client; the "--demo" row
    // keeps a working URL to show that the argument wins over it.
    const Case cases[] = {
        {"live", {"tesmira"}, service.baseURL(), false},
        {"--demo", {"tesmira", "--demo"}, service.baseURL(), true},
        {"no service", {"tesmira"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        auto deps = dependencies();
        deps.storePath = folder / "m.sqlite";
        deps.arguments = c.arguments;
        deps.baseURL = c.baseURL;
        AppModel& subject = build(std::move(deps));
        // The concrete type behind the API pointer tells which client was chosen.
        EXPECT_EQ(dynamic_cast<DemoCatalogue*>(subject.api().get()) != nullptr, c.demo);
        // The model lets go of its store before the folder, declared in this loop body, is removed
        // at the end of the round.
        model.reset();
    }
}

TEST_F(AppEnvironmentTest, LoginWallsFromPoolThreadsReachTheLiveModelOnly) {
    service.on("GET", "/v1/games",
               testsupport::FakeResponse{
                   403, {}, R"({"error":"login_required","reason":"account_required"})"});
    std::vector<std::string> calls;
    AppModel& subject = build(dependencies(), &calls);
    // Drops what the launch itself recorded, so that the three entries below come from the threads
    // alone.
    calls.clear();
    // This copy of the shared pointer keeps the client alive after the model is reset further
    // down.
    std::shared_ptr<MarrowbyAPI> api = subject.api();
    for (int i = 0; i < 3; ++i) {
        std::thread([api] {
            // The refused call may throw, and an exception leaving a thread's function would end
            // the whole process.
            try {
                api->fetchGames({});
            } catch (...) {
            }
        }).join();
    }
    // Joining the threads proves that the calls ended, not that the walls arrived, as those are
    // delivered by the event loop. The recorder counts calls to present, so walls that present
    // then drops are counted too: three calls give three entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() == 3; }, 10'000));
    EXPECT_EQ(calls, (std::vector<std::string>{"present", "present", "present"}));

    // After the model is gone the client still reports walls; nobody receives them.
    model.reset();
    std::thread([api] {
        try {
            api->fetchGames({});
        } catch (...) {
        }
    }).join();
    // The wall's post is queued by now; delivered, it finds no model.
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

TEST_F(AppEnvironmentTest, ASessionTheServiceEndedSignsTheModelOut) {
    const TokenPair session = accounts.issueSession();
    std::vector<std::string> calls;
    AppModel& subject = build(dependencies(session), &calls);
    ASSERT_EQ(subject.account()->phase(), TesmiraAccount::Phase::signedIn);
    // Seeds a cursor so that its removal can be seen; without one the wait below would hold for
    // that half from the start.
    subject.store()->setMeta("42", SyncEngine::cursorKey);
    const auto credentials = subject.account()->core()->credentials();

    // The session must be revoked before the refresh, as it is the refused refresh that tells the
    // client its session is over.
    accounts.revokeSessions(session.userId);
    std::thread([credentials] {
        try {
            credentials->refreshAccessToken({});
        } catch (...) {
        }
    }).join();
    // Waits for both effects, because the phase can change before the sign-out hook has cleared
    // the cursor.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return subject.account()->phase() == TesmiraAccount::Phase::signedOut &&
                   !subject.store()->metaValue(SyncEngine::cursorKey);
        },
        10'000));
    EXPECT_EQ(subject.syncStatus(), "You were signed out. Sign in again to sync.");
    EXPECT_TRUE(subject.alerts().empty());
    EXPECT_EQ(subject.accountTier(), std::nullopt);
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppEnvironmentTest, ASessionEndedWhileSignedOutKeepsTheCursor) {
    AppModel& subject = build(dependencies());
    ASSERT_EQ(subject.account()->phase(), TesmiraAccount::Phase::signedOut);
    subject.store()->setMeta("42", SyncEngine::cursorKey);
    // Calls the handler directly while no session exists. The status line is still set, but there
    // is no sign-out to carry out in the account, so the cursor hook does not run.
    AppModelTestPeer::signedOutByServer(subject);
    EXPECT_EQ(subject.syncStatus(), "You were signed out. Sign in again to sync.");
    // A sign-out hook, were one posted, would have landed by then.
    EXPECT_TRUE(waitDrained(subject));
    EXPECT_EQ(subject.store()->metaValue(SyncEngine::cursorKey), "42");
    EXPECT_EQ(subject.account()->phase(), TesmiraAccount::Phase::signedOut);
}

TEST_F(AppEnvironmentTest, SigningOutThroughTheAccountClearsAlertsAndCursorNotTheStatus) {
    AppModel& subject = build(dependencies(accounts.issueSession()));
    subject.store()->setMeta("42", SyncEngine::cursorKey);
    // A copy taken before the sign-out: unlike a session ended by the service, one the user ends
    // leaves the status line as it was.
    const auto status = subject.syncStatus();
    auto done = subject.account()->signOut();
    // The future and the hook are awaited together, since the future may finish before the cursor
    // is gone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return done.isFinished() && !subject.store()->metaValue(SyncEngine::cursorKey); },
        10'000));
    EXPECT_EQ(subject.syncStatus(), status);
    EXPECT_EQ(subject.account()->phase(), TesmiraAccount::Phase::signedOut);
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppEnvironmentTest, LaunchRestoresThenSyncsThenRefreshesTheAccountInfo) {
    std::vector<std::string> calls;
    model = AppEnvironment::makeModel(dependencies(accounts.issueSession()));
    AppModel* subject = model.get();
    // The steps run from the event loop: the probe is in place before the first one.
    std::size_t profileFetchesAtSync = 0;
    AppModelTestPeer::setProbe(*subject, [&](const char* member) {
        calls.emplace_back(member);
        // Compares the stored std::string, not the raw pointer, so the test is on the text. The
        // count taken here is the number of profile fetches made before the sync began.
        if (calls.back() == "syncNow") {
            profileFetchesAtSync = accounts.requests("GET", "/v1/me").size();
        }
    });
    ASSERT_TRUE(waitIdle(*subject));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"syncNow", "refreshAccountInfo", "refreshServerState"}));
    EXPECT_EQ(profileFetchesAtSync, 1u);  // the restore's refresh ended before the sync
    EXPECT_EQ(subject->account()->phase(), TesmiraAccount::Phase::signedIn);
}

TEST_F(AppEnvironmentTest, WithoutAnAccountLaunchStillSyncsAndRefreshes) {
    // makeModel here gives a model without an account, so restoreAndSync has nothing to restore
    // and is run by hand, with the recorder already in place.
    AppModel& subject = makeModel();
    ASSERT_EQ(subject.account(), nullptr);
    std::vector<std::string> calls;
    AppModelTestPeer::recordCalls(subject, calls);
    auto launch = AppEnvironment::restoreAndSync(subject);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launch.isFinished(); }, 10'000));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"syncNow", "refreshAccountInfo", "refreshServerState"}));

    // A session ended without an account model: the model's own steps only.
    AppModelTestPeer::signedOutByServer(subject);
    EXPECT_EQ(subject.syncStatus(), "You were signed out. Sign in again to sync.");
}

}  // namespace
}  // namespace marrowby::test
