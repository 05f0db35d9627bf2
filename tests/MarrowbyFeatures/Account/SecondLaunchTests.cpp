// Two copies of the built application started at the same moment: one runs, the other hands its
// wish to see a window to it and ends, so the store is never opened by both.
#include "SignInRig.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace marrowby::test {
namespace {

TEST(SecondLaunch, TwoCopiesStartedTogetherLeaveOneRunning) {
    RuntimeFolder runtime;
    testsupport::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const auto folder = home / name;
        std::filesystem::create_directory(folder);
        environment.insert(QString::fromLatin1(name), QString::fromStdString(folder.string()));
    }
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + QString::fromStdString((home / "no-bus").string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::array<std::unique_ptr<QProcess>, 2> copies;
    for (auto& copy : copies) {
        copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment);
        copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    for (auto& copy : copies) copy->start(QStringLiteral(TESMIRA_EXECUTABLE), {"--demo"});
    for (auto& copy : copies) ASSERT_TRUE(copy->waitForStarted(10'000));

    const auto ended = [&] {
        int count = 0;
        for (auto& copy : copies) count += copy->state() == QProcess::NotRunning ? 1 : 0;
        return count;
    };
    // The event loop turns meanwhile, so the processes' ends are noticed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended() >= 1; }, 30'000));
    EXPECT_EQ(ended(), 1);
    for (auto& copy : copies) {
        if (copy->state() == QProcess::NotRunning) {
            EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(copy->exitCode(), 0);
        }
    }
    for (auto& copy : copies) {
        if (copy->state() != QProcess::NotRunning) {
            copy->terminate();
            if (!copy->waitForFinished(10'000)) {
                copy->kill();
                copy->waitForFinished(5000);
            }
        }
    }
}

}  // namespace
}  // namespace marrowby::test
