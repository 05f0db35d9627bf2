/*
 * Lays the sheet out once, in the constructor, from the heading down to the bottom row of buttons.
 * After that only three things change: the primary button's caption, the enabled state of the two
 * sign-in buttons, and the failure line. The first two follow the account's phase through
 * follow(), which runs once at construction and again after each phaseChanged. Both sign-in
 * buttons lead to signIn(), whose callback reports a failure through setFailure(). Success takes
 * another path: the phase connection sees signedIn and emits closeRequested.
 */
#include "MarrowbyFeatures/RootView/SignInSheet.h"

#include "MarrowbyFeatures/Account/AccountViewSupport.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyFeatures/Components/NeonLink.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace marrowby {

namespace {

using Phase = TesmiraAccountObject::Phase;

QLabel* symbolLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The pixmap is made for the parent's pixel ratio at this moment, while the fixed size below
    // is in logical pixels, so the label takes the same room in the layout on any screen.
    label->setPixmap(Symbols::pixmap(name, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// One benefit: a glowing check, then the title and its detail as one wrapping text.
void addBenefit(QGridLayout* grid, const QString& title, const QString& detail, QWidget* parent) {
    // An empty QGridLayout already reports one row, so the first benefit lands in row 1 and the
    // next ones in rows 2 and 3; row 0 stays empty.
    const int row = grid->rowCount();
    auto* check = symbolLabel(QStringLiteral("checkmark"), 11, Theme::accent(), parent);
    grid->addWidget(check, row, 0, Qt::AlignTop | Qt::AlignHCenter);
    // The text gets what the sheet leaves it: 500, less two margins of 28, the check's 11 and the
    // column gap of 10, which is 423. Those figures are set again in the constructor and in the
    // check above, so a change to one must be made in both places.
    auto* text = new QLabel(parent);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    // Rich text measures its height only for a known width.
    text->setFixedWidth(SignInSheet::sheetWidth - 2 * 28 - 11 - 10);
    text->setFont(systemFont(13));
    // Title and detail are escaped because the label reads its text as HTML. All four values go in
    // through one arg() call, which fills the places in a single pass, so a percent sign and digit
    // inside a value are not taken for a place.
    text->setText(QStringLiteral("<span style=\"color:%1; font-weight:600\">%2. </span>"
                                 "<span style=\"color:%3\">%4</span>")
                      .arg(Theme::text().name(), title.toHtmlEscaped(), Theme::secondary().name(),
                           detail.toHtmlEscaped()));
    // The same words without the markup, for assistive technology.
    text->setAccessibleName(title + QStringLiteral(". ") + detail);
    grid->addWidget(text, row, 1);
}

}  // namespace

SignInSheet::SignInSheet(AppModel& model, UrlOpener* urls, LoginWall wall, QWidget* parent)
    : QWidget(parent), m_model(model), m_urls(urls), m_wall(std::move(wall)) {
    setFixedWidth(sheetWidth);
    setAccessibleName(QStringLiteral("Sign in"));
    auto* column = NightBackground::fill(this, QMargins(28, 28, 28, 28), 16);
    // The widgets below are created as children of the widget that owns the column, which is where
    // the layout would move them anyway; that widget also deletes them.
    QWidget* background = column->parentWidget();

    const QString host = accountSiteHost();

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    addByContent(header, new GlitchText(QStringLiteral("Sign in to sync your collection"),
                                        Theme::display(24, FontWeight::bold), Theme::magenta(),
                                        true, background));
    addByContent(header, new KanaPlate(QStringLiteral("収集"), Theme::magenta(), background));
    header->addStretch(1);
    column->addLayout(header);

    auto* tag = new QHBoxLayout;
    tag->setSpacing(6);
    tag->addWidget(symbolLabel(QStringLiteral("lock.fill"), 12, Theme::warn(), background));
    tag->addWidget(accountLabel(QStringLiteral("403 · account needed"),
                                Theme::mono(12, FontWeight::regular), Theme::warn(), false,
                                background));
    tag->addStretch(1);
    column->addLayout(tag);

    column->addWidget(accountLabel(
        QStringLiteral("Your collection stays on this device either way. Sign in to keep it in "
                       "sync on your other devices and the web."),
        systemFont(14), Theme::secondary(), true, background));

    auto* benefits = new QGridLayout;
    benefits->setHorizontalSpacing(10);
    benefits->setVerticalSpacing(10);
    // The text column takes the spare width, so the checks stay in a narrow column at the left.
    benefits->setColumnStretch(1, 1);
    addBenefit(benefits, QStringLiteral("Every card, every price"),
               QStringLiteral("Full price history and live prices."), background);
    addBenefit(benefits, QStringLiteral("Your collection everywhere"),
               QStringLiteral("What you've added on this computer moves into your account and "
                              "syncs with %1.")
                   .arg(host),
               background);
    addBenefit(benefits, QStringLiteral("Private by design"),
               QStringLiteral("Sign in on %1 with Apple, Google or your email. The app never "
                              "sees a password.")
                   .arg(host),
               background);
    column->addLayout(benefits);

    // Starts empty and hidden. A hidden widget takes no room in a layout, so the column closes up
    // until setFailure() has something to show.
    m_failureLabel = accountLabel(QString(), Theme::mono(12, FontWeight::regular), Theme::down(),
                                  true, background);
    m_failureLabel->setObjectName(QStringLiteral("failure"));
    m_failureLabel->hide();
    column->addWidget(m_failureLabel);

    // Made without a caption: follow() writes it before the constructor ends, and again whenever
    // the phase changes.
    m_primary = new TagButtonStyle(QString(), background);
    m_primary->setObjectName(QStringLiteral("primary"));
    m_primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_primary->setDefault(true);
    connect(m_primary, &QPushButton::clicked, this, [this] { signIn(false); });
    addByContent(column, m_primary);

    auto* legal = new QHBoxLayout;
    legal->setSpacing(4);
    const QFont small = Theme::mono(12, FontWeight::regular);
    legal->addStretch(1);
    legal->addWidget(accountLabel(QStringLiteral("By continuing you agree to the"), small,
                                  Theme::tertiary(), false, background));
    m_terms = new NeonLink(
        QStringLiteral("Terms"), [this] { openLink(true); }, background);
    legal->addWidget(m_terms);
    legal->addWidget(
        accountLabel(QStringLiteral("and the"), small, Theme::tertiary(), false, background));
    m_privacy = new NeonLink(
        QStringLiteral("Privacy Policy"), [this] { openLink(false); }, background);
    legal->addWidget(m_privacy);
    legal->addStretch(1);
    column->addLayout(legal);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    m_create = new GlassButtonStyle(QStringLiteral("Create Account"), background);
    m_create->setObjectName(QStringLiteral("createAccount"));
    // In a dialog a focused auto-default button takes over the default role, and Return would then
    // press it. With this off, here and on "Not now", Return stays with the primary button.
    m_create->setAutoDefault(false);
    connect(m_create, &QPushButton::clicked, this, [this] { signIn(true); });
    addByContent(bottom, m_create);
    bottom->addStretch(1);
    m_notNow = new GlassButtonStyle(QStringLiteral("Not now"), background);
    m_notNow->setObjectName(QStringLiteral("notNow"));
    m_notNow->setAutoDefault(false);
    // The dialog rejects itself on it.
    addByContent(bottom, m_notNow);
    column->addLayout(bottom);

    Scanlines::apply(background);

    // Must come after both sign-in buttons are made: follow() uses m_primary and m_create without
    // a null check, and neither member has a value before its assignment above.
    follow();
    // Connected after the first look: only a change to signed in closes the sheet.
    if (TesmiraAccountObject* account = m_model.account()) {
        // The sheet is the connection's context, so the connection ends with the sheet. The
        // controls are brought up to date before closeRequested is emitted, because a receiver may
        // act on the signal at once.
        connect(account, &TesmiraAccountObject::phaseChanged, this, [this] {
            follow();
            if (m_model.account()->phase() == Phase::signedIn) emit closeRequested();
        });
    }
}

// Derives the controls from the current phase and keeps no state of its own, so it may be called
// at any time after construction. A model without an account counts as not signing in: the buttons
// stay enabled and the caption names the host.
void SignInSheet::follow() {
    const bool signingIn = m_model.account() && m_model.account()->phase() == Phase::signingIn;
    m_primary->setText(signingIn ? QStringLiteral("Signing in…")
                                 : QStringLiteral("Continue on %1").arg(accountSiteHost()));
    m_primary->setEnabled(!signingIn);
    m_create->setEnabled(!signingIn);
}

// Keeps the stored text and the label in step; an empty text hides the line, which is how signIn()
// clears an earlier failure.
void SignInSheet::setFailure(const QString& text) {
    m_failure = text;
    m_failureLabel->setText(text);
    m_failureLabel->setVisible(!text.isEmpty());
}

// Starts the browser sign-in, for a new account when `signup` is true. The last failure is cleared
// first, so a second try does not begin under the old message; without an account, clearing it is
// all that happens.
void SignInSheet::signIn(bool signup) {
    setFailure(QString());
    if (!m_model.account()) return;
    // The callback may run after the sheet or the model is gone. Both pointers become null in that
    // case, and the callback then returns without touching either.
    QPointer<SignInSheet> sheet(this);
    QPointer<AppModel> model(&m_model);
    startAccountSignIn(m_model, signup, [sheet, model] {
        if (!sheet || !model) return;
        TesmiraAccountObject* account = model->account();
        // Success needs no word here, since the phase connection asks for the sheet to be closed.
        if (!account || account->phase() == Phase::signedIn) return;
        const auto& failure = account->lastSignInFailure();
        // A sign-in that the user cancelled is not shown as a failure: the line stays hidden, as
        // it was left when the attempt began.
        if (failure && !(*failure == AccountError::cancelled())) {
            sheet->setFailure(QString::fromStdString(failure->errorDescription()));
        }
    });
}

// Opens the terms when `terms` is true, else the privacy policy. Both addresses come from the
// account's core, so without an account, or without an opener, a click does nothing.
void SignInSheet::openLink(bool terms) {
    TesmiraAccountObject* account = m_model.account();
    if (!account || !m_urls) return;
    const auto& core = *account->core();
    m_urls->open(QUrl(QString::fromStdString(terms ? core.termsURL() : core.privacyURL())));
}

}  // namespace marrowby
