/*
 * Shows the price alert dialog and sends the alert to the model. AlertForm holds the state: each
 * widget callback writes one value into m_form and then calls refresh(), which sets the widgets
 * from the form and the model. Signed-in and signed-out contents are both built once, and
 * refresh() shows one of them. save() starts the request and its callback either closes the dialog
 * or puts the failure into the form.
 */
#include "MarrowbyFeatures/Editing/AlertSheet.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Editing/ChipFlow.h"
#include "MarrowbyFeatures/Editing/NightField.h"
#include "MarrowbyFeatures/Editing/SheetParts.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace marrowby {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

void setText(QLineEdit* edit, const std::string& text) {
    const QString value = qs(text);
    // QLineEdit::setText() moves the cursor to the end and clears the undo history. refresh() runs
    // after each typed character, so writing back an equal text would make editing in the middle
    // impossible.
    if (edit->text() != value) edit->setText(value);
}

// The text of a refused save: the service's limit on alerts, else what loading would say.
std::string failureText(const Failure& failure) {
    // The error is looked into only after it is known to be an APIError; a 409 of another kind
    // falls through to the general message.
    if (const auto error = failure.as<APIError>();
        error && error->kind() == APIError::Kind::http && error->status() == 409) {
        return AlertSheet::tooManyAlerts;
    }
    return LoadFailure::from(failure.error(), std::chrono::steady_clock::now()).message();
}

// Returns a column already nested in `into`, with its heading in place, for the caller to fill
// below. The heading is made without a parent and gets one from the layout, so `into` must belong
// to a widget.
QVBoxLayout* column(QBoxLayout* into, const QString& title, FieldLabel** label = nullptr) {
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(7);
    auto* heading = new FieldLabel(title);
    addByContent(col, heading);
    if (label) *label = heading;
    into->addLayout(col);
    return col;
}

}  // namespace

// The base class is initialised before the members, so cardSubtitle() reads the card before it is
// moved into m_card.
AlertSheet::AlertSheet(AppModel& model, CardSummary card, AlertForm form, const QString& siteHost,
                       QWidget* parent)
    : NightSheet(QStringLiteral("Price alert"), QStringLiteral("警報"), sheet::cardSubtitle(card),
                 sheetWidth, parent),
      m_model(model),
      m_card(std::move(card)),
      m_form(std::move(form)),
      m_siteHost(siteHost) {
    // build() must come first: refresh() uses the widgets without checking that they exist, apart
    // from m_printings.
    build();
    refresh();
    // The amount field is hidden while signed out, so it gets the focus only when the user can
    // type in it.
    if (m_model.isSignedIn()) m_amount->edit()->setFocus();
    // Signing in or out while the dialog is open swaps its contents and buttons at once.
    connect(&m_model, &AppModel::isSignedInChanged, this, &AlertSheet::refresh);
    connect(&m_model, &AppModel::marketChanged, this, [this] {
        // The form's currency follows the new market only when there is no price; the typed amount
        // is kept either way.
        m_form.market = m_model.market();
        refresh();
    });
}

void AlertSheet::build() {
    QVBoxLayout* body = this->body();
    QWidget* host = body->parentWidget();

    QLabel* signedOut = new QLabel(
        QStringLiteral("Price alerts are checked on %1 after every price update, so they belong "
                       "to an account. Sign in (it's free) to set them.")
            .arg(m_siteHost),
        host);
    signedOut->setObjectName(QStringLiteral("signedOutText"));
    signedOut->setTextFormat(Qt::PlainText);  // the host comes from the configuration
    signedOut->setFont(Theme::display(13, FontWeight::regular));
    signedOut->setWordWrap(true);
    QPalette palette = signedOut->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    signedOut->setPalette(palette);
    m_signedOut = signedOut;
    // Both contents go into the same layout. Hidden widgets take no room there, so whichever one
    // refresh() shows fills the place.
    body->addWidget(m_signedOut);

    m_signedIn = new QWidget(host);
    m_signedIn->setObjectName(QStringLiteral("signedInBody"));
    buildSignedIn(m_signedIn);
    body->addWidget(m_signedIn);
    body->addStretch(1);

    QHBoxLayout* footer = this->footer();
    footer->addStretch(1);
    m_cancel = new GlassButtonStyle(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    addByContent(footer, m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_setAlert = new TagButtonStyle(QStringLiteral("Set Alert"));
    m_setAlert->setObjectName(QStringLiteral("setAlert"));
    // Set Alert and Sign In sit side by side in the footer, but refresh() shows only one of them
    // at a time.
    addByContent(footer, m_setAlert);
    connect(m_setAlert, &QPushButton::clicked, this, &AlertSheet::save);
    m_signIn = new TagButtonStyle(QStringLiteral("Sign In…"));
    m_signIn->setObjectName(QStringLiteral("signIn"));
    addByContent(footer, m_signIn);
    connect(m_signIn, &QPushButton::clicked, this, &AlertSheet::signIn);
}

void AlertSheet::buildSignedIn(QWidget* host) {
    auto* stack = new QVBoxLayout(host);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    // With fewer than two printings there is nothing to choose, so no chips are made and refresh()
    // tests m_printings before using it.
    if (m_form.printings().size() >= 2) {
        QVBoxLayout* printing = column(stack, QStringLiteral("Printing"));
        QStringList labels;
        for (const PrintingChoice& choice : m_form.printings()) labels << qs(choice.label);
        m_printings = new ChipFlow(labels, [this](int i) {
            // The labels were added in the order of printings(), so the chip's number is also the
            // index into that list.
            m_form.printingId = m_form.printings()[static_cast<std::size_t>(i)].id;
            refresh();
        });
        m_printings->setObjectName(QStringLiteral("printings"));
        printing->addWidget(m_printings);
    }

    QVBoxLayout* when = column(stack, QStringLiteral("Tell me when it"));
    auto* kindRow = new QHBoxLayout;
    kindRow->setSpacing(6);
    // The order here must match the `order` array in refresh(), which selects the chips by
    // position; changing one alone would light the wrong chip.
    const std::pair<AlertForm::Kind, QString> kinds[] = {
        {AlertForm::Kind::below, QStringLiteral("Falls below")},
        {AlertForm::Kind::above, QStringLiteral("Rises above")},
        {AlertForm::Kind::pctMove, QStringLiteral("Moves by %")},
    };
    for (const auto& [kind, title] : kinds) {
        // The capture is written kind = kind because a structured binding cannot be captured by
        // its plain name before C++20.
        auto* chip = new Chip(title, false, [this, kind = kind] {
            // For below and above this can replace a typed amount, and the refresh then brings the
            // new text into the field.
            m_form.choose(kind);
            refresh();
        });
        m_kinds.append(chip);
        addByContent(kindRow, chip);
    }
    kindRow->addStretch(1);
    when->addLayout(kindRow);

    // Moves by %: the percentage and the window.
    m_pctBox = new QWidget(host);
    m_pctBox->setObjectName(QStringLiteral("percentSection"));
    auto* pctRow = new QHBoxLayout(m_pctBox);
    pctRow->setContentsMargins(0, 0, 0, 0);
    pctRow->setSpacing(24);
    pctRow->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QVBoxLayout* move = column(pctRow, QStringLiteral("Move"));
    auto* moveRow = new QHBoxLayout;
    moveRow->setSpacing(6);
    m_pct = new NightField(true, 70, m_pctBox);
    m_pct->setObjectName(QStringLiteral("percent"));
    m_pct->edit()->setPlaceholderText(QStringLiteral("10"));
    m_pct->edit()->setAccessibleName(QStringLiteral("Move"));
    addByContent(moveRow, m_pct);
    moveRow->addWidget(
        sheet::monoLabel(QStringLiteral("% either way"), 12, Theme::secondary(), m_pctBox));
    moveRow->addStretch(1);
    move->addLayout(moveRow);
    // textEdited fires for the user's typing but not for setText(), so refresh() can write to the
    // field without calling back into this handler.
    connect(m_pct->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.pct = text.toStdString();
        refresh();
    });
    QVBoxLayout* within = column(pctRow, QStringLiteral("Within"));
    auto* windowRow = new QHBoxLayout;
    windowRow->setSpacing(6);
    // The chips follow the order of AlertForm::windows, which refresh() relies on when it compares
    // them by index.
    for (std::int64_t days : AlertForm::windows) {
        auto* chip = new Chip(qs(AlertForm::windowTitle(days)), false, [this, days] {
            m_form.window = days;
            refresh();
        });
        m_windows.append(chip);
        addByContent(windowRow, chip);
    }
    windowRow->addStretch(1);
    within->addLayout(windowRow);
    pctRow->addStretch(1);
    stack->addWidget(m_pctBox);

    // Below or above: the amount.
    m_amountBox = new QWidget(host);
    m_amountBox->setObjectName(QStringLiteral("amountSection"));
    auto* amountColumn = new QVBoxLayout(m_amountBox);
    amountColumn->setContentsMargins(0, 0, 0, 0);
    amountColumn->setSpacing(7);
    // The caption starts empty because it contains the currency, which refresh() fills in.
    m_amountLabel = new FieldLabel(QString());
    addByContent(amountColumn, m_amountLabel);
    m_amount = new NightField(true, 140, m_amountBox);
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->edit()->setPlaceholderText(QStringLiteral("0.00"));
    m_amount->edit()->setAccessibleName(QStringLiteral("Price"));
    addByContent(amountColumn, m_amount);
    connect(m_amount->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // The text is stored just as typed, even when it is no valid amount; canSave() then keeps
        // Set Alert disabled.
        m_form.amount = text.toStdString();
        refresh();
    });
    m_now = sheet::monoLabel(QString(), 12, Theme::tertiary(), m_amountBox);
    m_now->setObjectName(QStringLiteral("now"));
    amountColumn->addWidget(m_now);
    stack->addWidget(m_amountBox);

    QVBoxLayout* condition = column(stack, QStringLiteral("Condition"));
    // The callback receives the condition itself, while refresh() finds the chip by its position
    // in EnumTraits<Condition>::cases, so the chips have to follow that order.
    m_conditions = sheet::conditionChips([this](Condition picked) {
        m_form.condition = picked;
        refresh();
    });
    m_conditions->setObjectName(QStringLiteral("conditions"));
    condition->addWidget(m_conditions);

    // Passing both values to one arg() call replaces the markers in a single pass, so a percent
    // sign in the host is not taken for a marker. %1 occurs twice and both places get the host.
    QLabel* note = sheet::monoLabel(
        QStringLiteral("Tesmira checks alerts on %1 after every price update. Fired alerts show in "
                       "Alerts (%2); turn on browser notifications at %1 to hear about them "
                       "right away.")
            .arg(m_siteHost, pageKey(AppTab::alerts).toString(QKeySequence::NativeText)),
        12, Theme::tertiary(), host);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    stack->addWidget(note);

    // The call returns the box and hands back its label through m_failure; refresh() sets the
    // label's text and shows the box only while the form has a failure.
    m_failureBox = sheet::message(host, &m_failure);
    m_failureBox->setObjectName(QStringLiteral("failure"));
    stack->addWidget(m_failureBox);
    stack->addStretch(1);
}

// Brings the widgets in line with the form and the model. It changes neither of them, so it can be
// called after any change and as often as needed.
void AlertSheet::refresh() {
    const bool signedIn = m_model.isSignedIn();
    m_signedOut->setVisible(!signedIn);
    m_signedIn->setVisible(signedIn);
    m_setAlert->setVisible(signedIn);
    m_signIn->setVisible(!signedIn);
    // Set Alert is passed only while it is visible; signed out, the call gets null.
    settleButtons(signedIn ? m_setAlert : nullptr);

    if (m_printings) {
        m_printings->select([this](int i) {
            // The selection is worked out from the id, so when the form's id is not in the list
            // this holds for no chip.
            return m_form.printings()[static_cast<std::size_t>(i)].id == m_form.printingId;
        });
    }
    const AlertForm::Kind order[] = {AlertForm::Kind::below, AlertForm::Kind::above,
                                     AlertForm::Kind::pctMove};
    for (int i = 0; i < m_kinds.size(); ++i) m_kinds[i]->setSelected(order[i] == m_form.kind);

    const bool pct = m_form.kind == AlertForm::Kind::pctMove;
    // Switching the kind only hides a section. Its text stays in the form, and both fields are
    // written below whether visible or not, so a section is up to date when it comes back.
    m_pctBox->setVisible(pct);
    m_amountBox->setVisible(!pct);
    setText(m_pct->edit(), m_form.pct);
    for (int i = 0; i < m_windows.size(); ++i) {
        m_windows[i]->setSelected(AlertForm::windows[static_cast<std::size_t>(i)] == m_form.window);
    }
    // The caption names the currency in which threshold() reads the amount.
    m_amountLabel->setText(QStringLiteral("Price · ") + qs(m_form.currency()));
    setText(m_amount->edit(), m_form.amount);
    // Without a price there is nothing to compare with, so the whole line is hidden rather than
    // left blank.
    if (const auto& price = m_form.price()) {
        m_now->setText(QStringLiteral("Now ") +
                       qs(MoneyFormat::format(*price, false, m_model.locale().name)) +
                       QStringLiteral(" · ") + qs(std::string(rawValue(m_form.market))) +
                       QStringLiteral(" market"));
        m_now->show();
    } else {
        m_now->hide();
    }
    m_conditions->select([this](int i) {
        return EnumTraits<Condition>::cases[static_cast<std::size_t>(i)].first == m_form.condition;
    });
    m_failure->setText(m_form.failure ? qs(*m_form.failure) : QString());
    m_failureBox->setVisible(m_form.failure.has_value());

    m_setAlert->setText(m_form.busy ? QStringLiteral("Setting…") : QStringLiteral("Set Alert"));
    // While a request is running the button stays disabled even though the form is still valid.
    m_setAlert->setEnabled(m_form.canSave() && !m_form.busy);
}

void AlertSheet::save() {
    // The same test as for the button's enabled state, repeated here so that a call by another
    // route cannot send an invalid or second alert.
    if (!m_form.canSave() || m_form.busy) return;
    // Busy is set and the old failure cleared before the refresh, so the button is disabled and
    // the message gone before the request starts.
    m_form.busy = true;
    m_form.failure.reset();
    refresh();
    // The dialog may be destroyed before the answer arrives. The QPointer turns null then, and the
    // callback returns without touching it.
    QPointer<AlertSheet> self(this);
    // input() is evaluated now, so edits made while the request runs do not change the alert being
    // sent.
    m_model.runner()->later(m_model.createAlert(m_form.input(), m_card.displayName()),
                            [self](Result<std::monostate> result) {
                                if (!self) return;
                                if (result.ok()) {
                                    // Busy stays set on success, so nothing can be sent again
                                    // while the dialog closes.
                                    self->accept();
                                    return;
                                }
                                // After a failure the dialog stays open with its entries kept, and
                                // clearing busy lets the user try again.
                                self->m_form.failure = failureText(result.failure());
                                self->m_form.busy = false;
                                self->refresh();
                            });
}

void AlertSheet::signIn() {
    // The dialog is closed before sign-in starts. m_model is read after reject(), so nothing
    // connected to the closing may delete the dialog directly; deleteLater() is fine.
    reject();
    // Without an account object the dialog just closes.
    if (m_model.account()) m_model.signIn(false);
}

}  // namespace marrowby
