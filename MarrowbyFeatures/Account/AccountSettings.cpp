/*
 * Shows the account's state as a single card between a fixed message line and a fixed footer of
 * links, and replaces that card whenever the account reports a new phase or profile. Buttons on
 * the card call back into the page, which hands the work to the account or the model; the
 * resulting signals then redraw the page, so no handler edits the card itself. Signing out
 * everywhere and deleting go through a confirmation window first, then run asynchronously and
 * report by toast on success or on the message line on failure.
 */
#include "MarrowbyFeatures/Account/AccountSettings.h"

#include "MarrowbyFeatures/Account/AccountViewSupport.h"
#include "MarrowbyFeatures/Account/BrowserSignIn.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Components/Avatar.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Components/NeonLink.h"
#include "MarrowbyFeatures/Settings/SettingsPage.h"
#include "MarrowbyFeatures/Support/SheetFocus.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Components/ElidedLabel.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace marrowby {

namespace {

using Phase = TesmiraAccountObject::Phase;

}  // namespace

// Lays down the parts that outlive every rebuild: the message line at index 0 of the column, then
// the footer and the stretch. The account is looked up here just once for its signals; without one
// nothing is connected and no card appears.
AccountSettings::AccountSettings(AppModel& model, UrlOpener* urls, QWidget* parent)
    : QWidget(parent), m_model(model), m_urls(urls) {
    setObjectName(QStringLiteral("accountSettings"));
    m_column = scrollingColumn(this, 18);
    // The layout's parent is the widget inside the scrolling area. Widgets added to the column are
    // created with it as parent, so they scroll along and are destroyed with it.
    QWidget* content = m_column->parentWidget();

    m_messageLine = accountLabel(QString(), systemFont(12), Theme::warn(), true, content);
    m_messageLine->setObjectName(QStringLiteral("message"));
    m_messageLine->hide();
    m_column->addWidget(m_messageLine);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(14);
    auto* terms = new NeonLink(
        QStringLiteral("Terms"), [this] { openLink(true); }, content);
    terms->setObjectName(QStringLiteral("terms"));
    auto* privacy = new NeonLink(
        QStringLiteral("Privacy"), [this] { openLink(false); }, content);
    privacy->setObjectName(QStringLiteral("privacy"));
    footer->addWidget(terms);
    footer->addWidget(privacy);
    footer->addStretch(1);
    m_column->addLayout(footer);
    m_column->addStretch(1);

    // A new phase or profile replaces the whole card, while a new error touches just the message
    // line, so controls on the card keep their state and focus when an error arrives.
    if (TesmiraAccountObject* account = model.account()) {
        connect(account, &TesmiraAccountObject::phaseChanged, this, &AccountSettings::rebuild);
        connect(account, &TesmiraAccountObject::profileChanged, this, &AccountSettings::rebuild);
        connect(account, &TesmiraAccountObject::lastErrorChanged, this,
                &AccountSettings::followMessage);
    }
    // The signals report changes, not the present state, so the first card has to be drawn by
    // hand. This must come after the message line is created, because rebuild goes through
    // followMessage, which writes to that label.
    rebuild();
}

// Joins whichever halves are known, and gives an empty string when neither is. Providers {"Email",
// "Passkey"} with memberSince "March 2024" give "Signs in with Email, Passkey · member since March
// 2024"; with no providers the line is just "member since March 2024", without a leading dot.
QString AccountSettings::detailLine(const std::vector<std::string>& providers,
                                    const std::optional<QString>& memberSince) {
    QStringList parts;
    if (!providers.empty()) {
        QStringList names;
        for (const std::string& name : providers) names << QString::fromStdString(name);
        parts << QStringLiteral("Signs in with ") + names.join(QStringLiteral(", "));
    }
    if (memberSince) parts << QStringLiteral("member since ") + *memberSince;
    return parts.join(QStringLiteral(" · "));
}

// Picks the text of the message line. The page's own message wins over the account's last error,
// even when it is an empty string; with no account the text stays empty. An empty text hides the
// line, so it takes no room in the column.
void AccountSettings::followMessage() {
    TesmiraAccountObject* account = m_model.account();
    QString text;
    if (account) {
        if (m_message) {
            text = *m_message;
        } else if (account->lastError()) {
            text = QString::fromStdString(*account->lastError());
        }
    }
    m_messageLine->setText(text);
    m_messageLine->setVisible(!text.isEmpty());
}

// Takes failures of the actions started on this page, which arrive as results of a call rather
// than through the account's lastError.
void AccountSettings::setMessage(const QString& text) {
    m_message = text;
    followMessage();
}

// Discards the current card and draws one for the account's present phase. Nothing is carried over
// from the old card, so whatever must survive a change of phase belongs in the page's members.
void AccountSettings::rebuild() {
    // This can run from a signal raised while a button of the old card is still handling its
    // click, so deletion waits for the event loop. Hiding at once keeps the old card from showing
    // next to the new one until then. It happens before the account check, so a missing account
    // leaves no stale card behind.
    if (m_accountPart) {
        m_accountPart->hide();
        m_accountPart->deleteLater();
        m_accountPart = nullptr;
    }
    followMessage();
    TesmiraAccountObject* account = m_model.account();
    if (!account) return;
    QWidget* content = m_column->parentWidget();
    auto* card = HUDPanel::surfaceCard(18, content);
    card->setObjectName(QStringLiteral("accountCard"));
    m_accountPart = card;
    auto* stack = new QVBoxLayout(card);
    stack->setSpacing(10);
    stack->addWidget(new FieldLabel(QStringLiteral("Tesmira account"), card));
    const QString host = accountSiteHost();

    switch (account->phase()) {
        case Phase::signedOut: {
            stack->addWidget(accountLabel(
                QStringLiteral("Sign in to sync your collection with %1 and your other devices, "
                               "to set price alerts. Browsing needs no account.")
                    .arg(host),
                systemFont(13), Theme::secondary(), true, card));
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* signIn = new TagButtonStyle(QStringLiteral("Sign In…"), card);
            signIn->setObjectName(QStringLiteral("signIn"));
            auto* create = new GlassButtonStyle(QStringLiteral("Create Account…"), card);
            create->setObjectName(QStringLiteral("createAccount"));
            // The casts give the braced list one element type; the two buttons are of different
            // classes, and the loop could not deduce a type from them otherwise.
            for (QPushButton* button :
                 {static_cast<QPushButton*>(signIn), static_cast<QPushButton*>(create)}) {
                // Inside a QDialog push buttons are auto-default, and Return pressed elsewhere in
                // the window could then click one of them.
                button->setAutoDefault(false);
                addByContent(row, button);
            }
            row->addStretch(1);
            connect(signIn, &QPushButton::clicked, this, [this] { startSignIn(false); });
            connect(create, &QPushButton::clicked, this, [this] { startSignIn(true); });
            stack->addLayout(row);
            break;
        }
        case Phase::signingIn: {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* spinner = new QProgressBar(card);
            // An empty range, minimum and maximum both 0, turns the bar into a busy indicator
            // without a percentage.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(16, 16);
            row->addWidget(spinner);
            auto* text =
                accountLabel(QStringLiteral("Finish signing in in the %1 window…").arg(host),
                             systemFont(13), Theme::secondary(), false, card);
            text->setObjectName(QStringLiteral("signingIn"));
            row->addWidget(text, 1);
            stack->addLayout(row);
            break;
        }
        case Phase::signedIn: {
            // The profile can be absent although the phase is already signedIn. The card then
            // shows "?" and a generic name, and profileChanged rebuilds it once the details
            // arrive.
            const auto& profile = account->profile();
            auto* header = new QHBoxLayout;
            header->setSpacing(12);
            addByContent(header,
                         new Avatar(profile ? QString::fromStdString(profile->displayName())
                                            : QStringLiteral("?"),
                                    36, card),
                         Qt::AlignVCenter);
            auto* text = new QVBoxLayout;
            text->setSpacing(3);
            auto* name =
                accountLabel(profile ? QString::fromStdString(profile->displayName())
                                     : QStringLiteral("Tesmira account"),
                             Theme::display(15, FontWeight::semibold), Theme::text(), false, card);
            name->setObjectName(QStringLiteral("name"));
            text->addWidget(name);
            // The relay mark sits inside this row, so a profile without an address shows neither.
            if (profile && profile->email) {
                auto* emailRow = new QHBoxLayout;
                emailRow->setSpacing(6);
                // One line, cut in the middle: both ends of an address tell it apart.
                auto* email =
                    new ElidedLabel(QString::fromStdString(*profile->email), Qt::ElideMiddle, card);
                email->setFont(Theme::mono(12, FontWeight::regular));
                QPalette palette = email->palette();
                palette.setColor(QPalette::WindowText, Theme::secondary());
                email->setPalette(palette);
                email->setObjectName(QStringLiteral("email"));
                emailRow->addWidget(email);
                if (profile->usesPrivateRelay()) {
                    auto* mark = accountLabel(QStringLiteral("HIDE MY EMAIL"),
                                              Theme::mono(12, FontWeight::semibold),
                                              Theme::violet(), false, card);
                    mark->setObjectName(QStringLiteral("hideMyEmail"));
                    QColor outline = Theme::violet();
                    outline.setAlphaF(0.7f);
                    // HexArgb writes the alpha first, as #AARRGGBB, which is the order Qt style
                    // sheets read. The plain name() would drop the alpha and draw the border fully
                    // opaque.
                    mark->setStyleSheet(
                        QStringLiteral("QLabel { border: 1px solid %1; padding: 0 5px; }")
                            .arg(outline.name(QColor::HexArgb)));
                    emailRow->addWidget(mark);
                }
                emailRow->addStretch(1);
                text->addLayout(emailRow);
            }
            if (profile) {
                // Stays unset when the profile has no creation date, and detailLine then leaves
                // that half out. If there are no providers either, the line is not added at all,
                // which avoids an empty gap under the name.
                std::optional<QString> since;
                if (profile->createdAt)
                    since = monthYear(*profile->createdAt, m_model.locale().name);
                const QString detail = detailLine(profile->providerNames(), since);
                if (!detail.isEmpty()) {
                    auto* line = accountLabel(detail, Theme::mono(12, FontWeight::regular),
                                              Theme::tertiary(), false, card);
                    line->setObjectName(QStringLiteral("detail"));
                    text->addWidget(line);
                }
            }
            header->addLayout(text, 1);
            stack->addLayout(header);

            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(10);
            auto* page = new GlassButtonStyle(QStringLiteral("Account on %1…").arg(host), card);
            page->setObjectName(QStringLiteral("accountPage"));
            page->setToolTip(
                QStringLiteral("Connected sign-in methods, email and password, and your data"));
            auto* signOut = new GlassButtonStyle(QStringLiteral("Sign Out"), card);
            signOut->setObjectName(QStringLiteral("signOut"));
            for (QPushButton* button :
                 {static_cast<QPushButton*>(page), static_cast<QPushButton*>(signOut)}) {
                button->setAutoDefault(false);
                addByContent(buttons, button);
            }
            buttons->addStretch(1);
            connect(page, &QPushButton::clicked, this, &AccountSettings::openAccountPage);
            // Acts at once, unlike the two buttons below it, which ask first.
            connect(signOut, &QPushButton::clicked, this,
                    [this] { m_model.runner()->track(m_model.signOut()); });
            stack->addLayout(buttons);

            auto* danger = new QHBoxLayout;
            danger->setSpacing(14);
            auto* everywhere = accountTextButton(QStringLiteral("Sign Out Everywhere…"),
                                                 Theme::secondary(), false, card);
            everywhere->setObjectName(QStringLiteral("signOutEverywhere"));
            auto* remove =
                accountTextButton(QStringLiteral("Delete Account…"), Theme::down(), false, card);
            remove->setObjectName(QStringLiteral("deleteAccount"));
            connect(everywhere, &QPushButton::clicked, this,
                    &AccountSettings::askSignOutEverywhere);
            connect(remove, &QPushButton::clicked, this, &AccountSettings::askDelete);
            danger->addWidget(everywhere);
            danger->addWidget(remove);
            danger->addStretch(1);
            stack->addLayout(danger);
            break;
        }
    }
    // Between the message line and the footer.
    m_column->insertWidget(1, card);
}

void AccountSettings::startSignIn(bool signup) {
    if (!m_model.account()) return;
    // The page keeps no state of its own: it follows the account's phase.
    startAccountSignIn(m_model, signup);
}

// Does nothing without an account, which supplies the address, or without an opener to hand it to.
void AccountSettings::openAccountPage() {
    TesmiraAccountObject* account = m_model.account();
    if (!account || !m_urls) return;
    m_urls->open(QUrl(QString::fromStdString(account->core()->accountPageURL())));
}

// True opens the terms, false the privacy page. Both addresses come from the account's core, so
// the footer links, though visible in every state, do nothing when the model has no account.
void AccountSettings::openLink(bool terms) {
    TesmiraAccountObject* account = m_model.account();
    if (!account || !m_urls) return;
    const auto& core = *account->core();
    m_urls->open(QUrl(QString::fromStdString(terms ? core.termsURL() : core.privacyURL())));
}

// Opens the question at most once at a time. The box deletes itself when closed, which clears the
// QPointer m_alert, and the next call builds a fresh one.
void AccountSettings::askSignOutEverywhere() {
    if (m_alert) return;
    auto* alert = new QMessageBox(this);
    m_alert = alert;
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Sign out everywhere?"));
    alert->setText(QStringLiteral("Sign out everywhere?"));
    alert->setInformativeText(
        QStringLiteral("Every device and browser signed in to your Tesmira "
                       "account is signed out, this computer included."));
    QPushButton* confirm =
        alert->addButton(QStringLiteral("Sign Out Everywhere"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Return and Escape both land on Cancel, so signing out everywhere takes a deliberate press of
    // the other button.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(confirm, &QPushButton::clicked, this, &AccountSettings::confirmSignOutEverywhere);
    // Returns immediately instead of running a nested event loop as exec() would; the answer
    // arrives through the confirm button's clicked signal.
    alert->open();
}

// Starts the request and returns; the outcome is handled in the callback.
void AccountSettings::confirmSignOutEverywhere() {
    TesmiraAccountObject* account = m_model.account();
    if (!account) return;
    // The settings window may be closed before the result arrives, so the callback holds guarded
    // pointers rather than `this`. The success toast needs just the model and still shows when the
    // page is gone; a failure has nowhere to appear without the page and is dropped.
    QPointer<AccountSettings> page(this);
    QPointer<AppModel> model(&m_model);
    TaskRunner* runner = m_model.runner();
    runner->track(
        runner->later(account->signOutEverywhere(), [page, model](Result<std::monostate> result) {
            if (result.ok()) {
                if (model) model->toasts()->show(QStringLiteral("Signed out everywhere"));
            } else if (page) {
                page->setMessage(QString::fromStdString(accountErrorMessage(result.failure())));
            }
        }));
}

// Builds the sheet on first use and reuses it afterwards: closing it merely hides it, as it has no
// delete-on-close attribute.
void AccountSettings::askDelete() {
    if (m_deleteSheet) {
        // Clearing the field emits textChanged if it held anything, and that disables the delete
        // button again, so each opening asks for the word anew.
        m_deleteField->clear();
        m_deleteSheet->open();
        return;
    }
    // A child of the page and not of the card, so a rebuild while the sheet is open does not
    // destroy it.
    auto* sheet = new QDialog(this);
    m_deleteSheet = sheet;
    sheet->setObjectName(QStringLiteral("deleteSheet"));
    sheet->setWindowTitle(QStringLiteral("Delete account"));
    sheet->setWindowModality(Qt::WindowModal);
    returnFocusWhenHidden(sheet);
    sheet->setFixedWidth(deleteSheetWidth);
    auto* column = NightBackground::fill(sheet, QMargins(26, 26, 26, 26), 14);
    QWidget* background = column->parentWidget();

    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    addByContent(title, new GlitchText(QStringLiteral("Delete account"),
                                       Theme::display(22, FontWeight::bold), Theme::down(), true,
                                       background));
    addByContent(title, new KanaPlate(QStringLiteral("制限"), Theme::down(), background));
    title->addStretch(1);
    column->addLayout(title);
    column->addWidget(accountLabel(
        QStringLiteral("This deletes your Tesmira account, its synced collection, binders and "
                       "alerts on %1. The collection on this computer stays here.")
            .arg(accountSiteHost()),
        systemFont(13), Theme::secondary(), true, background));
    column->addWidget(new FieldLabel(QStringLiteral("Type DELETE to confirm"), background));
    auto* field = new QLineEdit(background);
    m_deleteField = field;
    field->setObjectName(QStringLiteral("confirmation"));
    field->setPlaceholderText(QString::fromLatin1(confirmationWord));
    field->setFont(Theme::mono(13, FontWeight::regular));
    column->addWidget(field);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new GlassButtonStyle(QStringLiteral("Cancel"), background);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto* remove = new TagButtonStyle(QStringLiteral("Delete Account"), background);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setAutoDefault(false);
    m_deleteButton = remove;
    addByContent(buttons, cancel);
    addByContent(buttons, remove);
    column->addLayout(buttons);

    // Escape is the dialog's reject, as is Cancel; Return does nothing.
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, &AccountSettings::deleteNow);
    connect(field, &QLineEdit::textChanged, this, &AccountSettings::followDeleteButton);
    // The empty field has not emitted textChanged yet, so the button's initial disabled state is
    // set here.
    followDeleteButton();
    sheet->open();
}

// Enables deletion while the field holds exactly the confirmation word and no deletion is running.
// "DELETE" passes; "delete" or "DELETE " with a trailing space does not. Must be called after
// every change of m_working, since just the text has a signal. The pointers are null until the
// sheet has been built.
void AccountSettings::followDeleteButton() {
    if (!m_deleteButton || !m_deleteField) return;
    m_deleteButton->setEnabled(m_deleteField->text() == QLatin1String(confirmationWord) &&
                               !m_working);
}

// Does not compare the typed word itself; the button's enabled state is what holds back the click.
void AccountSettings::deleteNow() {
    TesmiraAccountObject* account = m_model.account();
    if (!account) return;
    // Set before the request starts, so the button is already disabled when control returns to the
    // event loop and a second click cannot start another deletion.
    m_working = true;
    followDeleteButton();
    QPointer<AccountSettings> page(this);
    QPointer<AppModel> model(&m_model);
    TaskRunner* runner = m_model.runner();
    runner->track(
        runner->later(account->deleteAccount(), [page, model](Result<std::monostate> result) {
            // Success closes the sheet and shows a toast; failure leaves the sheet open with the
            // typed word in place, so the user can try again.
            if (result.ok()) {
                if (page && page->m_deleteSheet) page->m_deleteSheet->accept();
                if (model) {
                    model->toasts()->show(
                        QStringLiteral("Your Tesmira account was deleted. The collection on this "
                                       "computer stays here."));
                }
            } else if (page) {
                page->setMessage(QString::fromStdString(accountErrorMessage(result.failure())));
            }
            // Runs after success and failure alike. Without it m_working would stay true and the
            // button would remain disabled for the life of the page, even after the sheet is
            // reopened.
            if (page) {
                page->m_working = false;
                page->followDeleteButton();
            }
        }));
}

}  // namespace marrowby
