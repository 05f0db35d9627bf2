// The production composition root with "--demo" against the throwaway Secret Service of the
// keyring group: it builds, reads the token store, and the demo catalogue answers.
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace marrowby {
namespace {

TEST(ProductionModel, BuildsOverTheSecretServiceAndLoadsTheDemoGames) {
    // Never against a developer's own keyring or data folder.
    ASSERT_NE(std::getenv("TESMIRA_ISOLATED_KEYRING"), nullptr)
        << "run through scripts/keyring-tests.sh";
    std::unique_ptr<AppModel> model =
        AppEnvironment::makeModel(AppEnvironment::launchDependencies());
    ASSERT_TRUE(model);
    auto games = model->loadGames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return games.isFinished(); }, 20'000));
    EXPECT_FALSE(model->games().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->runner()->inFlight() == 0; }, 20'000));
    EXPECT_EQ(model->account()->phase(), TesmiraAccount::Phase::signedOut);
}

}  // namespace
}  // namespace marrowby

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // The application's own arguments: the demo catalogue.
    int qtArgc = 2;
    char demo[] = "--demo";
    char* qtArgv[] = {argv[0], demo, nullptr};
    QApplication app(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
