// Copies of the built application launched while another holds the claim of their store: one
// runs, the other hands its wish to see a window to it and ends, waits for the claim to come
// free, or gives up; the store is never opened by both.
#include "SignInRig.h"

#include "MarrowbyFeatures/Account/LocalSocket.h"
#include "TesmiraConfig.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marrowby::test {
namespace {

// An environment whose home, data, settings and caches are folders of `home`, with no session
// bus, on the offscreen platform.
QProcessEnvironment isolated(const testsupport::TempDir& home) {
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
    return environment;
}

// A copy of the built application whose launch probe says when its first main window is
// painted; ended with the test.
class Copy {
public:
    explicit Copy(QProcessEnvironment environment,
                  const QStringList& arguments = {QStringLiteral("--demo")}) {
        // Long enough never to end the copy within a test.
        environment.insert(QStringLiteral("TESMIRA_LAUNCH_PROBE"), QStringLiteral("600"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(TESMIRA_EXECUTABLE), arguments);
    }
    ~Copy() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    [[nodiscard]] bool painted() {
        m_out += m_process.readAllStandardOutput();
        return m_out.contains("painted\n");
    }
    // It said on stderr that the copy holding the claim did not answer.
    [[nodiscard]] bool gaveUp() {
        m_err += m_process.readAllStandardError();
        return m_err.contains("did not answer");
    }
    [[nodiscard]] bool ended() const { return m_process.state() == QProcess::NotRunning; }
    [[nodiscard]] std::string errors() {
        m_err += m_process.readAllStandardError();
        return m_err.toStdString();
    }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

TEST(SecondLaunch, TwoCopiesStartedTogetherLeaveOneRunning) {
    RuntimeFolder runtime;
    testsupport::TempDir home;
    const QProcessEnvironment environment = isolated(home);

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

// A copy that cannot reach the one running on its store, as its runtime folder is another or its
// socket's path too long to be made, waits and gives up, a callback launch too: it never starts
// as a second copy.
TEST(SecondLaunch, ACopyThatCannotReachTheOneRunningOnItsStoreNeverStarts) {
    struct Case {
        const char* name;
        std::function<void(QProcessEnvironment&, const testsupport::TempDir&)> first;
        std::function<void(QProcessEnvironment&, const testsupport::TempDir&)> second;
        QStringList arguments;  // the second's
    };
    const QStringList plain{QStringLiteral("--demo")};
    const QStringList callback{QString::fromStdString(callbackFor("s"))};
    const auto runtimeIn = [](const char* name) {
        return [name](QProcessEnvironment& environment, const testsupport::TempDir& home) {
            const auto folder = home / name;
            std::filesystem::create_directory(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                               QString::fromStdString(folder.string()));
        };
    };
    // No runtime folder, and a cache folder too deep for a local socket's address.
    const auto deepCache = [](QProcessEnvironment& environment, const testsupport::TempDir& home) {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           QString::fromStdString((home / std::string(110, 'c')).string()));
    };
    const std::vector<Case> cases{
        {"another runtime folder", runtimeIn("run-a"), runtimeIn("run-b"), plain},
        {"a callback from another runtime folder", runtimeIn("run-a"), runtimeIn("run-b"),
         callback},
        {"a socket path too long", deepCache, deepCache, plain},
    };
    // Each case in a home of its own, all at once: a give-up takes its whole wait.
    std::vector<std::unique_ptr<testsupport::TempDir>> homes;
    std::vector<std::unique_ptr<Copy>> running;
    for (const Case& c : cases) {
        homes.push_back(std::make_unique<testsupport::TempDir>());
        QProcessEnvironment environment = isolated(*homes.back());
        c.first(environment, *homes.back());
        running.push_back(std::make_unique<Copy>(environment));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return running[i]->painted(); }, 60'000))
            << cases[i].name << ": " << running[i]->errors();
    }
    std::vector<std::unique_ptr<Copy>> later;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QProcessEnvironment environment = isolated(*homes[i]);
        cases[i].second(environment, *homes[i]);
        later.push_back(std::make_unique<Copy>(environment, cases[i].arguments));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Copy& copy = *later[i];
        EXPECT_TRUE(QTest::qWaitFor([&] { return copy.painted() || copy.gaveUp() || copy.ended(); },
                                    60'000));
        EXPECT_TRUE(copy.gaveUp()) << copy.errors();
        EXPECT_FALSE(copy.painted());
        EXPECT_FALSE(running[i]->ended());
    }
}

// A launch made while another process holds the claim, as a copy that is ending does, keeps
// trying to take it and starts as usual once it is free.
TEST(SecondLaunch, ALaunchWaitingForTheClaimStartsOnceItIsFree) {
    RuntimeFolder runtime;
    testsupport::TempDir home;
    const QProcessEnvironment environment = isolated(home);
    auto claim = holdStoreClaim(home / "XDG_DATA_HOME");
    ASSERT_EQ(claim.state(), signInChannel::InstanceClaim::State::claimed);
    // Nobody answers at the socket; a connection there shows the launch is waiting.
    LocalListener socket;
    bool knocked = false;
    socket.onConnection = [&](SocketHandle) { knocked = true; };
    ASSERT_EQ(socket.listen(QFile::encodeName(signInChannel::socketPath(
                                QString::fromUtf8(config::appIdentifier), true)),
                            true, 200),
              LocalListener::Result::listening);

    Copy waiting(environment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return knocked || waiting.ended(); }, 30'000));
    ASSERT_TRUE(knocked) << waiting.errors();
    socket.close();
    claim = signInChannel::InstanceClaim();
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting.painted() || waiting.ended(); }, 60'000));
    EXPECT_TRUE(waiting.painted()) << waiting.errors();
}

}  // namespace
}  // namespace marrowby::test
