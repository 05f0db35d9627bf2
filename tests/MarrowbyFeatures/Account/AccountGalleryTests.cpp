// The account views' gallery: one PNG per view and state in the build's folder
// (account-gallery/), each checked on its pixels: not blank, the night canvas behind, and the
// accent or warning colour of the state's own mark present.
#include "AccountViewFixture.h"
#include "SignInRig.h"

#include "MarrowbyFeatures/Account/AccountSettings.h"
#include "MarrowbyFeatures/Account/AccountToolbarButton.h"
#include "MarrowbyFeatures/Components/Avatar.h"
#include "MarrowbyFeatures/RootView/SignInSheet.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

// Each channel is compared on its own, since blended edges and rounding shift colours a little.
// With the default of 40, a channel of 100 matches 60 to 140.
bool near(QRgb pixel, const QColor& colour, int tolerance = 40) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// One matching pixel is enough, so a thin mark counts. The tolerance is tighter than near's
// default to keep similar colours from passing for the mark.
bool contains(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); y += 1) {
        for (int x = 0; x < image.width(); x += 1) {
            if (near(image.pixel(x, y), colour, 24)) return true;
        }
    }
    return false;
}

// An ASSERT inside shoot leaves only shoot, so after a failed picture the test carries on with the
// next state.
class AccountGallery : public AccountViewFixture {
protected:
    // Shows the widget, grabs it into the folder and checks the colours asked for.
    void shoot(QWidget* widget, const QString& name, std::vector<QColor> marks) {
        SCOPED_TRACE(name.toStdString());
        widget->adjustSize();
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
        // Widgets handed to deleteLater stay children until this event is delivered. Without it
        // they could still take up room in the second adjustSize and show in the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widget->adjustSize();
        // Wrapped text gets its height from the final width, so the height is worked out again
        // once the width is settled.
        if (widget->hasHeightForWidth()) {
            widget->resize(widget->width(), widget->heightForWidth(widget->width()));
        }
        // The layouts and polish the resize asked for land before the grab.
        QCoreApplication::sendPostedEvents();
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        QDir().mkpath(folder);
        ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // The night canvas shows in a corner.
        EXPECT_TRUE(near(image.pixel(2, image.height() - 3), Theme::canvas(), 30) ||
                    near(image.pixel(2, image.height() - 3), Theme::surface(), 30));
        // With an empty list, as for the signing-in sheet, only the background is checked.
        for (const QColor& mark : marks)
            EXPECT_TRUE(contains(image, mark)) << mark.name().toStdString();
    }

    // Beside the test binary, in the build's folder, wherever the tests run from.
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/account-gallery");
};

TEST_F(AccountGallery, SheetPopoverSettingsAndAvatars) {
    makeAccountModel();

    {
        SignInSheet sheet(*model, &urls, LoginWall(LoginWall::Reason::account));
        shoot(&sheet, QStringLiteral("sheet-idle"), {Theme::tag(), Theme::magenta()});
        // The fixture's browser throws this for the next sign-in; it is reset below, or the held
        // sign-in would fail as well.
        browserFailure = AccountError::authorization("the sign-in window couldn't open");
        sheet.primaryButton()->click();
        ASSERT_TRUE(waitIdle(*model));
        browserFailure.reset();
        shoot(&sheet, QStringLiteral("sheet-failed"), {Theme::down()});
        // The held browser keeps the model in signingIn for as long as the picture takes.
        holdBrowser = true;
        sheet.primaryButton()->click();
        ASSERT_TRUE(waitForPhase(TesmiraAccount::Phase::signingIn));
        shoot(&sheet, QStringLiteral("sheet-signing-in"), {});
        // Letting go completes the sign-in, so the sign-out below is needed: the loop's first pass
        // expects a signed-out model.
        holdBrowser = false;
        ASSERT_TRUE(waitIdle(*model));
        ASSERT_TRUE(waitFor(model->signOut()));
    }

    // The order matters, because the second pass signs in on the same model and nothing signs out
    // again.
    for (const char* phase : {"signed-out", "signed-in"}) {
        if (std::string(phase) == "signed-in") {
            accounts.setUser("u", R"({"id": "u", "name": "Ada Lovelace",
                "email": "ada@privaterelay.example", "created_at": "2024-03-15T12:00:00Z",
                "identities": [{"provider": "apple", "private_relay": true}]})");
            ASSERT_TRUE(waitFor(model->signIn(false)));
        }
        AccountToolbarButton button(*model, {});
        shoot(button.popover(), QStringLiteral("popover-") + phase, {Theme::accent()});
        AccountSettings page(*model, &urls);
        page.resize(560, 420);
        shoot(&page, QStringLiteral("settings-") + phase, {Theme::violet()});
        if (std::string(phase) == "signed-in") {
            page.askDelete();
            shoot(page.deleteSheet(), QStringLiteral("delete-disabled"), {Theme::down()});
            // The exact word enables the delete button, and the colour looked for changes with it.
            page.deleteField()->setText(QStringLiteral("DELETE"));
            shoot(page.deleteSheet(), QStringLiteral("delete-enabled"), {Theme::tag()});
            page.deleteSheet()->reject();
        }
    }

    QWidget avatars;
    avatars.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&avatars);
    for (auto [text, size] : {std::pair{"ada", 22.0}, std::pair{"\u00DFigrid", 32.0},
                              std::pair{"?", 36.0}, std::pair{"", 36.0}}) {
        row->addWidget(new Avatar(QString::fromUtf8(text), size, &avatars));
    }
    shoot(&avatars, QStringLiteral("avatars"), {Theme::accent()});
}

TEST_F(AccountGallery, TheWaitingDialog) {
    // Declared before the server so that it is destroyed after it.
    RuntimeFolder runtime;
    SignInCallbackServer server(signInChannel::socketPath(kRigAppId, true),
                                AccountsConfig::defaultCallbackScheme());
    BrowserSignIn::Environment env;
    env.server = &server;
    // The return value says whether a browser opened. With true the dialog just waits; the second
    // run returns false to get the warning.
    env.open = [](const QUrl&, auto) { return true; };
    std::optional<SessionOutcome> outcome;
    // A QPointer turns null if the driver is deleted, so the ASSERT below also notices a run that
    // ended at once.
    QPointer<BrowserSignIn> driver =
        BrowserSignIn::start(env, authorizeURL("g"), AccountsConfig::defaultCallbackScheme(),
                             [&](const SessionOutcome& value) { outcome = value; });
    ASSERT_TRUE(driver);
    shoot(driver->dialog(), QStringLiteral("waiting-dialog"), {Theme::accent()});
    // The callback has to run inside finish, as the outcome is checked with no event loop in
    // between.
    driver->finish(AccountError::cancelled());
    EXPECT_TRUE(outcome);

    // No browser opened: the dialog says so while the run waits.
    env.open = [](const QUrl&, auto) { return false; };
    QPointer<BrowserSignIn> failed =
        BrowserSignIn::start(env, authorizeURL("f"), AccountsConfig::defaultCallbackScheme(),
                             [](const SessionOutcome&) {});
    ASSERT_TRUE(failed);
    shoot(failed->dialog(), QStringLiteral("failed-sign-in-dialog"), {Theme::down()});
    failed->finish(AccountError::cancelled());
    closeSignInDialogs();
}

}  // namespace
}  // namespace marrowby::test
