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

}  // namespace
}  // namespace marrowby::test
