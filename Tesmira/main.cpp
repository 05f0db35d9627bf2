// The application's entry: the start-up steps in their fixed order, then the first main window
// and the event loop.
#include "ShellServices.h"
#include "TesmiraConfig.h"

#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/AppModel/Scheduler.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/Startup.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyFeatures/Toasts/ToastAnnouncer.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateChecker.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

#include <memory>

using namespace marrowby;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tesmira"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tesmira"));
    QApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QApplication::setApplicationVersion(QString::fromUtf8(config::version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(config::appIdentifier));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Tesmira/AppIcon.svg")));

    std::unique_ptr<ImageLoader> images;
    std::unique_ptr<UrlOpener> urls = std::make_unique<UrlOpener>();
    std::unique_ptr<TimerScheduler> scheduler;
    std::unique_ptr<AppContext> context;

    StartupSteps steps;
    steps.startTelemetry = startTelemetry;
    steps.registerFonts = [] { MarrowbyFonts::registerFonts(); };
    steps.installStyle = [&app] { MarrowbyStyle::install(app); };
    steps.makeModel = [] { return AppEnvironment::makeModel(); };
    // The account views supply the browser hand-off.
    steps.installBrowserSignIn = [](AppModel&) {};
    steps.startUpdater = [] { UpdateController::shared().start(); };
    steps.startForcedUpdateCheck = [] {
        if (auto* checker = ForcedUpdateChecker::shared()) checker->start();
    };
    steps.openFirstWindow = [&](AppModel& model) {
        ImageLoader::Options options;
        options.cacheDirectory =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/images";
        images = std::make_unique<ImageLoader>(options);
        scheduler = std::make_unique<TimerScheduler>();
        ToastAnnouncer::install(model.toasts());
        AppContext::Parts parts;
        parts.model = &model;
        parts.images = images.get();
        parts.urls = urls.get();
        parts.scheduler = scheduler.get();
        parts.launch = LaunchOptions::parse(QCoreApplication::arguments());
        parts.updaterAvailable = [] { return UpdateController::shared().canCheckForUpdates(); };
        context = std::make_unique<AppContext>(std::move(parts));
        context->windows()->newWindow();
    };
    steps.checkAppLocation = checkAppLocation;

    std::unique_ptr<AppModel> model = runStartup(steps);
    const int status = QApplication::exec();
    // Windows go before the context, the context before the model.
    context.reset();
    scheduler.reset();
    images.reset();
    model.reset();
    return status;
}
