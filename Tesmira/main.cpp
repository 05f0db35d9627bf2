// The application's entry: the start-up steps in their fixed order, then the first main window
// and the event loop.
#include "ShellServices.h"
#include "TesmiraConfig.h"

#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/HTTP/CurlLibrary.h"
#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/Account/BrowserSignIn.h"
#include "MarrowbyFeatures/Account/SignInChannel.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/AppModel/AppLocale.h"
#include "MarrowbyFeatures/AppModel/Scheduler.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/RootView/Startup.h"
#include "MarrowbyFeatures/RootView/StoreProblemWindow.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyFeatures/Settings/UpdatesPane.h"
#include "MarrowbyFeatures/Support/FirstFrame.h"
#include "MarrowbyFeatures/Support/LaunchProbe.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyFeatures/Toasts/ToastAnnouncer.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateChecker.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateSheet.h"
#include "MarrowbyFeatures/Updates/UpdateController.h"
#include "MarrowbyFeatures/Updates/UpdateTimerSource.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace marrowby;

namespace {

// Handed to the next start of the program when the user chose a new collection that only a
// temporary store can hold.
constexpr const char* kTemporaryStoreChosen = "TESMIRA_TEMPORARY_STORE_CHOSEN";

// Another copy held the store's claim all along and never answered. A launch from the desktop
// has no terminal: it says so in a window, when there is a display to show one.
int tellUnanswered(int argc, char** argv) {
    const bool callback =
        signInChannel::callbackArgument(argc, argv, AccountsConfig::defaultCallbackScheme())
            .has_value();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return 1;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromUtf8(config::appIdentifier));
    MarrowbyFonts::registerFonts();
    MarrowbyStyle::install(app);
    QString details = QStringLiteral(
                          "Another copy of Tesmira has your collection open but hasn't answered "
                          "for %1 seconds. Quit that copy, or end it in your system monitor if it "
                          "shows no window, then start Tesmira again.")
                          .arg(signInChannel::handOverTimeoutMs / 1000);
    if (callback) {
        details += QStringLiteral(
            "\n\nThe sign-in from your browser didn't reach it: sign in again once Tesmira "
            "answers.");
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tesmira is already running"),
                    QStringLiteral("Tesmira is already running but doesn't answer."),
                    QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(details);
    box.setDefaultButton(box.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole));
    box.exec();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else (no display, store, keyring or network): the claim of the one copy
    // on the store. A launch carrying the browser's sign-in callback, or any launch while
    // another copy runs or starts, hands over and ends; one while another copy ends starts once
    // it has gone. Two never both open the store.
    const QString appId = QString::fromUtf8(config::appIdentifier);
    signInChannel::InstanceClaim instance;
    switch (signInChannel::forward(argc, argv, AccountsConfig::defaultCallbackScheme(), appId,
                                   instance)) {
        case signInChannel::Handover::none:
            break;
        case signInChannel::Handover::answered:
            return 0;
        case signInChannel::Handover::refused:
            return 1;
        case signInChannel::Handover::unanswered:
            return tellUnanswered(argc, argv);
    }

    // These take a while, need no application object, and run beside its making: the store,
    // the font configuration and the Secret Service library (the launch's first keyring read
    // comes soon after, on a worker; loaded there, it would compete with the window).
    // A relaunch on a temporary store the user chose opens none ahead: it would be dropped unread.
    const bool temporaryStoreChosen = qEnvironmentVariableIsSet(kTemporaryStoreChosen);
    qunsetenv(kTemporaryStoreChosen);
    const auto storeOpening = temporaryStoreChosen
                                  ? nullptr
                                  : AppEnvironment::openStoreAhead(std::nullopt, Clock::system());
    std::future<void> keyringLoading = std::async(std::launch::async, &SystemSecItems::preload);
    MarrowbyFonts::readConfiguration();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tesmira"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tesmira"));
    QApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QApplication::setApplicationVersion(QString::fromUtf8(config::version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(config::appIdentifier));
    // Each window carries its own menu bar: no menu bar then asks D-Bus for a global menu
    // service, a round trip in every window's making.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    launchProbe::installIfAsked(app);
    // Once the first frame is out, the icon (its SVG drawn at every size the window manager may
    // show) goes to the windows already up, and libcurl with the dozen libraries it brings loads
    // on a pool thread: the first image addresses need it soon after the window, and loaded
    // before it, it would compete with the window for the loader. While a thread loads a
    // library, the GUI thread can neither load one nor start a thread: libcurl loads in the turn
    // after the frame's other work (the store's first read, the first page, this icon's plugin)
    // has started, and what the launch sends waits until it has loaded.
    afterFirstFrame(
        app, [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/Tesmira/AppIcon.svg"))); },
        std::chrono::seconds(2));
    struct {
        bool loaded = false;
        std::vector<std::function<void()>> waiting;
    } curl;
    const auto afterCurlLoads = [&app, &curl](std::function<void()> work) {
        if (curl.loaded) {
            QTimer::singleShot(0, &app, std::move(work));
        } else {
            curl.waiting.push_back(std::move(work));
        }
    };
    afterFirstFrame(
        app,
        [&app, &curl] {
            QTimer::singleShot(0, &app, [&app, &curl] {
                QThreadPool::globalInstance()->start([&app, &curl] {
                    CurlLibrary::preload();
                    QMetaObject::invokeMethod(
                        &app,
                        [&curl] {
                            curl.loaded = true;
                            for (auto& work : std::exchange(curl.waiting, {})) work();
                        },
                        Qt::QueuedConnection);
                });
            });
        },
        std::chrono::seconds(2));

    std::unique_ptr<ImageLoader> images;
    std::unique_ptr<UrlOpener> urls = std::make_unique<UrlOpener>();
    std::unique_ptr<TimerScheduler> scheduler;
    std::unique_ptr<AppContext> context;

    // Listening from now: a launch that lost the claim waits for this copy's answer, also while
    // the store window is up.
    QString socketError;
    const QString socket = signInChannel::socketPath(appId, true, &socketError);
    if (socket.isEmpty()) {
        // Without a private folder no callback can arrive: every sign-in then fails to start.
        std::fprintf(stderr, "Tesmira: sign-in cannot receive the browser's answer: %s\n",
                     socketError.toLocal8Bit().constData());
    }
    auto signInServer =
        std::make_unique<SignInCallbackServer>(socket, AccountsConfig::defaultCallbackScheme());
    signInServer->onActivate = [&context] {
        if (context) context->windows()->bringMainWindowForward();
    };
    if (!socket.isEmpty() && !signInServer->listen()) {
        std::fprintf(stderr, "Tesmira: cannot listen at %s\n", socket.toLocal8Bit().constData());
    }

    // The forced-update check: made before the first window, so a stored block shows at once.
    const std::shared_ptr<const Clock> clock = Clock::system();
    // Shared by the checker and the notifier. Making it loads nothing: libcurl loads with the
    // first request, on the pool thread that sends it.
    const auto siteHttp = std::make_shared<CurlHttpClient>();
    QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                       QCoreApplication::organizationName(), QCoreApplication::applicationName());
    BootTimeTimerSource recheckTimer;
    const auto nonEmpty = [](const char* text) -> std::optional<std::string> {
        if (*text == '\0') return std::nullopt;
        return std::string(text);
    };
    ForcedUpdateChecker::Parts checkerParts;
    checkerParts.http = siteHttp;
    checkerParts.settings = &settings;
    // A test run may point the release document at a site of its own ("-mbSite=").
    const LaunchOptions launch = LaunchOptions::parse(QCoreApplication::arguments());
    QUrl site;
    site.setScheme(QStringLiteral("https"));
    site.setHost(QString::fromUtf8(config::siteHost));
    checkerParts.bundle = ForcedUpdateBundle::forSiteUrl(
        nonEmpty(config::buildNumber), nonEmpty(config::version), launch.site.value_or(site),
        QString::fromUtf8(config::releasePath), QString::fromUtf8(config::downloadPath));
    checkerParts.clock = clock.get();
    checkerParts.timer = &recheckTimer;
    // A stored block still shows at once; the question to the site waits for the window and for
    // libcurl's load above. It is sent from the checker's pool thread, where the TLS backend and
    // the system's certificates load, so the GUI thread never waits for them. A check still out
    // when the application goes is stopped.
    checkerParts.sendLaunchRequest = [&afterCurlLoads](std::function<void()> send) {
        afterCurlLoads(std::move(send));
    };
    const ForcedUpdateBundle bundle = checkerParts.bundle;
    ForcedUpdateChecker checker(std::move(checkerParts));
    ForcedUpdateChecker::setShared(&checker);

    // The notifier: only when the build names a feed; it tells, it never installs.
    BootTimeTimerSource updateTimer;
    UpdateController::Parts updaterParts;
    updaterParts.feed = QString::fromUtf8(config::updateFeed);
    updaterParts.notifier.http = siteHttp;
    updaterParts.notifier.settings = &settings;
    updaterParts.notifier.clock = clock.get();
    updaterParts.notifier.timer = &updateTimer;
    updaterParts.notifier.build = bundle.build;
    updaterParts.notifier.version = bundle.version;
    updaterParts.notifier.downloadPage = bundle.downloadPageUrl;
    updaterParts.urls = urls.get();
    UpdateController updates(std::move(updaterParts));
    UpdateController::setShared(&updates);

    StartupSteps steps;
    steps.startTelemetry = startTelemetry;
    steps.registerFonts = [] { MarrowbyFonts::registerFonts(); };
    steps.installStyle = [&app] { MarrowbyStyle::install(app); };
    // A store that cannot be used is said before any window, and only the user's choice opens
    // something in its stead.
    const auto askAboutStore = [&urls](const StoreUnavailable& problem) {
        StoreProblemWindow window(problem.path(), problem.error(), urls.get(), nullptr,
                                  !problem.temporary());
        window.exec();
        return window.choice();
    };
    const auto tellAboutStore = [](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tesmira can't open your collection"),
                        text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    const auto today = [&clock] {
        return std::chrono::time_point_cast<Date::duration>(clock->wallNow());
    };
    steps.makeModel = [&] {
        AppEnvironment::Dependencies deps = AppEnvironment::launchDependencies();
        deps.storeOpening = storeOpening;
        deps.seams.holdFirstRead = [&app](std::function<void()> start) {
            afterFirstFrame(app, std::move(start), std::chrono::seconds(2));
        };
        deps.temporaryStoreChosen = temporaryStoreChosen;
        return makeModelAsking(std::move(deps), askAboutStore, today(), tellAboutStore);
    };
    steps.installBrowserSignIn = [&](AppModel& model) {
        BrowserSignIn::Environment env;
        env.open = [&urls](const QUrl& url, UrlOpener::Done done) {
            return urls->open(url, std::move(done));
        };
        env.windows = [&context] {
            AnchorWindows windows;
            windows.active = QApplication::activeWindow();
            if (context) {
                windows.main = context->windows()->lastActivated();
                windows.windows = context->windows()->pageWindows();
            }
            return windows;
        };
        env.server = signInServer.get();
        installBrowserSignIn(*model.account()->core(), std::move(env), signInServer.get());
        sayDroppedCallbacks(*signInServer, *model.toasts(), [&context] {
            if (context) context->windows()->bringMainWindowForward();
        });
    };
    steps.startUpdater = [&updates] { updates.start(); };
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
        parts.launch = launch;
        parts.updaterAvailable = [&updates] { return updates.canCheckForUpdates(); };
        parts.checkForUpdates = [&updates] { updates.checkForUpdates(); };
        parts.updatesTab = [&updates, &bundle, &clock] {
            UpdatesPane::Info info;
            info.version = bundle.version;
            info.build = bundle.build;
            info.siteDomain = bundle.siteHost;
            info.locale = AppLocale::current().name;
            return new UpdatesPane(&updates, std::move(info), clock.get());
        };
        parts.gate = [&](QWidget* window, bool mainWindow) {
            ForcedUpdateActions actions;
            actions.urls = urls.get();
            actions.updaterAvailable = [&updates] { return updates.canCheckForUpdates(); };
            actions.checkForUpdates = [&updates] { updates.checkForUpdates(); };
            new ForcedUpdateGate(checker, std::move(actions), window, mainWindow);
        };
        context = std::make_unique<AppContext>(std::move(parts));
        // The menus follow the updater, should it ever start after them.
        QObject::connect(&updates, &UpdateController::standardChanged, context.get(),
                         &AppContext::updaterAvailableChanged);
        // The window shows before its page is made: the launch's first frame waits for less.
        context->windows()->newWindow(FirstPage::afterFirstFrame);
    };
    steps.checkAppLocation = checkAppLocation;

    std::unique_ptr<AppModel> model = runStartup(steps);
    if (!model) return 0;
    // The first read of the store found it damaged (or could not read it): the same window, over
    // the main window, and the same handling of the choice. Anything but Quit starts Tesmira
    // again, on a temporary store when that is what the choice came to.
    bool relaunch = false;
    QObject::connect(model.get(), &AppModel::storeFailureChanged, model.get(), [&] {
        if (model->isLocalLoaded() || !model->storeFailure() || relaunch) return;
        const StoreUnavailable problem(model->store()->path(), *model->storeFailure(),
                                       model->store()->isTemporary());
        switch (recoverStore(problem, askAboutStore(problem), today(), tellAboutStore)) {
            case StoreRecovery::quit:
                return QApplication::quit();
            case StoreRecovery::temporary:
                qputenv(kTemporaryStoreChosen, "1");
                break;
            case StoreRecovery::openAgain:
                break;
        }
        relaunch = true;
        QApplication::quit();
    });
    const int status = QApplication::exec();
    // Windows go before the context, the context before the model.
    context.reset();
    scheduler.reset();
    images.reset();
    // The model's shutdown ends a waiting sign-in before its server goes.
    model.reset();
    signInServer.reset();
    if (relaunch) {
        // The same program from the start; the instance socket is free again.
        ::execv("/proc/self/exe", argv);
        std::perror("Tesmira: cannot start again");
        return 1;
    }
    return status;
}
