/*
 * Draws the account control and its panel from the account model's phase, profile and last error.
 * The button builds the popover when it is first asked for and keeps it; from then on each side
 * follows the model by its own signals, the popover by rebuilding its content and the button by
 * redrawing its icon and texts. The popover changes nothing in the model: a click or the Return
 * key calls the callback it was given, which leads to the button's perform. That closes the
 * popover first and then starts the sign-in, opens the settings or signs out.
 */
#include "MarrowbyFeatures/Account/AccountToolbarButton.h"

#include "MarrowbyFeatures/Account/AccountViewSupport.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyFeatures/Components/Avatar.h"
#include "MarrowbyUI/Components/ElidedLabel.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace marrowby {

namespace {

using Phase = TesmiraAccountObject::Phase;

// Middle-truncated one-line text, claiming no width of its own.
ElidedLabel* middleElided(const QString& text, QWidget* parent) {
    auto* label = new ElidedLabel(text, Qt::ElideMiddle, parent);
    // Ignored makes the layout disregard the text's own width, so a long address is cut in the
    // middle instead of pushing past the fixed panel width.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A wrapping text measures its height only for a known width: the panel's content width less
// what stands beside it.
QLabel* fixedWidth(QLabel* label, int beside) {
    // The 18 is the side margin that rebuild gives its column, so the two must change together.
    // With nothing beside it a text gets 330 - 36 = 294; next to the spinner it gets 330 - 36 - 26
    // = 268.
    label->setFixedWidth(AccountPopover::panelWidth - 2 * 18 - beside);
    return label;
}

QWidget* progressRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("signingIn"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* spinner = new QProgressBar(row);
    // An empty range turns the bar into a busy indicator, since the sign-in has no measurable
    // progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    // The 26 is the spinner's 16 plus the row's spacing of 10; a change to either must be carried
    // over here.
    layout->addWidget(
        fixedWidth(accountLabel(
                       QStringLiteral("Finish signing in in the %1 window…").arg(accountSiteHost()),
                       systemFont(13), Theme::secondary(), true, row),
                   26),
        1);
    return row;
}

}  // namespace

// MARK: Popover

AccountPopover::AccountPopover(AppModel& model, std::function<void(Action)> perform,
                               QWidget* parent)
    : QWidget(parent, Qt::Popup), m_model(model), m_perform(std::move(perform)) {
    // A click on the button that closes the popover must not reopen it.
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(QStringLiteral("accountPopover"));
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::surface());
    setPalette(palette);
    // This outer layout holds the current content widget and adds no margins; the 18 around the
    // content belong to the column inside it, which fixedWidth counts on.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (TesmiraAccountObject* account = model.account()) {
        // The three signals can stand in one list only because their member pointers have the same
        // type; one with other parameters needs a connect of its own.
        for (auto signal :
             {&TesmiraAccountObject::phaseChanged, &TesmiraAccountObject::profileChanged,
              &TesmiraAccountObject::lastErrorChanged}) {
            connect(account, signal, this, &AccountPopover::rebuild);
        }
    }
    // The signals report changes only, so the state at construction has to be drawn here.
    rebuild();
}

// Replaces the whole content instead of patching it, so no widget carries state from one phase to
// the next. Pointers to widgets inside the old content must not be kept across a call.
void AccountPopover::rebuild() {
    if (m_content) {
        // Hidden, the old content takes no room in the layout while it waits for deletion.
        // Deletion is deferred because a click in that content can lead back here if an action
        // changes the phase at once, and its button would then be destroyed while still emitting.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    TesmiraAccountObject* account = m_model.account();
    // Cleared before the early return, so without an account the section is empty and Return
    // starts nothing.
    m_section.clear();
    if (!account) {
        fitHeight();
        return;
    }
    // Makes a click handler for one action. The handler holds the popover and not the content,
    // which the next rebuild throws away.
    const auto act = [this](Action action) { return [this, action] { m_perform(action); }; };
    switch (account->phase()) {
        case Phase::signedOut: {
            m_section = QStringLiteral("signedOut");
            auto* header = new QHBoxLayout;
            header->setSpacing(10);
            QFont title = Theme::display(15, FontWeight::bold);
            title.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
            addByContent(header, new NeonLabel(QStringLiteral("TESMIRA ACCOUNT"), title,
                                               Theme::text(), Theme::accent(), 8, m_content));
            addByContent(header,
                         new KanaPlate(QStringLiteral("テスミラ"), Theme::magenta(), m_content));
            header->addStretch(1);
            column->addLayout(header);
            column->addWidget(fixedWidth(
                accountLabel(
                    QStringLiteral("With an account you sync your collection with %1 and your "
                                   "other devices, and you can set price alerts.")
                        .arg(accountSiteHost()),
                    systemFont(13), Theme::secondary(), true, m_content),
                0));
            auto* buttons = new QVBoxLayout;
            buttons->setSpacing(8);
            auto* signIn = new TagButtonStyle(QStringLiteral("Sign In…"), m_content);
            signIn->setObjectName(QStringLiteral("signIn"));
            auto* create = new GlassButtonStyle(QStringLiteral("Create Account…"), m_content);
            create->setObjectName(QStringLiteral("createAccount"));
            // The two buttons have different classes, and a braced list needs one type, hence the
            // casts to their common base.
            for (QPushButton* button :
                 {static_cast<QPushButton*>(signIn), static_cast<QPushButton*>(create)}) {
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                // A focused auto-default button would take Return for itself; here the key belongs
                // to keyPressEvent, which reads m_section.
                button->setAutoDefault(false);
                addByContent(buttons, button);
            }
            connect(signIn, &QPushButton::clicked, this, act(Action::signIn));
            connect(create, &QPushButton::clicked, this, act(Action::createAccount));
            column->addLayout(buttons);
            column->addWidget(fixedWidth(
                accountLabel(QStringLiteral("Browsing and your collection on this computer need "
                                            "no account."),
                             Theme::mono(12, FontWeight::regular), Theme::tertiary(), true,
                             m_content),
                0));
            break;
        }
        case Phase::signingIn:
            m_section = QStringLiteral("signingIn");
            // This phase offers no action: the row only tells the user where to go on, and the
            // next phase change replaces it.
            column->addWidget(progressRow(m_content));
            break;
        case Phase::signedIn: {
            m_section = QStringLiteral("signedIn");
            // The profile is optional even in this phase: the avatar then gets a question mark and
            // the first line a general text, until profileChanged brings another rebuild.
            const auto& profile = account->profile();
            auto* header = new QHBoxLayout;
            header->setSpacing(10);
            addByContent(header,
                         new Avatar(profile ? QString::fromStdString(profile->displayName())
                                            : QStringLiteral("?"),
                                    32, m_content),
                         Qt::AlignVCenter);
            auto* lines = new QWidget(m_content);
            lines->setObjectName(QStringLiteral("profileLines"));
            auto* linesLayout = new QVBoxLayout(lines);
            linesLayout->setContentsMargins(0, 0, 0, 0);
            linesLayout->setSpacing(2);
            // An empty name counts as none. With name and email, the name is the first line and
            // the email the second; with an email alone, the email moves up and there is no second
            // line; with neither, the first line stays "Tesmira account".
            const bool hasName = profile && profile->name && !profile->name->empty();
            QString primary = QStringLiteral("Tesmira account");
            if (hasName) {
                primary = QString::fromStdString(*profile->name);
            } else if (profile && profile->email) {
                primary = QString::fromStdString(*profile->email);
            }
            auto* primaryLine = middleElided(primary, lines);
            primaryLine->setObjectName(QStringLiteral("primaryLine"));
            primaryLine->setFont(Theme::display(14, FontWeight::semibold));
            linesLayout->addWidget(primaryLine);
            // hasName already includes the check that there is a profile, so the profile can be
            // read here without another.
            if (hasName && profile->email) {
                auto* secondary = middleElided(QString::fromStdString(*profile->email), lines);
                secondary->setObjectName(QStringLiteral("secondaryLine"));
                secondary->setFont(Theme::mono(12, FontWeight::regular));
                QPalette palette = secondary->palette();
                palette.setColor(QPalette::WindowText, Theme::secondary());
                secondary->setPalette(palette);
                linesLayout->addWidget(secondary);
            }
            // The lines may be cut in the middle, so the tooltip carries the whole address. Qt
            // shows a tooltip that looks like markup as rich text, which is why the address goes
            // through literalText.
            lines->setToolTip(profile && profile->email
                                  ? literalText(QString::fromStdString(*profile->email))
                                  : QString());
            // The labels inside claim no width, so this stretch is what gives them the rest of the
            // row beside the avatar.
            header->addWidget(lines, 1);
            column->addLayout(header);
            // The line is a plain widget one unit high that shows nothing but its filled
            // background.
            auto* divider = new QWidget(m_content);
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, Theme::hairline());
            divider->setPalette(palette);
            column->addWidget(divider);
            auto* actions = new QHBoxLayout;
            auto* settings = accountTextButton(QStringLiteral("Account Settings…"), Theme::accent(),
                                               true, m_content);
            settings->setObjectName(QStringLiteral("settings"));
            auto* signOut =
                accountTextButton(QStringLiteral("Sign Out"), Theme::secondary(), true, m_content);
            signOut->setObjectName(QStringLiteral("signOut"));
            connect(settings, &QPushButton::clicked, this, act(Action::settings));
            connect(signOut, &QPushButton::clicked, this, act(Action::signOut));
            actions->addWidget(settings);
            actions->addStretch(1);
            actions->addWidget(signOut);
            column->addLayout(actions);
            break;
        }
    }
    // Stands after the switch, so an error shows below the section of whichever phase is current,
    // for example under the sign-in buttons after a failed attempt.
    if (const auto& error = account->lastError()) {
        auto* message = new QWidget(m_content);
        message->setObjectName(QStringLiteral("message"));
        auto* row = new QHBoxLayout(message);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* sign = new QLabel(message);
        sign->setPixmap(
            Symbols::pixmap(u"exclamationmark.triangle", 12, Theme::warn(), devicePixelRatioF()));
        row->addWidget(sign, 0, Qt::AlignTop);
        // The 18 is the sign's 12 plus the row's spacing of 6, which leaves the message 330 - 36 -
        // 18 = 276.
        auto* text = fixedWidth(accountLabel(QString::fromStdString(*error), systemFont(12),
                                             Theme::warn(), true, message),
                                18);
        text->setObjectName(QStringLiteral("messageText"));
        row->addWidget(text, 1);
        column->addWidget(message);
    }
    fitHeight();
}

// Changes the height alone, as the constructor has fixed the width. It runs after a rebuild,
// before the popover is placed and again when it is shown.
void AccountPopover::fitHeight() {
    // Wrapping texts: the height that the fixed width needs.
    layout()->activate();
    // A wrapping label makes its layout trade height for width, so the height has to be asked for
    // at panelWidth; the plain size hint could assume another width and cut the text off.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(panelWidth)
                                                     : layout()->totalSizeHint().height();
    resize(panelWidth, height);
}

void AccountPopover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt finishes the style and fonts of widgets when they are first shown, which can change the
    // measured texts, so the height is taken once more.
    fitHeight();
}

void AccountPopover::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Closing only hides the popover; the button keeps it and shows the same object next
            // time.
            close();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A popup has no default button: Return is "Sign In…" while it shows.
            if (m_section == QStringLiteral("signedOut")) {
                // The callback closes the popover itself, so nothing is left to do here. In the
                // other sections Return goes on to the base class.
                m_perform(Action::signIn);
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

// MARK: Button

AccountToolbarButton::AccountToolbarButton(AppModel& model, std::function<void()> openSettings,
                                           QWidget* parent)
    : QToolButton(parent), m_model(model), m_openSettings(std::move(openSettings)) {
    setObjectName(QStringLiteral("accountButton"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The state is asked at the click and not remembered, because the popup can also close by
    // itself, on Escape or a press outside.
    connect(this, &QToolButton::clicked, this, [this] { setPopoverShown(!isPopoverShown()); });
    if (TesmiraAccountObject* account = model.account()) {
        // Phase and profile are what the button's icon and texts depend on; lastErrorChanged is
        // left to the popover, which shows the message.
        connect(account, &TesmiraAccountObject::phaseChanged, this, &AccountToolbarButton::follow);
        connect(account, &TesmiraAccountObject::profileChanged, this,
                &AccountToolbarButton::follow);
    }
    // Covers the flag being set while the button exists; showEvent covers a flag that was set
    // before. Clearing the flag does not close the popover.
    connect(&model, &AppModel::debugAccountPopoverChanged, this, [this] {
        if (m_model.debugAccountPopover()) setPopoverShown(true);
    });
    follow();
}

bool AccountToolbarButton::signedIn() const {
    return m_model.account() && m_model.account()->phase() == Phase::signedIn;
}

AccountPopover* AccountToolbarButton::popover() {
    if (!m_popover) {
        // As the button's child the popover is destroyed with it, so the callback's pointer to the
        // button needs no guard.
        m_popover = new AccountPopover(
            m_model, [this](AccountPopover::Action a) { perform(a); }, this);
    }
    return m_popover;
}

bool AccountToolbarButton::isPopoverShown() const {
    // Reads the member and not popover(), so that merely asking does not build the panel.
    return m_popover && m_popover->isVisible();
}

void AccountToolbarButton::setPopoverShown(bool shown) {
    if (!shown) {
        // Closing something never built must not build it, so this too goes by the member.
        if (m_popover) m_popover->close();
        return;
    }
    // The call to popover() also creates the panel if needed; the lines below use m_popover
    // directly and depend on that.
    if (popover()->isVisible()) return;
    m_popover->fitHeight();
    // Centres the panel under the button with a gap of 4. For a button 30 wide and 30 high the
    // point is 15 - 165 = -150 across and 34 down from its top left corner, before the mapping to
    // the screen.
    QPoint at = mapToGlobal(QPoint(width() / 2 - AccountPopover::panelWidth / 2, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the panel within the screen's sides: with an area from 0 to 1919 the left edge
        // stays between 0 and 1589. On an area narrower than the panel the upper limit would fall
        // below the lower one, which std::clamp does not allow, so the inner max lifts it to the
        // left edge.
        at.setX(std::clamp(at.x(), area.left(),
                           std::max(area.left(), area.right() - AccountPopover::panelWidth)));
    }
    m_popover->move(at);
    m_popover->show();
}

void AccountToolbarButton::perform(AccountPopover::Action action) {
    // Closed before the action, so that the popup is not in the way of a dialog or window the
    // action opens.
    setPopoverShown(false);
    switch (action) {
        case AccountPopover::Action::signIn:
        case AccountPopover::Action::createAccount:
            if (m_model.account()) {
                startAccountSignIn(m_model, action == AccountPopover::Action::createAccount);
            }
            break;
        case AccountPopover::Action::settings:
            // The tab is chosen before the window is opened, so that it can come up on the account
            // page.
            m_model.setSettingsTab(SettingsTab::account);
            if (m_openSettings) m_openSettings();
            break;
        case AccountPopover::Action::signOut:
            // The sign-out runs on after this returns; its result is handed to the model's runner
            // and not waited for here.
            m_model.runner()->track(m_model.signOut());
            break;
    }
}

void AccountToolbarButton::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    // The popover is placed by the button's position on screen, so a flag set early has to wait
    // until the button is shown.
    if (m_model.debugAccountPopover()) setPopoverShown(true);
}

// Redraws the button from the model's present state, whichever signal came, so it can be called at
// any time and repeatedly.
void AccountToolbarButton::follow() {
    const bool in = signedIn();
    // The two branches differ in type, so the expression makes a temporary optional; binding it to
    // a const reference keeps it alive to the end of the function.
    const auto& profile = m_model.account() ? m_model.account()->profile() : std::nullopt;
    if (in) {
        // The avatar is a widget used as a drawing: it has no parent, is never shown, gets its
        // size by hand because no layout does it, and is grabbed into a picture.
        Avatar avatar(
            profile ? QString::fromStdString(profile->displayName()) : QStringLiteral("?"), 22);
        avatar.resize(avatar.sizeHint());
        const QPixmap picture = avatar.grab();
        setIcon(QIcon(picture));
        // The picture counts device pixels, the icon size logical ones: a picture 44 pixels wide
        // at a ratio of 2 gives an icon size of 22.
        setIconSize(picture.deviceIndependentSize().toSize());
        setToolTip(QStringLiteral("Your Tesmira account"));
        // The button shows no text, so a screen reader depends on this name for both the control
        // and its state.
        setAccessibleName(QStringLiteral("Tesmira account, ") +
                          (profile ? QString::fromStdString(profile->displayName())
                                   : QStringLiteral("signed in")));
    } else {
        setIcon(
            QIcon(Symbols::pixmap(u"person.crop.circle", 16, Theme::text(), devicePixelRatioF())));
        setIconSize(QSize(16, 16));
        setToolTip(QStringLiteral("Sign in or create a Tesmira account"));
        setAccessibleName(QStringLiteral("Tesmira account, signed out"));
    }
    setProperty("avatarShown", in);
}

}  // namespace marrowby
