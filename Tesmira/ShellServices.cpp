#include "ShellServices.h"
#include "TesmiraConfig.h"

#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Telemetry/Analytics.h"

#include <QCoreApplication>
#include <QStringList>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace marrowby {

void startTelemetry() {
    const auto file = Analytics::findConfig(QCoreApplication::applicationDirPath().toStdString(),
                                            config::appIdentifier);
    // Without a configuration nothing is built, so no client exists.
    if (!file) return;
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    auto package = std::make_shared<HttpAnalytics>(std::make_shared<CurlHttpClient>());
    if (!Analytics::start(package, file, arguments, environment)) return;
    // The posting thread ends with the event loop, before static destruction.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [package] { package->stop(); });
}

void checkAppLocation() {}

}  // namespace marrowby
