// The sign-in through the real desktop chain under X: the application's opener hands the page
// to xdg-open, which starts the test's browser (the only http and https handler in the test's own
// XDG folders, and $BROWSER); the browser hands the redirect to xdg-open, which starts the
// generated desktop entry of the built application; that forwards the callback to this process.
#include "../Account/AccountViewFixture.h"
#include "../Account/SignInRig.h"

#include "TesmiraConfig.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <fstream>

namespace marrowby::test {
namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class DesktopChain : public AccountViewFixture {
protected:
    void SetUp() override {
        AccountViewFixture::SetUp();
        const auto root = folders.path();
        const std::string scheme = AccountsConfig::defaultCallbackScheme();
        const std::string id = config::appIdentifier;
        // The entry as the build generates it, pointing at the built application.
        write(root / "data/applications" / (id + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=Tesmira\nExec=" TESMIRA_EXECUTABLE
              " %u\nTerminal=false\nMimeType=x-scheme-handler/" +
                  scheme + ";\n");
        write(root / "data/applications/fakebrowser.desktop",
              "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" FAKE_BROWSER
              " %u\nTerminal=false\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        write(root / "config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=fakebrowser.desktop\n"
              "x-scheme-handler/https=fakebrowser.desktop\nx-scheme-handler/" +
                  scheme + "=" + id + ".desktop\n");
        std::filesystem::create_directories(root / "data-dirs");
        std::filesystem::create_directories(root / "config-dirs");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "data").string()));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((root / "data-dirs").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString((root / "config-dirs").string()));
        qputenv("BROWSER", FAKE_BROWSER);
        // The generic path of xdg-open, whatever desktop the machine runs.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("KDE_FULL_SESSION");
        qunsetenv("GNOME_DESKTOP_SESSION_ID");
    }

    testsupport::TempDir folders;
    RuntimeFolder runtime;
};

TEST_F(DesktopChain, TheDesktopDeliversTheCallbackToTheRunningInstance) {
    AppModel& subject = makeAccountModel();
    // This process plays the running copy: it holds the claim on the store the desktop's launch
    // would open (the same data folder), and listens.
    const auto claim = signInChannel::InstanceClaim::take(signInChannel::storeFolder());
    ASSERT_EQ(claim.state(), signInChannel::InstanceClaim::State::claimed);
    SignInCallbackServer server(
        signInChannel::socketPath(QString::fromUtf8(config::appIdentifier), true),
        accounts.config().callbackScheme);
    ASSERT_TRUE(server.listen());
    UrlOpener desktop;  // xdg-open, as the application opens links
    BrowserSignIn::Environment env;
    env.server = &server;
    env.open = [&desktop](const QUrl& url, UrlOpener::Done done) {
        return desktop.open(url, std::move(done));
    };
    installBrowserSignIn(*subject.account()->core(), std::move(env), &server);

    ASSERT_TRUE(waitFor(subject.signIn(false), 60'000));
    EXPECT_EQ(account().phase(), TesmiraAccount::Phase::signedIn)
        << account().lastError().value_or("");
    EXPECT_EQ(accounts.requests("POST", "/oauth/token").size(), 1u);
    EXPECT_TRUE(BrowserSignIn::liveSessions().empty());
}

}  // namespace
}  // namespace marrowby::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qgetenv("DISPLAY").isEmpty()) {
        std::fprintf(stderr, "DesktopChainTests: no X display (run under xvfb-run)\n");
        return 77;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
