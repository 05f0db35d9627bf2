// The whole browser sign-in with the built application as the second process: the fake
// account service plays the browser's page, the child forwards its redirect to this process's
// socket, and the account model finishes the sign-in.
#include "../RootView/PageFixture.h"
#include "AccountViewFixture.h"
#include "SignInRig.h"

#include "MarrowbyCore/Accounts/PKCE.h"

#include "MarrowbyFeatures/Alerts/AlertsView.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"
#include "MarrowbyFeatures/RootView/Sidebar.h"
#include "MarrowbyFeatures/RootView/SignInSheet.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "TesmiraConfig.h"
#include "qt/PlainText.h"
#include "qt/StubOpener.h"
#include "qt/ToastRig.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace marrowby::test {
namespace {

bool isEmptyFolder(const std::filesystem::path& path) {
    // A missing folder counts as empty. Its existence is asked first because is_empty throws on a
    // path that does not exist.
    return !std::filesystem::exists(path) || std::filesystem::is_empty(path);
}

// The tests share one exchange. The driver's page opening turns the sign-in address into a
// redirect and keeps it in `locations`, a child process carries that redirect to `server`, and the
// account model in this process completes or drops it. The children work on the folders under
// `child`, so what they wrote can be checked afterwards.
class SignInForwarding : public AccountViewFixture {
protected:
    void SetUp() override {
        AccountViewFixture::SetUp();
        // Made before any child runs, because childFoldersUntouched() walks "data" with a
        // directory iterator, which throws if the folder is missing.
        for (const char* name : {"home", "data", "config"}) {
            std::filesystem::create_directory(child.path() / name);
        }
        // This process plays the running copy: it holds the claim and listens.
        claim = holdStoreClaim(child.path() / "data");
        // A fatal failure here or at listen() keeps the test body from running, so no child is
        // launched without this process standing in as the running copy.
        ASSERT_EQ(claim.state(), signInChannel::InstanceClaim::State::claimed);
        // The path is built from the application's identifier, the same call the last test uses to
        // find where a leftover must lie.
        server = std::make_unique<SignInCallbackServer>(
            signInChannel::socketPath(QString::fromUtf8(config::appIdentifier), true),
            accounts.config().callbackScheme);
        ASSERT_TRUE(server->listen());
    }
    void TearDown() override { closeSignInDialogs(); }

    // The real driver, whose page opening plays the browser and the desktop: the fake's
    // redirect goes to the built application as its only argument.
    void installDriver(AppModel& subject) {
        BrowserSignIn::Environment env;
        // A raw pointer: `server` keeps the ownership and has to outlive the sign-ins that use
        // this environment.
        env.server = server.get();
        env.open = [this](const QUrl& url, auto) {
            const std::string location =
                testsupport::FakeAccountService::browse(url.toString().toStdString());
            locations.push_back(location);
            // With automatic forwarding off, the page counts as opened but no callback comes back.
            // The sign-in stays waiting, and the test can cancel it or forward `locations[0]`
            // later by hand.
            if (!forwardAutomatically) return true;
            forwards.push_back(runForwarder({QString::fromStdString(location)}, child.path()));
            return true;
        };
        installBrowserSignIn(*subject.account()->core(), std::move(env), server.get());
    }

    // The child opened no store and wrote no settings: its data folder holds at most the lock
    // of the claim on its store.
    bool childFoldersUntouched() const {
        for (const char* name : {"home", "config"}) {
            if (!isEmptyFolder(child.path() / name)) return false;
        }
        // Folders are allowed at any depth and only files are judged, by name alone:
        // "data/x/instance.lock" passes, while "data/x/other" fails the check. The home and config
        // folders above must hold nothing at all, not even a folder.
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(child.path() / "data")) {
            if (!entry.is_directory() && entry.path().filename() != "instance.lock") return false;
        }
        return true;
    }

    // Members are destroyed from the last to the first, so the server goes before the claim, the
    // claim before the folder its store is in, and the runtime folder last. Keep this order when
    // adding members.
    RuntimeFolder runtime;
    testsupport::TempDir child;
    signInChannel::InstanceClaim claim;
    std::unique_ptr<SignInCallbackServer> server;
    // One redirect per page opened by installDriver()'s environment, in the order of opening.
    std::vector<std::string> locations;
    // Filled by automatic forwarding alone; runs that a test starts itself are not recorded here.
    std::vector<ForwarderRun> forwards;
    // Read when the page is opened, not when the driver is installed, so a test must clear it
    // before it calls signIn().
    bool forwardAutomatically = true;
};

TEST_F(SignInForwarding, TheForwardedCallbackSignsTheModelIn) {
    AppModel& subject = makeAccountModel();
    installDriver(subject);
    QSignalSpy tier(&subject, &AppModel::accountTierChanged);

    ASSERT_TRUE(waitFor(subject.signIn(false), 30'000));
    ASSERT_EQ(forwards.size(), 1u);
    EXPECT_TRUE(forwards[0].exited);
    EXPECT_EQ(forwards[0].exitCode, 0);
    EXPECT_TRUE(childFoldersUntouched());

    EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signedIn)
        << account().lastError().value_or("");
    ASSERT_TRUE(account().profile());
    EXPECT_EQ(account().profile()->id, "user-1");
    // at(0) throws when no token request was made, which fails the test here instead of reading
    // past the end.
    const auto exchange = accounts.requests("POST", "/oauth/token").at(0);
    std::string verifier;
    for (const auto& [name, value] : testsupport::FakeAccountService::formFields(exchange.body)) {
        if (name == "code_verifier") verifier = value;
    }
    // The verifier sent with the code must hash to the challenge the service was given earlier
    // with the sign-in page. This ties the exchange to the same sign-in that opened the page.
    EXPECT_TRUE(PKCE::challenge(verifier) == accounts.lastChallenge());
    EXPECT_EQ(tier.count(), 1);  // didSignIn ran once
    EXPECT_EQ(subject.accountTier(), "user");
    EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
    // Waited for, since the dialog may still be on screen for a few turns of the event loop after
    // the sign-in has finished.
    EXPECT_TRUE(QTest::qWaitFor([] { return !shownSignInDialog(); }, 5000));
}

// No browser: the desktop's opener exits 3. The waiting dialog says so and keeps the address it
// offered before the page went to the opener; the sign-in still waits, and the address pasted
// into a browser signs the model in.
TEST_F(SignInForwarding, AnOpenerThatFailsLeavesTheSignInWaitingForThePastedAddress) {
    AppModel& subject = makeAccountModel();
    StubOpener noBrowser("exit 3");
    UrlOpener opener(noBrowser.program());
    QString handed;
    QString offered;
    BrowserSignIn::Environment env;
    env.server = server.get();
    env.open = [&](const QUrl& url, UrlOpener::Done done) {
        // Kept fully encoded, so that it can be compared character by character with the text of
        // the address field.
        handed = url.toString(QUrl::FullyEncoded);
        // The dialog is up before the page goes to the browser.
        for (BrowserSignIn* driver : BrowserSignIn::liveSessions()) {
            // Read before the opener is called, so `offered` shows that the address was already in
            // the field then and was not put there in answer to the failure.
            if (auto* field = driver->dialog()->findChild<QLineEdit*>(QStringLiteral("address")))
                offered = field->text();
        }
        return opener.open(url, std::move(done));
    };
    installBrowserSignIn(*subject.account()->core(), std::move(env), server.get());

    SignInSheet sheet(subject, &urls, LoginWall(LoginWall::Reason::account));
    QSignalSpy closed(&sheet, &SignInSheet::closeRequested);
    sheet.primaryButton()->click();
    const QString failure = QStringLiteral(
        "Sign-in didn't finish (the sign-in window couldn't open). Please try again.");
    // The dialog can be deleted while the event loop turns. A QPointer becomes null then, where a
    // plain pointer would dangle.
    QPointer<QDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = shownSignInDialog();
            return dialog && labelWithText(*dialog, failure);
        },
        10'000));
    EXPECT_FALSE(handed.isEmpty());
    EXPECT_EQ(offered, handed);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("address"))->text(), handed);
    EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signingIn);
    // The route of the waiting sign-in is still registered, which is what lets the later callback
    // find it.
    EXPECT_EQ(server->routes(), 1u);
    // Said once, in the dialog.
    EXPECT_TRUE(sheet.failure().isEmpty());

    // The address is taken from the dialog and not from `handed`, as a user copying it would do.
    const std::string location = testsupport::FakeAccountService::browse(
        dialog->findChild<QLineEdit*>(QStringLiteral("address"))->text().toStdString());
    EXPECT_EQ(runForwarder({QString::fromStdString(location)}, child.path()).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return account().phase() == TesmiraAccount::Phase::signedIn; }, 20'000))
        << account().lastError().value_or("");
    // One exchange in total: the failed opening did not lead to a second one.
    EXPECT_EQ(accounts.requests("POST", "/oauth/token").size(), 1u);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
    EXPECT_TRUE(QTest::qWaitFor([] { return !shownSignInDialog(); }, 5000));
}

QAbstractButton* buttonTitled(const QWidget* root, const QString& text) {
    // Searches the whole tree below `root`, hidden buttons included, and needs the exact text:
    // "Sign In" would not find "Sign In…". The first match wins, and null means there is none.
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// A visible label anywhere whose text starts with `start`, or null.
const QLabel* shownLabelStarting(const QString& start) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            // isVisible() is false for a label whose window or any parent is hidden, so text that
            // was built but is not on screen does not count.
            if (label->isVisible() && label->text().startsWith(start)) return label;
        }
    }
    return nullptr;
}

// No browser: whichever control started the sign-in, its waiting dialog says why the browser did
// not open, still offering the address, while the sign-in waits. Closing it ends the sign-in as
// a cancel does, saying nothing more anywhere.
TEST_F(SignInForwarding, EveryEntryPointSaysAFailedOpenerInItsDialogAndClosingItSaysNothing) {
    AppModel& subject = makeAccountModel();
    StubOpener noBrowser("exit 3");
    UrlOpener opener(noBrowser.program());
    const std::unique_ptr<AppContext> context = pageContext(subject, nullptr, &urls, nullptr);
    const PageEnv pages{context.get(), nullptr, nullptr};
    QWidget window;
    window.resize(900, 600);
    window.show();
    BrowserSignIn::Environment env;
    env.server = server.get();
    env.open = [&](const QUrl& url, UrlOpener::Done done) {
        return opener.open(url, std::move(done));
    };
    // Names the test's own window as the one the sign-in dialog belongs to.
    env.windows = [&] { return AnchorWindows{&window, &window, {&window}}; };
    installBrowserSignIn(*subject.account()->core(), std::move(env), server.get());

    struct Case {
        const char* name;
        // Puts the control into `window` and returns its button.
        std::function<QAbstractButton*(QWidget* window)> control;
    };
    const std::vector<Case> cases{
        {"the sidebar",
         [&](QWidget* parent) {
             auto* sidebar = new Sidebar(subject, parent);
             return sidebar->footer()->findChild<QAbstractButton*>(QStringLiteral("signIn"));
         }},
        {"the Alerts page",
         [&](QWidget* parent) {
             auto* page = new AlertsView(pages, parent);
             return buttonTitled(page, QStringLiteral("Sign In…"));
         }},
        {"the price-alert sheet",
         [&](QWidget* parent) {
             CardSummary card;
             card.id = 7;
             card.name = "Pikachu";
             QDialog* sheet = openAlertSheet(parent, subject, card, {}, std::nullopt, std::nullopt);
             return sheet->findChild<QAbstractButton*>(QStringLiteral("signIn"));
         }},
        {"the sign-in sheet",
         [&](QWidget* parent) {
             auto* sheet =
                 new SignInSheet(subject, &urls, LoginWall(LoginWall::Reason::account), parent);
             return sheet->primaryButton();
         }},
    };
    // Made once before the loop, so its count runs over the cases: a toast from an earlier case
    // would still show in a later one.
    QSignalSpy toasts(subject.toasts(), &ToastCenter::announced);
    const QString failure = QStringLiteral(
        "Sign-in didn't finish (the sign-in window couldn't open). Please try again.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton* button = c.control(&window);
        ASSERT_NE(button, nullptr);
        // click() works on a button that is not on screen as long as it is enabled, so the
        // controls need not be shown or laid out first.
        button->click();
        QPointer<QDialog> dialog;
        const bool said = QTest::qWaitFor(
            [&] {
                dialog = shownSignInDialog();
                const QLabel* text = dialog ? labelWithText(*dialog, failure) : nullptr;
                // The label has to be visible as well as present, since a dialog may hold its text
                // hidden until it is needed.
                return text && text->isVisible();
            },
            10'000);
        // Must stay fatal: when the wait fails, `dialog` may be null, and the lines below use it.
        ASSERT_TRUE(said);
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
        ASSERT_NE(address, nullptr);
        EXPECT_TRUE(address->isVisible());
        EXPECT_TRUE(address->text().startsWith(QStringLiteral("http")));
        // Still there after a later turn, the sign-in still waiting for the address's callback.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(dialog && dialog->isVisible());
        EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signingIn);
        EXPECT_EQ(BrowserSignIn::liveSessions().size(), 1u);

        buttonTitled(dialog, QStringLiteral("Close"))->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // Both are needed before the next case: a dialog left over would be found by its
                // shownSignInDialog(), and a sign-in still running would spoil its phase check.
                return dialog.isNull() && account().phase() == TesmiraAccount::Phase::signedOut;
            },
            10'000));
        // A cancel is kept as the reason the last sign-in failed, while lastError() stays empty,
        // so there is no error to display.
        EXPECT_EQ(account().lastSignInFailure(), AccountError::cancelled());
        EXPECT_EQ(account().lastError(), std::nullopt);
        EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
        // Closing the dialog also took the route away, so a late callback for this sign-in would
        // find nobody waiting.
        EXPECT_EQ(server->routes(), 0u);
        EXPECT_EQ(shownLabelStarting(QStringLiteral("Sign-in")), nullptr);
        EXPECT_EQ(toasts.count(), 0);
    }
}

TEST_F(SignInForwarding, CancelEndsTheSignInWithoutAMessage) {
    forwardAutomatically = false;
    AppModel& subject = makeAccountModel();
    installDriver(subject);
    auto signingIn = subject.signIn(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locations.size() == 1; }, 10'000));
    ASSERT_EQ(BrowserSignIn::liveSessions().size(), 1u);
    (*BrowserSignIn::liveSessions().begin())->dialog()->reject();
    ASSERT_TRUE(waitFor(signingIn));
    EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signedOut);
    EXPECT_EQ(account().lastError(), std::nullopt);
    EXPECT_EQ(account().lastSignInFailure(), AccountError::cancelled());

    // The code the browser got afterwards reaches nobody; the child still exits 0, as an
    // instance answered.
    QSignalSpy dropped(server.get(), &SignInCallbackServer::callbackDropped);
    const ForwarderRun late = runForwarder({QString::fromStdString(locations[0])}, child.path());
    // Exit code 0 means that the callback was handed over and answered, not that it was accepted.
    // That it was dropped shows in the server's signal.
    EXPECT_EQ(late.exitCode, 0);
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_TRUE(accounts.requests("POST", "/oauth/token").empty());
}

// The browser finished a sign-in that had already ended: its callback reaches nobody, and the
// running window comes forward and says so, as a warning.
TEST_F(SignInForwarding, ACallbackForAnEndedSignInIsSaidInTheRunningWindow) {
    forwardAutomatically = false;
    AppModel& subject = makeAccountModel();
    installDriver(subject);
    ToastRig toasts;
    int presented = 0;
    sayDroppedCallbacks(*server, toasts.center, [&] { ++presented; });
    auto signingIn = subject.signIn(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locations.size() == 1; }, 10'000));
    ASSERT_EQ(BrowserSignIn::liveSessions().size(), 1u);
    (*BrowserSignIn::liveSessions().begin())->dialog()->reject();
    ASSERT_TRUE(waitFor(signingIn));
    // Checked before the callback is forwarded: the cancel itself says nothing, so the single
    // toast below must come from the late callback.
    EXPECT_TRUE(toasts.center.items().empty());

    EXPECT_EQ(runForwarder({QString::fromStdString(locations[0])}, child.path()).exitCode, 0);
    ASSERT_EQ(toasts.center.items().size(), 1u);
    EXPECT_EQ(toasts.center.items()[0].text.toStdString(),
              AccountError::stateMismatch().errorDescription());
    EXPECT_TRUE(toasts.center.items()[0].warn);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signedOut);
    EXPECT_TRUE(accounts.requests("POST", "/oauth/token").empty());
}

TEST_F(SignInForwarding, AForeignStateIsDroppedWhileTheRunWaits) {
    forwardAutomatically = false;
    AppModel& subject = makeAccountModel();
    installDriver(subject);
    auto signingIn = subject.signIn(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locations.size() == 1; }, 10'000));
    QSignalSpy dropped(server.get(), &SignInCallbackServer::callbackDropped);
    const ForwarderRun foreign = runForwarder(
        {QString::fromStdString(accounts.config().redirectURI + "?code=x&state=forged")},
        child.path());
    EXPECT_EQ(foreign.exitCode, 0);
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signingIn);

    // The genuine redirect still works afterwards, which shows that the forged one did not use up
    // the route.
    EXPECT_EQ(runForwarder({QString::fromStdString(locations[0])}, child.path()).exitCode, 0);
    ASSERT_TRUE(waitFor(signingIn, 20'000));
    EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signedIn);
}

// What an instance that is gone may leave at the socket's path.
enum class Leftover { nothing, deadSocket, plainFile };

// Returns void because the ASSERT macros need it. A failed one leaves this function but not the
// caller's loop, which goes on to run its case.
void leave(Leftover leftover, const QString& path) {
    // Whatever is at the path is removed first, since bind() fails on a name that exists. The
    // result of unlink() is ignored, as there may be nothing to remove.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    if (leftover == Leftover::plainFile) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    } else if (leftover == Leftover::deadSocket) {
        // Bound and closed without listening: connecting there is refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, which leaves room for the closing zero that the zeroed struct supplies:
        // with 108 bytes in sun_path, as on Linux, a name may have 107.
        ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        // The result is kept and checked after the close, so a failed assertion does not leak the
        // descriptor. Closing does not remove the socket's file, which is the leftover wanted
        // here.
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        ASSERT_EQ(bound, 0);
    }
}

TEST_F(SignInForwarding, TheForwarderRefusesWithoutAnInstanceAndOversizedArguments) {
    const std::string callback = accounts.config().redirectURI + "?code=1&state=s";
    const QString path = signInChannel::socketPath(QString::fromUtf8(config::appIdentifier), true);
    struct Case {
        const char* name;
        std::string argument;
        bool instance;
        Leftover leftover;
        int exitCode;
    };
    // The order matters: the first case without an instance gives up the server and the claim, and
    // nothing brings them back, so cases that need them must come before it.
    const std::vector<Case> cases{
        {"nothing pending", callback, true, Leftover::nothing, 0},
        {"oversized",
         accounts.config().redirectURI + "?code=" + std::string(signInChannel::maxPayload, 'a'),
         true, Leftover::nothing, 1},
        {"no instance", callback, false, Leftover::nothing, 1},
        {"a dead instance's socket", callback, false, Leftover::deadSocket, 1},
        {"a file that is no socket", callback, false, Leftover::plainFile, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.instance) {
            // The server goes first, then the claim, and only then is the leftover laid, so that
            // it takes the place of the real socket.
            server.reset();
            claim = signInChannel::InstanceClaim();
            leave(c.leftover, path);
        }
        const ForwarderRun run = runForwarder({QString::fromStdString(c.argument)}, child.path());
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Holds for the refused runs too: a callback that finds no instance does not make the
        // child start on the store itself.
        EXPECT_TRUE(childFoldersUntouched());
    }
}

}  // namespace
}  // namespace marrowby::test
