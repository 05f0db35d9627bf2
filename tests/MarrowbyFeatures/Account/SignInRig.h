// The browser sign-in's real parts in a test: a private runtime folder (XDG_RUNTIME_DIR points
// at it while the rig lives), the instance's socket server, and the driver run on a worker as
// the account model runs it.
#pragma once

#include "ScopedEnv.h"
#include "TempDir.h"

#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "MarrowbyFeatures/Account/BrowserSignIn.h"
#include "MarrowbyFeatures/Account/SignInChannel.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace marrowby::test {

inline const QString kRigAppId = QStringLiteral("t");

class RuntimeFolder {
public:
    testsupport::TempDir dir;

private:
    testsupport::ScopedEnv m_variable{"XDG_RUNTIME_DIR", dir.path().string()};
};

// The claim of a copy running on the store of the data folder `dataHome`, as the application
// takes it, for this process to hold.
inline signInChannel::InstanceClaim holdStoreClaim(const std::filesystem::path& dataHome) {
    const testsupport::ScopedEnv data("XDG_DATA_HOME", dataHome.string());
    return signInChannel::InstanceClaim::take(signInChannel::storeFolder());
}

// What one hook call ended with, filled on its worker.
struct HookResult {
    std::mutex mutex;
    std::optional<std::string> callback;
    std::optional<AccountError> error;
    bool done = false;

    [[nodiscard]] bool finished() {
        std::lock_guard lock(mutex);
        return done;
    }
};

// A hook call on a thread of its own, as the account model's worker makes it.
class HookCall {
public:
    HookCall(QPointer<QObject> gui, BrowserSignIn::Environment env, std::string url,
             std::string scheme)
        : result(std::make_shared<HookResult>()) {
        m_thread =
            std::jthread([gui, env = std::move(env), url = std::move(url),
                          scheme = std::move(scheme), result = result](std::stop_token stop) {
                std::optional<std::string> callback;
                std::optional<AccountError> error;
                try {
                    callback = BrowserSignIn::run(gui, env, url, scheme, stop);
                } catch (const AccountError& thrown) {
                    error = thrown;
                }
                std::lock_guard lock(result->mutex);
                result->callback = std::move(callback);
                result->error = std::move(error);
                result->done = true;
            });
    }
    void stop() { m_thread.request_stop(); }
    [[nodiscard]] bool wait(int timeoutMs = 10'000) {
        return QTest::qWaitFor([&] { return result->finished(); }, timeoutMs);
    }

    std::shared_ptr<HookResult> result;

private:
    std::jthread m_thread;
};

// The shown waiting dialog of a sign-in, if any.
inline QDialog* shownSignInDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("signInWait") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

// A failed run's dialog stays up for the user to close; a test closes what it left.
inline void closeSignInDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("signInWait")) delete widget;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An authorize URL of the given state, as the accounts client builds them.
inline std::string authorizeURL(const std::string& state) {
    return "https://accounts.example/oauth/authorize?client_id=c&state=" + state;
}

inline std::string callbackFor(const std::string& state, const std::string& code = "c0de") {
    return AccountsConfig::defaultRedirectURI() + "?code=" + code + "&state=" + state;
}

// Sends a message to the socket from a thread of its own (the server answers on this thread)
// and turns the event loop until the answer is in. Nothing when no instance answered.
inline std::optional<char> sendFromThread(const QString& path, char kind,
                                          const QByteArray& payload) {
    auto answer = std::make_shared<std::optional<char>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread sender([path, kind, payload, answer, done] {
        *answer = signInChannel::send(path, kind, payload);
        done->store(true);
    });
    static_cast<void>(QTest::qWaitFor([&] { return done->load(); }, 10'000));
    sender.join();
    return *answer;
}

// The built application as the desktop starts it for a callback URL, with its own empty home
// and data folders and no session bus; the runtime folder is the test's.
struct ForwarderRun {
    int exitCode = -1;
    bool exited = false;
};

inline ForwarderRun runForwarder(const QStringList& arguments, const std::filesystem::path& home) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString((home / "home").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((home / "data").string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((home / "config").string()));
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + QString::fromStdString((home / "no-bus").string()));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TESMIRA_EXECUTABLE), arguments);
    ForwarderRun run;
    if (!process.waitForStarted(10'000)) return run;
    // The event loop turns meanwhile: this process's server answers the child.
    run.exited = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 15'000);
    if (!run.exited) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

}  // namespace marrowby::test
