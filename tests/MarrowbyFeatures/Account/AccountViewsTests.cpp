// The account views over a real account model and the fake account service: the avatar, the
// sign-in sheet, the toolbar button with its popover, and the Account settings tab.
#include "AccountViewFixture.h"

#include "MarrowbyFeatures/Account/AccountSettings.h"
#include "MarrowbyFeatures/Account/AccountToolbarButton.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Components/Avatar.h"
#include "MarrowbyFeatures/Components/NeonLink.h"
#include "MarrowbyFeatures/RootView/LoginWallSheet.h"
#include "MarrowbyFeatures/RootView/Sidebar.h"
#include "MarrowbyFeatures/RootView/SignInSheet.h"
#include "MarrowbyUI/Components/ElidedLabel.h"
#include "MarrowbyUI/Components/NeonLabel.h"

#include <QAccessible>
#include <QDialog>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

using Phase = TesmiraAccount::Phase;

// The expected texts are built from the same host the views use, so they hold whichever host is
// configured.
const QString kHost = QString::fromStdString(AccountError::serviceHost());

// Searches the whole subtree by object name. The result is null when nothing has that name or when
// the widget is not a T, so callers can also use it to check that something is absent.
template <class T = QWidget>
T* child(const QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// A missing label, a hidden one and an empty one all give an empty string. It asks isHidden and
// not isVisible because many of these widgets are never shown on screen, and isVisible would be
// false for every label in them.
QString labelText(const QWidget* parent, const char* name) {
    auto* label = child<QLabel>(parent, name);
    return label && !label->isHidden() ? label->text() : QString();
}

// MARK: Avatar and link

TEST(Avatar, TheInitialIsTheFirstCharacterOfTheTrimmedTextFullyUpperCased) {
    struct Case {
        QString text;
        QString initial;
    };
    // Spaces and tabs are trimmed from the front but a line break is not, so "\nnora" yields the
    // break itself. Upper-casing may lengthen the text, as the sharp s becomes "SS", and the emoji
    // must stay whole although it takes two UTF-16 units.
    const std::vector<Case> cases{
        {QStringLiteral("  ada"), QStringLiteral("A")},
        {QStringLiteral("\tzoe"), QStringLiteral("Z")},
        {QStringLiteral("\u00DFigrid"), QStringLiteral("SS")},
        {QStringLiteral("\u00E9lodie"), QStringLiteral("\u00C9")},
        {QStringLiteral("\U0001F600 smile"), QStringLiteral("\U0001F600")},
        {QStringLiteral("\nnora"), QStringLiteral("\n")},  // line breaks are kept
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("?"), QStringLiteral("?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Avatar::initialOf(c.text), c.initial) << c.text.toStdString();
}

TEST(Avatar, LetterSizesRoundHalvesAwayAndNeverGoBelowTwelve) {
    struct Case {
        qreal size;
        int letter;
    };
    // The floor shows at both 16 and 22, which give 12 alike. Above it the letter grows with the
    // avatar, from 15 at 32 to 23 at 48, and a fractional size is rounded to a whole letter size.
    for (const Case& c : {Case{22, 12}, Case{32, 15}, Case{36, 17}, Case{16, 12}, Case{48, 23},
                          Case{33.0667, 16}}) {
        EXPECT_EQ(Avatar::letterSize(c.size), c.letter) << c.size;
    }
    Avatar avatar(QStringLiteral("Ada"), 36);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&avatar);
    ASSERT_NE(iface, nullptr);
    // The avatar is decoration for assistive technology: it is reported as invisible and has no
    // name, so a screen reader doesn't read out a lone letter.
    EXPECT_TRUE(iface->state().invisible);
    EXPECT_TRUE(iface->text(QAccessible::Name).isEmpty());
}

TEST(NeonLink, ALinkDestroyedWhileHoveredLeavesNoCursorBehind) {
    QWidget sheet;
    auto* link = new NeonLink(
        QStringLiteral("Terms"), [] {}, &sheet);
    sheet.resize(200, 50);
    sheet.show();
    // The event is sent by hand, so the test needs no real pointer over the window.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(link, &enter);
    // No leave event comes first, so nothing but the link's own destruction is left to undo a
    // cursor. An override cursor that survived here would stay on for the whole application.
    delete link;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(sheet.cursor().shape(), Qt::ArrowCursor);
}

// MARK: Sign-in sheet

class SignInSheetTest : public AccountViewFixture {};

TEST_F(SignInSheetTest, ShowsItsTextsAndTheFailureOfAFailedSignInOnly) {
    makeAccountModel();
    SignInSheet sheet(*model, &urls, LoginWall(LoginWall::Reason::account));
    EXPECT_EQ(sheet.width(), SignInSheet::sheetWidth);
    EXPECT_EQ(sheet.primaryButton()->text(), QStringLiteral("Continue on ") + kHost);
    EXPECT_TRUE(sheet.primaryButton()->isDefault());
    EXPECT_TRUE(sheet.failureLabel()->isHidden());
    bool benefit = false;
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        // The line is found by its accessible name, which must hold the full sentence with the
        // host in it, however the visible text is styled.
        if (label->accessibleName() ==
            QStringLiteral("Your collection everywhere. What you've added on this computer "
                           "moves into your account and syncs with ") +
                kHost + QStringLiteral(".")) {
            benefit = true;
        }
    }
    EXPECT_TRUE(benefit);

    struct Case {
        const char* name;
        std::optional<AccountError> failure;
        QString shown;
    };
    // The order counts: the cancelled case runs while the sheet still shows the failure before it,
    // so it proves that a cancellation both adds no message and leaves no old one behind.
    const std::vector<Case> cases{
        {"failed", AccountError::authorization("the sign-in window couldn't open"),
         QStringLiteral("Sign-in didn't finish (the sign-in window couldn't open). Please try "
                        "again.")},
        {"cancelled", AccountError::cancelled(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browserFailure = c.failure;
        sheet.primaryButton()->click();
        ASSERT_TRUE(waitIdle(*model));
        EXPECT_EQ(sheet.failure(), c.shown);
        EXPECT_EQ(sheet.failureLabel()->isHidden(), c.shown.isEmpty());
    }
    // The next press empties the line at once.
    browserFailure = AccountError::authorization("x");
    // A fresh failure is put on the sheet first, because the cancelled case left the line empty
    // and there would be nothing to clear.
    sheet.primaryButton()->click();
    ASSERT_TRUE(waitIdle(*model));
    ASSERT_FALSE(sheet.failure().isEmpty());
    holdBrowser = true;
    sheet.createButton()->click();
    // Checked before any event is processed, so the press itself has to clear the line, not the
    // later change of phase.
    EXPECT_TRUE(sheet.failure().isEmpty());
    ASSERT_TRUE(waitForPhase(Phase::signingIn));
    EXPECT_EQ(sheet.primaryButton()->text(), QStringLiteral("Signing in…"));
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    EXPECT_TRUE(sheet.notNowButton()->isEnabled());
    EXPECT_TRUE(lastSignup.load());
    // Reset before the hold is released: the browser reads browserFailure as it leaves its waiting
    // loop, and in the other order it could still throw the old failure.
    browserFailure.reset();
    holdBrowser = false;
    ASSERT_TRUE(waitIdle(*model));

    sheet.termsLink()->click();
    // The opener records addresses instead of opening them, so exactly one entry shows that none
    // of the sign-in presses above went through it.
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0].path(), QStringLiteral("/terms"));
}

TEST_F(SignInSheetTest, TheWallDialogClosesOnSignInByAnyRouteAndOnEscape) {
    makeAccountModel();
    QWidget window;
    window.show();
    // The wall sheet follows the model: setting a login wall opens the dialog and clearing it
    // closes the dialog, so the test works through the model and never opens the dialog itself.
    LoginWallSheet wall(*model, &window, &urls);
    model->setLoginWall(LoginWall(LoginWall::Reason::account));
    // A QPointer, because the dialog is the wall's to destroy.
    QPointer<QDialog> dialog = wall.dialog();
    ASSERT_TRUE(dialog);
    SignInSheet* sheet = wall.sheet();
    ASSERT_NE(sheet, nullptr);

    // Return is the primary button; the sign-in here ends by the toolbar's route instead.
    holdBrowser = true;
    // The key goes to the dialog and not to a button, so this passes only if the primary button
    // really is the default one. One browser call without the sign-up page confirms which button
    // was pressed.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(waitForPhase(Phase::signingIn));
    EXPECT_EQ(browserCalls.load(), 1);
    EXPECT_FALSE(lastSignup.load());
    // "Not now" while signing in: the dialog goes, the sign-in goes on and didSignIn follows.
    sheet->notNowButton()->click();
    // Dismissing clears the wall in the model at once, while the browser is still held and the
    // sign-in is still running.
    EXPECT_FALSE(model->loginWall());
    holdBrowser = false;
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(account().phase(), Phase::signedIn);
    // The sign-in must finish although the sheet that started it is gone, so it belongs to the
    // model and not to the sheet.
    EXPECT_EQ(model->accountTier(), "user");

    // A new wall while signed in: a sign-in from elsewhere closes it.
    model->setLoginWall(LoginWall(LoginWall::Reason::account));
    ASSERT_TRUE(wall.dialog());
    // Signing out first gives the next sign-in a real change from signed out to signed in, made
    // without touching the dialog.
    ASSERT_TRUE(waitFor(model->signOut()));
    ASSERT_TRUE(waitFor(model->signIn(false)));
    EXPECT_FALSE(model->loginWall());
    EXPECT_EQ(wall.dialog(), nullptr);

    model->setLoginWall(LoginWall(LoginWall::Reason::account));
    ASSERT_TRUE(wall.dialog());
    QTest::keyClick(wall.dialog(), Qt::Key_Escape);
    // Escape must clear the wall in the model too. If only the dialog closed, the model would
    // still hold a wall that nobody can see.
    EXPECT_FALSE(model->loginWall());
}

TEST_F(SignInSheetTest, WithoutAnAccountModelTheButtonsOnlyEmptyTheLine) {
    // The plain model has no account object behind it, so each button and link has to cope with
    // its absence.
    AppModel& subject = makeModel();
    SignInSheet sheet(subject, &urls, LoginWall(LoginWall::Reason::account));
    sheet.primaryButton()->click();
    sheet.createButton()->click();
    sheet.termsLink()->click();
    sheet.privacyLink()->click();
    EXPECT_TRUE(sheet.failure().isEmpty());
    EXPECT_TRUE(urls.opened.empty());
    // Nothing in flight shows that the presses didn't even start a job, which an empty failure
    // line alone wouldn't prove.
    EXPECT_EQ(subject.runner()->inFlight(), 0);
}

// MARK: Toolbar button and popover

class AccountButtonTest : public AccountViewFixture {};

TEST_F(AccountButtonTest, LabelHelpAndSectionFollowThePhase) {
    makeAccountModel();
    int settingsOpened = 0;
    AccountToolbarButton button(*model, [&] { ++settingsOpened; });
    AccountPopover* popover = button.popover();
    // Qt normally passes the press that closes a popup on to the widget beneath. On the toolbar
    // button that press would open the popover again right after closing it.
    EXPECT_TRUE(popover->testAttribute(Qt::WA_NoMouseReplay));
    EXPECT_EQ(popover->width(), AccountPopover::panelWidth);

    struct Look {
        QString help;
        QString name;
        QString section;
        bool avatar;
    };
    // Reads everything afresh on each call, so the same four values can be compared before, during
    // and after the sign-in. A missing avatarShown property reads as false.
    const auto look = [&] {
        return Look{button.toolTip(), button.accessibleName(), popover->section(),
                    button.property("avatarShown").toBool()};
    };
    const Look signedOut{QStringLiteral("Sign in or create a Tesmira account"),
                         QStringLiteral("Tesmira account, signed out"), QStringLiteral("signedOut"),
                         false};
    Look now = look();
    EXPECT_EQ(now.help, signedOut.help);
    EXPECT_EQ(now.name, signedOut.name);
    EXPECT_EQ(now.section, signedOut.section);
    EXPECT_FALSE(now.avatar);

    // Signing in counts as signed out for the button.
    holdBrowser = true;
    button.setPopoverShown(true);
    ASSERT_TRUE(button.isPopoverShown());
    // Return in the popover picks the sign-in and not the account creation, which lastSignup
    // confirms below. The popover must close before the browser has answered.
    QTest::keyClick(popover, Qt::Key_Return);  // "Sign In…"
    EXPECT_FALSE(button.isPopoverShown());
    ASSERT_TRUE(waitForPhase(Phase::signingIn));
    EXPECT_FALSE(lastSignup.load());
    now = look();
    EXPECT_EQ(now.name, signedOut.name);
    EXPECT_EQ(now.help, signedOut.help);
    // The popover's section moves on to signingIn while the button keeps its signed-out name and
    // help, so the two don't share one notion of the phase.
    EXPECT_EQ(now.section, QStringLiteral("signingIn"));
    EXPECT_FALSE(now.avatar);
    holdBrowser = false;
    ASSERT_TRUE(waitIdle(*model));

    now = look();
    EXPECT_EQ(now.name, QStringLiteral("Tesmira account, Ada"));
    EXPECT_EQ(now.section, QStringLiteral("signedIn"));
    EXPECT_TRUE(now.avatar);
    EXPECT_EQ(labelText(popover, "primaryLine"), QStringLiteral("Ada"));
    // The address must be whole in the accessible name and in the tooltip of the lines around it,
    // so it can be read even if the visible text is shortened.
    EXPECT_EQ(child<QLabel>(popover, "secondaryLine")->accessibleName(),
              QStringLiteral("ada@example.com"));
    EXPECT_EQ(child(popover, "profileLines")->toolTip(), QStringLiteral("ada@example.com"));

    // "Account Settings…" chooses the tab before opening the window.
    model->setSettingsTab(SettingsTab::general);
    button.setPopoverShown(true);
    child<QPushButton>(popover, "settings")->click();
    EXPECT_FALSE(button.isPopoverShown());
    // The settings callback only counts its calls, so the change from general to account has to
    // come from the popover's action.
    EXPECT_EQ(model->settingsTab(), SettingsTab::account);
    EXPECT_EQ(settingsOpened, 1);
}

// The sidebar's footer offers the sign-in while signed out and shows the status while signed
// in, as often as the session changes.
TEST_F(AccountButtonTest, TheSidebarFooterFollowsTheSession) {
    makeAccountModel();
    Sidebar sidebar(*model);
    auto* stack = sidebar.footer()->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    // The two pages are told apart by different means: a label page by its text, the sign-in page
    // by its object name.
    const auto shown = [&] {
        auto* label = qobject_cast<NeonLabel*>(stack->currentWidget());
        return label ? label->text() : stack->currentWidget()->objectName();
    };
    EXPECT_FALSE(sidebar.footerShowsSignedIn());
    EXPECT_EQ(shown(), QStringLiteral("signIn"));
    // One round would not show whether the footer can go back and forth; the second repeats both
    // changes on pages that were already used.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        (void)model->signIn(false);
        ASSERT_TRUE(waitForPhase(Phase::signedIn));
        EXPECT_TRUE(sidebar.footerShowsSignedIn());
        EXPECT_EQ(shown(), QStringLiteral("Signed in · sync on"));
        (void)model->signOut();
        ASSERT_TRUE(waitForPhase(Phase::signedOut));
        EXPECT_FALSE(sidebar.footerShowsSignedIn());
        EXPECT_EQ(shown(), QStringLiteral("signIn"));
    }
    // The count is taken after both rounds, so it catches a page added on each change instead of
    // reused.
    EXPECT_EQ(stack->count(), 2);
}

TEST_F(AccountButtonTest, ProfileLinesFollowTheirOwnRules) {
    struct Case {
        const char* name;
        std::string body;
        QString primary;
        QString secondary;
        QString help;
    };
    // The name comes first, then the email, then a fixed text. An empty name counts as none, and
    // an email that has moved up to the first line is not repeated on the second, though it still
    // appears in the tooltip.
    const std::vector<Case> cases{
        {"empty name", R"({"id": "u", "name": "", "email": "e@x.io"})", QStringLiteral("e@x.io"),
         QString(), QStringLiteral("e@x.io")},
        {"name only", R"({"id": "u", "name": "Bo"})", QStringLiteral("Bo"), QString(), QString()},
        {"neither", R"({"id": "u"})", QStringLiteral("Tesmira account"), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile is set before the sign-in that reads it, and each case gets its own model so
        // that nothing carries over from the one before.
        accounts.setUser("u", c.body);
        makeAccountModel();
        AccountToolbarButton button(*model, {});
        ASSERT_TRUE(waitFor(model->signIn(false)));
        AccountPopover* popover = button.popover();
        EXPECT_EQ(labelText(popover, "primaryLine"), c.primary);
        EXPECT_EQ(labelText(popover, "secondaryLine"), c.secondary);
        EXPECT_EQ(child(popover, "profileLines")->toolTip(), c.help);
        model.reset();
    }
}

TEST_F(AccountButtonTest, TheMessageLineShowsInEveryPhaseAndTheFlagOpensThePopover) {
    makeAccountModel();
    browserFailure = AccountError::authorization("no callback");
    // The failure happens before the button exists, so the message must come from the account's
    // state and not from something the button saw happen.
    ASSERT_TRUE(waitFor(model->signIn(false)));
    AccountToolbarButton button(*model, {});
    EXPECT_EQ(labelText(button.popover(), "messageText"),
              QStringLiteral("Sign-in didn't finish (no callback). Please try again."));

    // On appear when already set, and on a change to true.
    model->setDebugAccountPopover(true);
    EXPECT_TRUE(button.isPopoverShown());
    QTest::keyClick(button.popover(), Qt::Key_Escape);
    EXPECT_FALSE(button.isPopoverShown());
    // Escape closed the first popover but left the flag set, so a second button finds it already
    // true and tests the other path.
    AccountToolbarButton appearing(*model, {});
    // The popover opens when the button is shown, not when it is constructed.
    appearing.show();
    EXPECT_TRUE(appearing.isPopoverShown());
    appearing.setPopoverShown(false);
}

TEST_F(AccountButtonTest, WithoutAnAccountModelThePopoverIsEmpty) {
    AppModel& subject = makeModel();
    AccountToolbarButton button(subject, {});
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Tesmira account, signed out"));
    // Nothing of the popover is made before it is first wanted.
    EXPECT_EQ(button.findChild<AccountPopover*>(), nullptr);
    EXPECT_FALSE(button.isPopoverShown());
    // Calling popover() creates it on demand, so this must come after the check that no popover
    // exists yet.
    EXPECT_TRUE(button.popover()->section().isEmpty());
    button.perform(AccountPopover::Action::signIn);
    // The sign-in action is ignored without an account, and no job is left running.
    EXPECT_EQ(subject.runner()->inFlight(), 0);
}

// MARK: Settings tab

class AccountSettingsTest : public AccountViewFixture {};

TEST_F(AccountSettingsTest, TheDetailLineJoinsWhatThereIs) {
    struct Case {
        std::vector<std::string> providers;
        std::optional<QString> since;
        QString line;
    };
    // Providers are joined with commas, then the two halves with a middle dot. The dot appears
    // only when both halves exist, so a missing half leaves no stray separator, and with neither
    // the line is empty.
    const std::vector<Case> cases{
        {{"Apple", "Email"},
         QStringLiteral("Mar 2024"),
         QStringLiteral("Signs in with Apple, Email · member since Mar 2024")},
        {{}, QStringLiteral("Mar 2024"), QStringLiteral("member since Mar 2024")},
        {{"Github"}, std::nullopt, QStringLiteral("Signs in with Github")},
        {{}, std::nullopt, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountSettings::detailLine(c.providers, c.since), c.line);
}

TEST_F(AccountSettingsTest, EachPhaseAndTheProfileCard) {
    // The raw values differ from what is shown: "apple" and "email" become "Apple, Email" and the
    // timestamp becomes "Mar 2024". One relayed identity out of two is enough for the HIDE MY
    // EMAIL mark.
    accounts.setUser("u", R"({"id": "u", "name": "Ada", "email": "a@privaterelay.example",
        "created_at": "2024-03-15T12:00:00Z",
        "identities": [{"provider": "apple", "private_relay": true}, {"provider": "email"}]})");
    makeAccountModel();
    AccountSettings page(*model, &urls);
    EXPECT_TRUE(child(&page, "signIn"));
    EXPECT_TRUE(labelText(&page, "message").isEmpty());

    holdBrowser = true;
    child<QPushButton>(&page, "createAccount")->click();
    ASSERT_TRUE(waitForPhase(Phase::signingIn));
    EXPECT_TRUE(lastSignup.load());
    // The page replaces its content through deferred deletion. Until that event is delivered, a
    // search by name still finds the old sign-in button and the check for its absence would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(labelText(&page, "signingIn"),
              QStringLiteral("Finish signing in in the ") + kHost + QStringLiteral(" window…"));
    EXPECT_FALSE(child(&page, "signIn"));
    holdBrowser = false;
    ASSERT_TRUE(waitIdle(*model));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(labelText(&page, "name"), QStringLiteral("Ada"));
    // The relay address is shown in full; the mark is added next to it and doesn't replace it.
    EXPECT_EQ(labelText(&page, "email"), QStringLiteral("a@privaterelay.example"));
    EXPECT_EQ(labelText(&page, "hideMyEmail"), QStringLiteral("HIDE MY EMAIL"));
    EXPECT_EQ(labelText(&page, "detail"),
              QStringLiteral("Signs in with Apple, Email · member since Mar 2024"));
    auto* accountPage = child<QPushButton>(&page, "accountPage");
    EXPECT_EQ(accountPage->text(), QStringLiteral("Account on ") + kHost + QStringLiteral("…"));
    accountPage->click();
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0].path(), QStringLiteral("/account"));
}

TEST_F(AccountSettingsTest, HideMyEmailNeedsAnEmailAndAPrivateRelay) {
    struct Case {
        const char* name;
        std::string body;
        bool mark;
    };
    // Each profile lacks just one of the two conditions. The case where both hold is covered by
    // the profile card test above.
    const std::vector<Case> cases{
        {"relay without email",
         R"({"id": "u", "identities": [{"provider": "apple", "private_relay": true}]})", false},
        {"email without relay",
         R"({"id": "u", "email": "a@b.c", "identities": [{"provider": "apple"}]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accounts.setUser("u", c.body);
        makeAccountModel();
        AccountSettings page(*model, &urls);
        ASSERT_TRUE(waitFor(model->signIn(false)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Tests that the label exists at all, which is stricter than labelText: a label that was
        // created but hidden would fail here.
        EXPECT_EQ(child(&page, "hideMyEmail") != nullptr, c.mark);
        model.reset();
    }
}

// A long address keeps both its ends on one line: cut in the middle, never past the card.
TEST_F(AccountSettingsTest, ALongEmailIsCutInTheMiddle) {
    const QString email =
        QStringLiteral("first.second.third.fourth.fifth.sixth@mail.a-long-domain.example");
    accounts.setUser("u", R"({"id": "u", "name": "Ada", "email": ")" + email.toStdString() +
                              R"(", "identities": [{"provider": "email"}]})");
    makeAccountModel();
    AccountSettings page(*model, &urls);
    // The width is set narrow on purpose, since an address that fits would have no cut to look
    // for.
    page.resize(420, 640);
    page.show();
    ASSERT_TRUE(waitFor(model->signIn(false)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The layout has to run first, because the shown text depends on the width the label really
    // gets.
    QCoreApplication::processEvents();
    auto* label = child<ElidedLabel>(&page, "email");
    ASSERT_NE(label, nullptr);
    // Shortening affects only the drawing: the text and the accessible name keep the complete
    // address.
    EXPECT_EQ(label->text(), email);
    EXPECT_EQ(label->accessibleName(), email);
    const QString shown = label->shownText();
    // The position of the ellipsis. It is -1 when nothing was cut and 0 when the start was cut
    // off, and the ASSERT refuses both; the next check refuses a cut at the very end.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0) << shown.toStdString();
    EXPECT_LT(cut, shown.size() - 1);
    // The pieces on both sides of the ellipsis must be a true beginning and a true end of the
    // address, so nothing was changed besides the middle left out.
    EXPECT_TRUE(email.startsWith(shown.left(cut)));
    EXPECT_TRUE(email.endsWith(shown.mid(cut + 1)));
    // The label's right edge is mapped into the page's coordinates, since its own x counts only
    // from its direct parent.
    EXPECT_LE(label->mapTo(&page, QPoint(label->width(), 0)).x(), page.width());
}

TEST_F(AccountSettingsTest, SignOutEverywhereKeepsAnEarlierFailureOnThePage) {
    makeAccountModel();
    AccountSettings page(*model, &urls);
    ASSERT_TRUE(waitFor(model->signIn(false)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Goes through the whole dialog each time, so both attempts follow the same path. Cancel must
    // be the default button, so that Return alone doesn't sign out every device.
    const auto confirm = [&] {
        child<QPushButton>(&page, "signOutEverywhere")->click();
        QMessageBox* alert = page.alert();
        EXPECT_NE(alert, nullptr);
        if (!alert) return;
        EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(alert->informativeText().endsWith(QStringLiteral("this computer included.")));
        child<QPushButton>(alert, "confirm")->click();
        EXPECT_TRUE(waitIdle(*model));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The scripted error answers one request only: the first attempt fails, and the second reaches
    // the fake's normal answer.
    accounts.script("POST", "/v1/me/sessions/revoke", testsupport::FakeResponse{500, {}, "{}"});
    confirm();
    const QString failure = labelText(&page, "message");
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(toastTexts().empty());
    // A refused request must not sign this computer out either, so the user can try again.
    EXPECT_EQ(account().phase(), Phase::signedIn);

    confirm();
    ASSERT_TRUE(waitForPhase(Phase::signedOut));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Signed out everywhere")});
    // The earlier failure is still on the page after the second attempt succeeded, with the
    // success reported by the toast alone.
    EXPECT_EQ(labelText(&page, "message"), failure);
    EXPECT_TRUE(child(&page, "signIn"));
}

TEST_F(AccountSettingsTest, TheDeleteSheetNeedsTheExactWordAndReportsItsOutcome) {
    makeAccountModel();
    AccountSettings page(*model, &urls);
    ASSERT_TRUE(waitFor(model->signIn(false)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    child<QPushButton>(&page, "deleteAccount")->click();
    QDialog* sheet = page.deleteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), AccountSettings::deleteSheetWidth);
    struct Case {
        QString typed;
        bool enabled;
    };
    // The word is compared exactly: lower case and a space on either side keep the button
    // disabled, so the input is neither trimmed nor case-folded.
    for (const Case& c :
         {Case{QString(), false}, Case{QStringLiteral("delete"), false},
          Case{QStringLiteral(" DELETE"), false}, Case{QStringLiteral("DELETE "), false},
          Case{QStringLiteral("DELETE"), true}}) {
        page.deleteField()->setText(c.typed);
        EXPECT_EQ(page.deleteButton()->isEnabled(), c.enabled) << c.typed.toStdString();
    }
    // Reopening empties the field.
    sheet->reject();
    child<QPushButton>(&page, "deleteAccount")->click();
    // The last case left the full word in the field, so without the clearing the reopened sheet
    // would start with its delete button enabled.
    EXPECT_TRUE(page.deleteField()->text().isEmpty());

    // Held back, so the working state is seen before the answer lands.
    accounts.script("DELETE", "/v1/me",
                    testsupport::FakeResponse{500, {}, "{}", std::chrono::milliseconds(300)});
    page.deleteField()->setText(QStringLiteral("DELETE"));
    page.deleteButton()->click();
    // Read straight after the click, before the event loop runs, so the working state has to be
    // set by the press itself. The button is disabled with it, which rules out a second request.
    EXPECT_TRUE(page.working());
    EXPECT_FALSE(page.deleteButton()->isEnabled());
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_FALSE(page.working());
    // After a failure the sheet stays open with the word still typed and the button enabled again,
    // so a retry takes one press. The reason goes to the page's message line, not to a toast.
    EXPECT_TRUE(page.deleteSheet()->isVisible());
    EXPECT_TRUE(page.deleteButton()->isEnabled());
    EXPECT_EQ(page.deleteField()->text(), QStringLiteral("DELETE"));
    EXPECT_FALSE(labelText(&page, "message").isEmpty());
    EXPECT_TRUE(toastTexts().empty());

    // The scripted failure is used up, so this second press gets the fake's normal answer and the
    // deletion goes through.
    page.deleteButton()->click();
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_FALSE(page.deleteSheet()->isVisible());
    EXPECT_EQ(toastTexts(),
              std::vector<QString>{QStringLiteral(
                  "Your Tesmira account was deleted. The collection on this computer stays "
                  "here.")});
    EXPECT_TRUE(waitForPhase(Phase::signedOut));
}

TEST_F(AccountSettingsTest, WithoutAnAccountModelOnlyTheInertFooterShows) {
    AppModel& subject = makeModel();
    AccountSettings page(subject, &urls);
    EXPECT_FALSE(child(&page, "accountCard"));
    // The links are looked up as QAbstractButton, which is all that click() needs, so the test
    // doesn't depend on their exact class. Both must exist even though they lead nowhere here.
    child<QAbstractButton>(&page, "terms")->click();
    child<QAbstractButton>(&page, "privacy")->click();
    EXPECT_TRUE(urls.opened.empty());
}

}  // namespace
}  // namespace marrowby::test
