// The wait between the browser's redirect and the application taking over: the built
// application started as the forwarder of a callback URL, against a listening server, from
// start to exit.
#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "MarrowbyFeatures/Account/SignInChannel.h"
#include "TesmiraConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace {

using namespace marrowby;

void BM_ForwardCallback(benchmark::State& state) {
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
        const QString appId = QString::fromUtf8(config::appIdentifier);
        const std::string scheme = AccountsConfig::defaultCallbackScheme();
        SignInCallbackServer server(signInChannel::socketPath(appId, true), scheme);
        if (!server.listen()) {
            state.SkipWithError("cannot listen");
            return;
        }
        server.route("bench", [](const std::string&) {});
        const QString callback =
            QString::fromStdString(AccountsConfig::defaultRedirectURI() + "?code=1&state=bench");
        for (auto _ : state) {
            QProcess process;
            process.start(QStringLiteral(TESMIRA_EXECUTABLE), {callback});
            // The server answers on this thread: turn the event loop until the child is done.
            while (process.state() != QProcess::NotRunning) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (process.exitCode() != 0) state.SkipWithError("the forwarder failed");
        }
    }
    if (previous.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", previous);
    }
}
BENCHMARK(BM_ForwardCallback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
