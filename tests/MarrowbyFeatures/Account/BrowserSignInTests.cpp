// The browser sign-in: the session's outcome, the failure texts, the anchor, the socket folder
// and server, and the driver's runs against the real socket.
#include "SignInRig.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyFeatures/Account/LocalSocket.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "TesmiraConfig.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <stdexcept>

namespace marrowby::test {
namespace {

std::string outcomeText(const SessionOutcome& outcome) {
    if (const auto* url = std::get_if<std::string>(&outcome)) return "url " + *url;
    return "error " + std::get<AccountError>(outcome).errorDescription();
}

TEST(SessionOutcome, ACallbackWinsAndEveryOtherEndIsAnAccountError) {
    const std::string didntFinish = "error Sign-in didn't finish (";
    struct Case {
        std::optional<std::string> callback;
        std::optional<SessionError> error;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"tesmira:/oauth/callback?code=1", std::nullopt, "url tesmira:/oauth/callback?code=1"},
        {"tesmira:/cb", SessionError{1, "cancelled"}, "url tesmira:/cb"},
        {std::nullopt, SessionError{sessionCancelledCode, "x"}, "error Sign-in was cancelled."},
        {std::nullopt, SessionError{2, "the page failed"},
         didntFinish + "the page failed). Please try again."},
        {std::nullopt, std::nullopt, didntFinish + "no callback). Please try again."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcomeText(sessionOutcome(c.callback, c.error)), c.expected);
    }
    EXPECT_EQ(sessionStartFailure(),
              AccountError::authorization("the sign-in window couldn't open"));
}

TEST(AccountErrorMessage, UsesTheAccountTextThenAUserFacingTextThenTheFallback) {
    const std::string fallback = "Something went wrong. Please try again.";
    EXPECT_EQ(accountErrorMessage(std::make_exception_ptr(AccountError::cancelled())),
              "Sign-in was cancelled.");
    EXPECT_EQ(accountErrorMessage(std::make_exception_ptr(AccountError::network("down"))),
              AccountError::network("down").errorDescription());
    // what() is never shown: it is written for logs.
    EXPECT_EQ(accountErrorMessage(std::make_exception_ptr(std::runtime_error("sqlite: busy"))),
              fallback);
    EXPECT_EQ(accountErrorMessage(std::exception_ptr()), fallback);
    const auto offline = std::make_exception_ptr(APIError::offline());
    const auto text = Failure(offline).userFacingText();
    ASSERT_TRUE(text);
    EXPECT_EQ(accountErrorMessage(offline), *text);
}

TEST(AnchorChoice, KeyThenMainThenFirstVisibleThenNone) {
    QWidget key, main, hidden, visible, later;
    visible.show();
    later.show();
    struct Case {
        const char* name;
        AnchorWindows windows;
        QWidget* expected;
    };
    const std::vector<Case> cases{
        {"key", {&key, &main, {&visible}}, &key},
        {"main", {nullptr, &main, {&visible}}, &main},
        {"first visible", {nullptr, nullptr, {&hidden, &visible, &later}}, &visible},
        {"none visible", {nullptr, nullptr, {&hidden}}, nullptr},
        {"no windows", {}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseAnchor(c.windows), c.expected) << c.name;
}

TEST(SignInChannel, SchemeMatchIgnoresCaseAndNeedsTheWholeScheme) {
    struct Case {
        std::string text;
        bool matches;
    };
    const std::string scheme = AccountsConfig::defaultCallbackScheme();
    std::string upper = scheme;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<Case> cases{
        {scheme + ":/oauth/callback?code=1", true},
        {upper + ":/oauth/callback", true},
        {scheme + "x:/oauth/callback", false},
        {"https://" + scheme + "/", false},
        {scheme, false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signInChannel::hasScheme(c.text, scheme), c.matches) << c.text;
}

TEST(SignInChannel, TheSocketFolderIsPrivateOrRefused) {
    RuntimeFolder runtime;
    const auto base = runtime.dir.path();
    QString error;
    const QString folder = signInChannel::socketFolder(kRigAppId, true, &error);
    ASSERT_EQ(folder, QString::fromStdString((base / "t").string())) << error.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(folder.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(signInChannel::socketPath(kRigAppId, false).isEmpty());

    // A folder others may enter is refused, and a symlink even when it points at a good one.
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    EXPECT_TRUE(signInChannel::socketFolder(kRigAppId, true, &error).isEmpty());
    ::chmod(folder.toLocal8Bit().constData(), 0700);
    std::filesystem::create_directory_symlink(base / "t", base / "link");
    EXPECT_TRUE(signInChannel::socketFolder(QStringLiteral("link"), false).isEmpty());

    // A runtime folder open to others is not used: the temporary folder serves instead.
    ::chmod(base.c_str(), 0755);
    const QString fallback = signInChannel::socketFolder(kRigAppId, false);
    EXPECT_FALSE(fallback.startsWith(QString::fromStdString(base.string())));
    ::chmod(base.c_str(), 0700);
}

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Without a usable runtime folder the socket goes into the user's cache folder, where nobody else
// can make its folder first: a folder taken in the temporary folder, the old place, changes
// nothing, and a second launch still reaches the running instance.
TEST(SignInChannel, WithoutARuntimeFolderTheSocketLivesInTheUsersCacheFolder) {
    using testsupport::ScopedEnv;
    testsupport::TempDir root;
    const auto cache = root / "cache" / "deeper";
    const ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
    const ScopedEnv temp("TMPDIR", root.path().string());
    const QString appId = QString::fromUtf8(config::appIdentifier);
    // Someone else's doing; a test cannot be another user, so it is open to all instead.
    const auto taken = root / (appId.toStdString() + "-" + std::to_string(::getuid()));
    std::filesystem::create_directory(taken);
    ::chmod(taken.c_str(), 0777);
    std::filesystem::create_directory(root / "open");
    ::chmod((root / "open").c_str(), 0755);

    const auto folder = cache / appId.toStdString();
    const QString expected = QString::fromStdString((folder / "instance").string());
    const std::vector<std::optional<std::string>> runtimes{
        std::nullopt, "", "run/relative", (root / "open").string(), (root / "missing").string()};
    for (const auto& runtime : runtimes) {
        SCOPED_TRACE(runtime.value_or("(unset)"));
        const ScopedEnv variable("XDG_RUNTIME_DIR", runtime);
        QString error;
        EXPECT_EQ(signInChannel::socketPath(appId, true, &error), expected) << error.toStdString();
    }
    for (const auto& made : {root / "cache", cache, folder}) EXPECT_EQ(modeOf(made), 0700u) << made;

    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    testsupport::TempDir child;
    for (const char* name : {"home", "data", "config"}) {
        std::filesystem::create_directory(child / name);
    }
    // This process plays the running copy, which holds the claim on the child's store.
    const auto claim = holdStoreClaim(child / "data");
    ASSERT_EQ(claim.state(), signInChannel::InstanceClaim::State::claimed);
    SignInCallbackServer server(expected, AccountsConfig::defaultCallbackScheme());
    ASSERT_TRUE(server.listen());
    int activations = 0;
    server.onActivate = [&] { ++activations; };
    const ForwarderRun second = runForwarder({}, child.path());
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(activations, 1);
}

TEST(SignInChannel, AFallbackThatCannotBeMadePrivateOrAddressedIsRefused) {
    using testsupport::ScopedEnv;
    testsupport::TempDir root;
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    QString error;

    // No cache variable: the home's .cache.
    {
        const ScopedEnv cacheHome("XDG_CACHE_HOME", "relative/cache");
        const ScopedEnv home("HOME", (root / "home").string());
        EXPECT_EQ(signInChannel::socketFolder(kRigAppId, true, &error),
                  QString::fromStdString((root / "home/.cache/t").string()))
            << error.toStdString();
    }
    // A cache folder others may write in, or its folder for us open to others.
    const auto open = root / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0775);
    {
        const ScopedEnv cacheHome("XDG_CACHE_HOME", open.string());
        EXPECT_TRUE(signInChannel::socketFolder(kRigAppId, true, &error).isEmpty());
        EXPECT_TRUE(error.contains(QString::fromStdString(open.string()))) << error.toStdString();
        EXPECT_FALSE(std::filesystem::exists(open / "t"));
    }
    const auto shared = root / "shared";
    std::filesystem::create_directories(shared / "t");
    ::chmod((shared / "t").c_str(), 0755);
    {
        const ScopedEnv cacheHome("XDG_CACHE_HOME", shared.string());
        EXPECT_TRUE(signInChannel::socketPath(kRigAppId, true, &error).isEmpty());
    }
    // A path past a local socket's 107 bytes is refused with the reason, never cut short.
    const auto deep = root / std::string(110, 'c');
    {
        const ScopedEnv cacheHome("XDG_CACHE_HOME", deep.string());
        EXPECT_TRUE(signInChannel::socketPath(kRigAppId, true, &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("107 bytes"))) << error.toStdString();
    }
}

class SignInDriver : public ::testing::Test {
public:
    SignInDriver() {
        server = std::make_unique<SignInCallbackServer>(signInChannel::socketPath(kRigAppId, true),
                                                        AccountsConfig::defaultCallbackScheme());
        EXPECT_TRUE(server->listen());
        env.server = server.get();
        env.windows = [this] { return windows; };
        env.open = [this](const QUrl& url, std::function<void(bool)> report) {
            opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
            reports.push_back(std::move(report));
            return openResult;
        };
    }
    ~SignInDriver() override {
        // A run left waiting would block the worker forever.
        for (auto& call : calls) call->stop();
        closeSignInDialogs();
    }

    HookCall& call(const std::string& state) {
        calls.push_back(std::make_unique<HookCall>(server.get(), env, authorizeURL(state),
                                                   AccountsConfig::defaultCallbackScheme()));
        return *calls.back();
    }
    bool waitForPage(std::size_t count = 1) {
        return QTest::qWaitFor([&] { return opened.size() >= count; }, 10'000);
    }
    std::optional<char> forward(const std::string& text) {
        return sendFromThread(server->path(), signInChannel::callbackKind,
                              QByteArray::fromStdString(text));
    }

    RuntimeFolder runtime;
    std::unique_ptr<SignInCallbackServer> server;
    BrowserSignIn::Environment env;
    AnchorWindows windows;
    std::vector<std::string> opened;
    std::vector<std::function<void(bool)>> reports;  // the browser's later answer, per page
    bool openResult = true;
    std::vector<std::unique_ptr<HookCall>> calls;
};

TEST_F(SignInDriver, TheCallbackComesBackUnchangedAndTheRunLeavesNothingBehind) {
    // The GUI thread stays free while the worker waits.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);

    HookCall& run = call("s1");
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(opened.front(), authorizeURL("s1"));
    ASSERT_EQ(BrowserSignIn::liveSessions().size(), 1u);
    BrowserSignIn* driver = *BrowserSignIn::liveSessions().begin();
    QPointer<QDialog> dialog = driver->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // No window at all: a hidden one, never shown, carries the dialog.
    QPointer<QWidget> anchor = driver->anchor();
    ASSERT_TRUE(anchor);
    EXPECT_FALSE(anchor->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 2; }, 10'000));

    // Escapes and "+" pass as sent: the account model compares the text.
    const std::string text = callbackFor("s1", "a%2Fb+c") + "#frag";
    EXPECT_EQ(forward(text), signInChannel::accepted);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.result->callback, text);
    EXPECT_FALSE(run.result->error);
    EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
    EXPECT_EQ(server->routes(), 0u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(anchor);

    // A duplicate after the run goes nowhere.
    QSignalSpy dropped(server.get(), &SignInCallbackServer::callbackDropped);
    EXPECT_EQ(forward(text), signInChannel::dropped);
    EXPECT_EQ(dropped.count(), 1);
}

TEST_F(SignInDriver, EveryOtherEndResolvesTheRunOnce) {
    struct Case {
        const char* name;
        std::function<void(SignInDriver&, HookCall&)> end;
        AccountError expected;
    };
    const std::vector<Case> cases{
        {"Cancel",
         [](SignInDriver&, HookCall&) {
             BrowserSignIn* driver = *BrowserSignIn::liveSessions().begin();
             driver->dialog()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
         },
         AccountError::cancelled()},
        {"Escape",
         [](SignInDriver&, HookCall&) {
             BrowserSignIn* driver = *BrowserSignIn::liveSessions().begin();
             QTest::keyClick(driver->dialog(), Qt::Key_Escape);
         },
         AccountError::cancelled()},
        {"the anchor window closing",
         [](SignInDriver& rig, HookCall&) {
             delete rig.windows.active;
             rig.windows.active = nullptr;
         },
         AccountError::cancelled()},
        {"shutdown", [](SignInDriver&, HookCall& run) { run.stop(); }, AccountError::cancelled()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.active = new QWidget;
        windows.active->show();
        opened.clear();
        HookCall& run = call(std::string("s-") + c.name);
        ASSERT_TRUE(waitForPage()) << c.name;
        EXPECT_EQ((*BrowserSignIn::liveSessions().begin())->anchor(), windows.active);
        const QPointer<QDialog> dialog = (*BrowserSignIn::liveSessions().begin())->dialog();
        c.end(*this, run);
        ASSERT_TRUE(run.wait()) << c.name;
        EXPECT_EQ(run.result->error, c.expected) << c.name;
        // The shutdown answers at once; the GUI side follows.
        EXPECT_TRUE(QTest::qWaitFor([] { return BrowserSignIn::liveSessions().empty(); }, 10'000))
            << c.name;
        EXPECT_EQ(server->routes(), 0u) << c.name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing is said.
        EXPECT_FALSE(dialog) << c.name;
        delete windows.active;
        windows.active = nullptr;
    }
}

// Another instance holds the socket: this process cannot receive the callback, so the page is
// not even handed to the browser.
TEST_F(SignInDriver, NoSocketToListenOnIsTheStartFailure) {
    server.reset();
    LocalListener other;
    ASSERT_EQ(
        other.listen(QFile::encodeName(signInChannel::socketPath(kRigAppId, false)), true, 200),
        LocalListener::Result::listening);
    server = std::make_unique<SignInCallbackServer>(signInChannel::socketPath(kRigAppId, false),
                                                    AccountsConfig::defaultCallbackScheme());
    EXPECT_FALSE(server->listen());
    env.server = server.get();
    HookCall& held = call("s2");
    ASSERT_TRUE(held.wait());
    EXPECT_EQ(held.result->error, sessionStartFailure());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
    EXPECT_EQ(server->routes(), 0u);
}

// Whether the page was refused at once or the browser did not take it, the dialog says so and
// keeps the address, and the run goes on waiting: the address pasted into a browser brings the
// callback that ends it, or the user closes the dialog, which ends it as a cancel does.
TEST_F(SignInDriver, AnOpenerFailureIsSaidInTheDialogWhileTheRunWaits) {
    enum class End { callback, close, escape, windowCloses };
    struct Case {
        const char* name;
        bool openResult;  // false: refused at once; true: the browser then reports it not taken
        End end;
    };
    const std::vector<Case> cases{
        {"refused-callback", false, End::callback},   {"not-taken-callback", true, End::callback},
        {"refused-close", false, End::close},         {"not-taken-escape", true, End::escape},
        {"refused-window", false, End::windowCloses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openResult = c.openResult;
        opened.clear();
        reports.clear();
        // Without a window a hidden anchor carries the dialog.
        if (c.end == End::windowCloses) {
            windows.active = new QWidget;
            windows.active->show();
        }
        HookCall& run = call(c.name);
        ASSERT_TRUE(waitForPage());
        if (c.openResult) reports.front()(false);

        ASSERT_EQ(BrowserSignIn::liveSessions().size(), 1u);
        EXPECT_EQ(server->routes(), 1u);
        const QPointer<QDialog> dialog = (*BrowserSignIn::liveSessions().begin())->dialog();
        ASSERT_TRUE(dialog && dialog->isVisible());
        const QPointer<QWidget> anchor = dialog->parentWidget();
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("text"))->text().toStdString(),
                  sessionStartFailure().errorDescription());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), authorizeURL(c.name));
        auto* close = dialog->findChild<QAbstractButton*>(QStringLiteral("cancel"));
        EXPECT_EQ(close->text(), QStringLiteral("Close"));

        switch (c.end) {
            case End::callback:
                EXPECT_EQ(forward(callbackFor(c.name)), signInChannel::accepted);
                break;
            case End::close:
                close->click();
                break;
            case End::escape:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case End::windowCloses:
                delete windows.active;
                windows.active = nullptr;
                break;
        }
        ASSERT_TRUE(run.wait());
        if (c.end == End::callback) {
            EXPECT_EQ(run.result->callback, callbackFor(c.name));
            EXPECT_FALSE(run.result->error);
        } else {
            EXPECT_EQ(run.result->error, AccountError::cancelled());
        }
        EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
        EXPECT_EQ(server->routes(), 0u);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
        EXPECT_FALSE(anchor);
        EXPECT_FALSE(shownSignInDialog());
    }
}

// The browser's answer comes after the dialog is up: a browser that did not take the page turns
// its dialog to the failure, and the run, like the one whose page was taken, still waits for its
// callback. Meanwhile each dialog offers its address.
TEST_F(SignInDriver, ABrowserThatDidNotTakeThePageLeavesTheRunWaitingAndTheDialogOffersTheAddress) {
    HookCall& taken = call("taken");
    HookCall& refused = call("refused");
    ASSERT_TRUE(waitForPage(2));
    ASSERT_EQ(reports.size(), 2u);
    for (BrowserSignIn* driver : BrowserSignIn::liveSessions()) {
        const std::string state = driver->state();
        SCOPED_TRACE(state);
        auto* field = driver->dialog()->findChild<QLineEdit*>(QStringLiteral("address"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), authorizeURL(state));
        EXPECT_TRUE(field->isReadOnly());
        driver->dialog()->findChild<QAbstractButton*>(QStringLiteral("copyAddress"))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), authorizeURL(state));
    }

    // The two runs start in either order.
    const auto report = [&](const std::string& state) {
        const auto page = std::find(opened.begin(), opened.end(), authorizeURL(state));
        return reports.at(static_cast<std::size_t>(page - opened.begin()));
    };
    report("taken")(true);
    report("refused")(false);
    ASSERT_EQ(BrowserSignIn::liveSessions().size(), 2u);
    for (BrowserSignIn* driver : BrowserSignIn::liveSessions()) {
        SCOPED_TRACE(driver->state());
        const bool failed = driver->state() == "refused";
        EXPECT_EQ(driver->dialog()->findChild<QLabel*>(QStringLiteral("text"))->text() ==
                      QString::fromStdString(sessionStartFailure().errorDescription()),
                  failed);
        EXPECT_EQ(driver->dialog()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->text(),
                  failed ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    }

    EXPECT_EQ(forward(callbackFor("refused")), signInChannel::accepted);
    ASSERT_TRUE(refused.wait());
    EXPECT_EQ(refused.result->callback, callbackFor("refused"));
    EXPECT_FALSE(taken.result->finished());
    EXPECT_EQ(forward(callbackFor("taken")), signInChannel::accepted);
    ASSERT_TRUE(taken.wait());
    // An answer after the run has ended changes nothing.
    report("taken")(false);
    EXPECT_EQ(taken.result->callback, callbackFor("taken"));
    EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
    EXPECT_FALSE(shownSignInDialog());
}

TEST_F(SignInDriver, CallbacksGoOnlyToTheRunOfTheirState) {
    HookCall& first = call("first");
    HookCall& second = call("second");
    ASSERT_TRUE(waitForPage(2));
    EXPECT_EQ(BrowserSignIn::liveSessions().size(), 2u);

    QSignalSpy dropped(server.get(), &SignInCallbackServer::callbackDropped);
    const std::vector<std::string> refused{
        callbackFor("someone-else"),
        AccountsConfig::defaultRedirectURI() + "?code=1",  // no state
        "https://evil.example/cb?state=first",             // not our scheme
        callbackFor("first") + "\xff",                     // not UTF-8
    };
    for (const std::string& text : refused) EXPECT_EQ(forward(text), signInChannel::dropped);
    EXPECT_EQ(dropped.count(), static_cast<int>(refused.size()));
    EXPECT_FALSE(first.result->finished());

    // In reverse order, each to its own run.
    EXPECT_EQ(forward(callbackFor("second", "2")), signInChannel::accepted);
    ASSERT_TRUE(second.wait());
    EXPECT_FALSE(first.result->finished());
    EXPECT_EQ(forward(callbackFor("first", "1")), signInChannel::accepted);
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(first.result->callback, callbackFor("first", "1"));
    EXPECT_EQ(second.result->callback, callbackFor("second", "2"));
    EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
}

TEST_F(SignInDriver, TheServerTakesOverAStaleSocketAndRefusesOversizedMessages) {
    // A killed instance leaves its socket file behind; nobody answers on it.
    const QString path = server->path();
    server.reset();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), native.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(path));
    server = std::make_unique<SignInCallbackServer>(path, AccountsConfig::defaultCallbackScheme());
    EXPECT_TRUE(server->listen());

    EXPECT_FALSE(signInChannel::send(path, signInChannel::callbackKind,
                                     QByteArray(signInChannel::maxPayload + 1, 'a')));
    // Activation reaches the handler.
    int activations = 0;
    server->onActivate = [&] { ++activations; };
    EXPECT_EQ(sendFromThread(path, signInChannel::activateKind, {}), signInChannel::accepted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 10'000));
}

// Nobody but the user reaches the socket, whether its folder keeps others out or not; the
// instance answers in both.
TEST(SignInChannel, OnlyTheUserReachesTheSocketInAnyFolder) {
    // Files made with the widest mask, as under a careless session's umask.
    const mode_t mask = ::umask(0);
    for (const unsigned folderMode : {0700u, 0755u}) {
        SCOPED_TRACE(folderMode);
        testsupport::TempDir dir;
        const std::filesystem::path folder = dir / "sockets";
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), folderMode);
        const QString path = QString::fromStdString((folder / "instance").string());
        SignInCallbackServer server(path, AccountsConfig::defaultCallbackScheme());
        ASSERT_TRUE(server.listen());
        const unsigned socketMode = modeOf(folder / "instance");
        // Connecting takes passage through the folder and write access to the socket.
        EXPECT_FALSE((folderMode & 0001) && (socketMode & 0002)) << std::oct << socketMode;
        EXPECT_FALSE((folderMode & 0010) && (socketMode & 0020)) << std::oct << socketMode;
        int activations = 0;
        server.onActivate = [&] { ++activations; };
        EXPECT_EQ(sendFromThread(path, signInChannel::activateKind, {}), signInChannel::accepted);
        EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 10'000));
    }
    ::umask(mask);
}

// A peer of the instance's socket written by hand, as any local process could be one.
class RawPeer {
public:
    explicit RawPeer(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
        connected =
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { leave(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void write(const QByteArray& bytes) {
        EXPECT_EQ(
            ::send(m_fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL),
            bytes.size());
    }
    void shutdownWrites() { ::shutdown(m_fd, SHUT_WR); }
    void leave() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // Takes what has arrived; true once the server has closed its end.
    bool ended() {
        if (m_fd < 0) return true;
        char buffer[64];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            return n == 0 || errno == ECONNRESET;
        }
    }

    bool connected = false;
    QByteArray received;

private:
    int m_fd;
};

QByteArray header(char kind, quint32 length) {
    char bytes[5] = {kind};
    qToBigEndian(length, bytes + 1);
    return QByteArray(bytes, 5);
}

// The server reads on the GUI thread, one connection beside the other: peers that stall, write
// in pieces or leave before the answer hold nobody up, and each connection is closed in the end
// (at the read timeout when it never completes), also when the server goes.
TEST(SignInChannel, StallingSplitOrVanishingPeersNeverHoldTheServer) {
    RuntimeFolder runtime;
    const QString path = signInChannel::socketPath(kRigAppId, true);
    auto server =
        std::make_unique<SignInCallbackServer>(path, AccountsConfig::defaultCallbackScheme());
    ASSERT_TRUE(server->listen());
    int activations = 0;
    server->onActivate = [&] { ++activations; };
    std::vector<std::string> delivered;
    server->route("split", [&](const std::string& callback) { delivered.push_back(callback); });

    const QByteArray callback = QByteArray::fromStdString(callbackFor("split"));
    const QByteArray activate = header(signInChannel::activateKind, 0);
    enum class End { stays, shutsWrites, leaves };
    struct Case {
        const char* name;
        std::vector<QByteArray> pieces;  // written one after the other, the server reading between
        End end;
        QByteArray answer;  // what the peer reads before its connection closes
    };
    const std::vector<Case> cases{
        {"silent", {}, End::stays, {}},
        {"half a header", {activate.left(3)}, End::stays, {}},
        {"a length past the limit",
         {header(signInChannel::callbackKind, signInChannel::maxPayload + 1)},
         End::stays,
         {}},
        {"a callback in pieces",
         {header(signInChannel::callbackKind, static_cast<quint32>(callback.size())).left(2),
          header(signInChannel::callbackKind, static_cast<quint32>(callback.size())).mid(2),
          callback.left(10), callback.mid(10)},
         End::stays,
         QByteArray(1, signInChannel::accepted)},
        {"a message with its writes shut",
         {activate},
         End::shutsWrites,
         QByteArray(1, signInChannel::accepted)},
        // The answer goes to a closed socket: no SIGPIPE.
        {"a message and gone", {activate}, End::leaves, {}},
    };
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const Case& c : cases) {
        peers.push_back(std::make_unique<RawPeer>(path));
        ASSERT_TRUE(peers.back()->connected) << c.name;
    }
    // Each peer ends its part right after its last piece, before the server reads it.
    for (std::size_t piece = 0; piece < 4; ++piece) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (piece < cases[i].pieces.size()) peers[i]->write(cases[i].pieces[piece]);
            if (piece + 1 != cases[i].pieces.size()) continue;
            if (cases[i].end == End::shutsWrites) peers[i]->shutdownWrites();
            if (cases[i].end == End::leaves) peers[i]->leave();
        }
        QCoreApplication::processEvents();
    }
    // Every peer reads what reached it on each check, not only until the first still open.
    const auto allEnded = [&] {
        return std::count_if(peers.begin(), peers.end(), [](auto& peer) {
                   return peer->ended();
               }) == static_cast<std::ptrdiff_t>(peers.size());
    };
    EXPECT_TRUE(QTest::qWaitFor(allEnded, 10'000));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(peers[i]->received, cases[i].answer) << cases[i].name;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 2 && !delivered.empty(); }, 10'000));
    EXPECT_EQ(delivered, std::vector<std::string>{callback.toStdString()});

    // The server still answers; gone, it closes what it holds and removes its socket.
    EXPECT_EQ(sendFromThread(path, signInChannel::activateKind, {}), signInChannel::accepted);
    RawPeer waiting(path);
    ASSERT_TRUE(waiting.connected);
    QCoreApplication::processEvents();
    server.reset();
    EXPECT_TRUE(waiting.ended());
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace marrowby::test
