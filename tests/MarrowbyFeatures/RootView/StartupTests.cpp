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

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
        return makeModelAsking(dependencies(), answering(std::move(choices)), day);
    }

    const std::filesystem::path file = dir / "data" / "marrowby.sqlite";
    const Date day = toDate(std::chrono::sys_days{std::chrono::year{2026} / 12 / 16});
    std::vector<StoreError::Cause> asked;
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
    std::unique_ptr<AppModel> made = makeModelAsking(deps, answering({}), day);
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
    made = makeModelAsking(deps, answering({StoreProblemWindow::Choice::tryAgain}), day);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(asked, std::vector<StoreError::Cause>{StoreError::Cause::access});
    EXPECT_EQ(made->store()->path(), file);
    EXPECT_FALSE(made->store()->isTemporary());
    EXPECT_TRUE(waitIdle(*made));
}

}  // namespace
}  // namespace marrowby::test
