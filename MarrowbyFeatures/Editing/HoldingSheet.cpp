/*
 * Shows a HoldingForm in widgets and sends the result to the model. build() makes the widgets
 * once; from then on control runs in a loop: a handler writes one value into m_form and, where
 * other widgets depend on it, calls refresh(), which pushes the form back to them. That makes
 * m_form the single source of truth, and refresh() must not set off the handlers again. The first
 * showing starts a fetch of printings when the form offers fewer than two; its answer rebuilds the
 * chips. save() and remove() hand a holding to AppModel and then close the sheet.
 */
#include "MarrowbyFeatures/Editing/HoldingSheet.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Editing/ChipFlow.h"
#include "MarrowbyFeatures/Editing/NightField.h"
#include "MarrowbyFeatures/Editing/SheetParts.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace marrowby {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A whole grade drops its decimals and a half keeps one, in the user's number format: 10 reads
// "10" and 9.5 reads "9.5" or "9,5".
QString gradeTitle(double grade) {
    const QLocale locale;
    if (grade == static_cast<int>(grade)) return locale.toString(static_cast<int>(grade));
    return locale.toString(grade, 'f', 1);
}

// Sets a field's text only when it differs, so that typing keeps its cursor.
void setText(QLineEdit* edit, const std::string& text) {
    const QString value = qs(text);
    // Setting the same text again would also clear the selection and the undo history.
    if (edit->text() != value) {
        const QSignalBlocker block(edit);
        edit->setText(value);
    }
}

QToolButton* stepper(const QString& symbol, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFixedSize(30, 32);
    // Tab reaches the button but a click doesn't take the focus, so the copies field keeps it
    // while the user steps.
    button->setFocusPolicy(Qt::TabFocus);
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    QIcon icon(Symbols::pixmap(symbol, 12, Theme::accent(), dpr));
    icon.addPixmap(Symbols::pixmap(symbol, 12, Theme::tertiary(), dpr), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(12, 12));
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; background: "
                                         "transparent; } QToolButton:pressed { background: %2; }")
                              .arg(Theme::edge().name(), Theme::raised().name()));
    return button;
}

// A box outlined in steel, filled with cyan while ticked.
void checkStyle(QCheckBox* box) {
    box->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 8px; color: %1; } QCheckBox::indicator { "
                       "width: 14px; height: 14px; border: 1px solid %2; "
                       "background: %3; } QCheckBox::indicator:checked { "
                       "background: %4; border-color: %4; }")
            .arg(Theme::text().name(), Theme::edge().name(), Theme::canvas().name(),
                 Theme::accent().name()));
}

void darkPalette(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Theme::canvas());
    palette.setColor(QPalette::Button, Theme::raised());
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::ButtonText, Theme::text());
    palette.setColor(QPalette::WindowText, Theme::text());
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Theme::canvas());
    palette.setColor(QPalette::PlaceholderText, Theme::tertiary());
    widget->setPalette(palette);
}

// "Remove" in the glass style with its text in red.
class RemoveButton final : public ChromeButton {
public:
    explicit RemoveButton(QWidget* parent = nullptr)
        : ChromeButton(QStringLiteral("Remove"), GlassButtonStyle::padding,
                       GlassButtonStyle::glowRadius, &look, parent) {}

private:
    // Decides by state just as the glass button does and replaces only the text colour, so the
    // text stays red when disabled or hovered. It is static, as the base constructor receives it
    // before this object exists.
    static Look look(bool enabled, bool hover) {
        Look result = GlassButtonStyle::lookFor(enabled, hover);
        result.text = Theme::down();
        return result;
    }
};

}  // namespace

// The base class is built first, so its title and subtitle read `form` before std::move empties it
// into m_form. refresh() follows build() because it touches nearly every widget that build()
// makes.
HoldingSheet::HoldingSheet(AppModel& model, HoldingForm form, UndoManager* undoManager,
                           QWidget* parent)
    : NightSheet(
          form.isEditing() ? QStringLiteral("Edit holding") : QStringLiteral("Add to collection"),
          QStringLiteral("収集"), sheet::cardSubtitle(form.card()), sheetWidth, parent),
      m_model(model),
      m_form(std::move(form)),
      m_undo(undoManager) {
    build();
    refresh();
}

HoldingSheet::~HoldingSheet() {
    // Asks a running fetch to stop. An answer that still arrives finds its QPointer null and does
    // nothing.
    m_fetchStop.request_stop();
}

CalendarDay HoldingSheet::localDay(std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    // Takes the day from the local time zone, not from UTC: 23:30 UTC on 9 March is already 10
    // March two hours further east.
    return fromQDate(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime).date());
}

QDate HoldingSheet::toQDate(CalendarDay day) {
    return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                 static_cast<int>(static_cast<unsigned>(day.day())));
}

CalendarDay HoldingSheet::fromQDate(QDate date) {
    // Expects a valid date, as the parts of an invalid QDate are 0, which is no calendar day.
    return CalendarDay{std::chrono::year{date.year()},
                       std::chrono::month{static_cast<unsigned>(date.month())},
                       std::chrono::day{static_cast<unsigned>(date.day())}};
}

CalendarDay HoldingSheet::today() const {
    // Uses the model's clock, the same source as the day the form was seeded with.
    return localDay(m_model.clock()->wallNow());
}

// Runs once, from the constructor. Each connection uses `this` as its context, so Qt drops it with
// the sheet. Lists that depend on the form, such as the currencies, must be complete in m_form by
// now.
void HoldingSheet::build() {
    QVBoxLayout* body = this->body();
    QWidget* host = body->parentWidget();

    // Printing.
    m_printingSection = new QWidget(host);
    m_printingSection->setObjectName(QStringLiteral("printingSection"));
    auto* printingColumn = new QVBoxLayout(m_printingSection);
    printingColumn->setContentsMargins(0, 0, 0, 0);
    printingColumn->setSpacing(7);
    addByContent(printingColumn, new FieldLabel(QStringLiteral("Printing")));
    body->addWidget(m_printingSection);
    buildPrintings();

    // Copies and kind.
    QHBoxLayout* row = sheet::sectionRow(body);
    QVBoxLayout* copies = sheet::section(row, QStringLiteral("Copies"));
    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(0);
    m_fewer = stepper(QStringLiteral("minus"), QStringLiteral("One fewer"), host);
    m_more = stepper(QStringLiteral("plus"), QStringLiteral("One more"), host);
    m_qty = new NightField(true, 70, host);
    m_qty->setObjectName(QStringLiteral("copies"));
    m_qty->edit()->setObjectName(QStringLiteral("copiesEdit"));
    m_qty->edit()->setPlaceholderText(QStringLiteral("1"));
    m_qty->edit()->setAlignment(Qt::AlignCenter);
    m_qty->edit()->setAccessibleName(QStringLiteral("Copies"));
    stepRow->addWidget(m_fewer);
    addByContent(stepRow, m_qty);
    stepRow->addWidget(m_more);
    stepRow->addStretch(1);
    copies->addLayout(stepRow);
    QLabel* qtyText = nullptr;
    m_qtyMessage = sheet::message(host, &qtyText);
    m_qtyMessage->setObjectName(QStringLiteral("copiesMessage"));
    qtyText->setText(QStringLiteral("A whole number from 1"));
    copies->addWidget(m_qtyMessage);

    QVBoxLayout* kind = sheet::section(row, QStringLiteral("Kind"));
    auto* kindRow = new QHBoxLayout;
    kindRow->setSpacing(6);
    // Switching kind keeps what was typed on the other side in m_form; savedItem() drops it at the
    // end.
    m_raw = new Chip(QStringLiteral("Raw"), false, [this] {
        m_form.graded = false;
        refresh();
    });
    m_graded = new Chip(QStringLiteral("Graded"), false, [this] {
        m_form.graded = true;
        refresh();
    });
    addByContent(kindRow, m_raw);
    addByContent(kindRow, m_graded);
    kindRow->addStretch(1);
    kind->addLayout(kindRow);
    kind->addStretch(1);
    row->addStretch(1);

    connect(m_fewer, &QToolButton::clicked, this, [this] {
        m_form.stepDown();
        refresh();
    });
    connect(m_more, &QToolButton::clicked, this, [this] {
        m_form.stepUp();
        refresh();
    });
    // textEdited fires only for typing, not for setText(), so refresh() can write to the field
    // without coming back here.
    connect(m_qty->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.qtyText = text.toStdString();
        refresh();
    });

    // Graded: company, grade, qualifier, certificate.
    m_gradedBox = new QWidget(host);
    m_gradedBox->setObjectName(QStringLiteral("gradedSection"));
    auto* gradedColumn = new QVBoxLayout(m_gradedBox);
    gradedColumn->setContentsMargins(0, 0, 0, 0);
    gradedColumn->setSpacing(16);
    QVBoxLayout* company = sheet::section(gradedColumn, QStringLiteral("Grading company"));
    QStringList graders;
    // The chips follow the order of the enum's case table, so a chip's index is also an index into
    // that table, both in the handler and in refresh().
    for (const auto& [value, raw] : EnumTraits<Grader>::cases) graders << qs(std::string(raw));
    m_graders = new ChipFlow(graders, [this](int i) {
        m_form.grader = EnumTraits<Grader>::cases[static_cast<std::size_t>(i)].first;
        refresh();
    });
    company->addWidget(m_graders);
    QHBoxLayout* gradeRow = sheet::sectionRow(gradedColumn);
    QVBoxLayout* gradeSection = sheet::section(gradeRow, QStringLiteral("Grade"));
    m_grade = new QComboBox(m_gradedBox);
    m_grade->setObjectName(QStringLiteral("grade"));
    m_grade->setAccessibleName(QStringLiteral("Grade"));
    m_grade->setFixedWidth(90);
    darkPalette(m_grade);
    for (double grade : HoldingForm::gradeChoices()) m_grade->addItem(gradeTitle(grade), grade);
    gradeSection->addWidget(m_grade);
    // activated comes only from the user, so setCurrentIndex() in refresh() doesn't lead back
    // here.
    connect(m_grade, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        m_form.grade = m_grade->itemData(index).toDouble();
        refresh();
    });
    QVBoxLayout* qualifierSection =
        sheet::section(gradeRow, QStringLiteral("Qualifier"), QStringLiteral("optional"));
    m_qualifier = new NightField(true, 90, m_gradedBox);
    m_qualifier->setObjectName(QStringLiteral("qualifier"));
    m_qualifier->edit()->setPlaceholderText(QStringLiteral("OC, MK…"));
    m_qualifier->edit()->setAccessibleName(QStringLiteral("Qualifier"));
    addByContent(qualifierSection, m_qualifier);
    QVBoxLayout* certSection =
        sheet::section(gradeRow, QStringLiteral("Certificate"), QStringLiteral("optional"));
    m_cert = new NightField(true, 0, m_gradedBox);
    m_cert->setObjectName(QStringLiteral("certificate"));
    m_cert->edit()->setPlaceholderText(QStringLiteral("Cert number"));
    m_cert->edit()->setAccessibleName(QStringLiteral("Certificate"));
    addByContent(certSection, m_cert);
    // Counts from zero: the third section, the certificate, takes the spare width. A section added
    // before it would shift the index.
    gradeRow->setStretch(2, 1);
    // No refresh() here: no other widget and no check in canSave() depends on the qualifier or the
    // certificate.
    connect(m_qualifier->edit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_form.qualifier = text.toStdString(); });
    connect(m_cert->edit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_form.cert = text.toStdString(); });
    body->addWidget(m_gradedBox);

    // Raw: condition.
    m_rawBox = new QWidget(host);
    m_rawBox->setObjectName(QStringLiteral("conditionSection"));
    auto* rawColumn = new QVBoxLayout(m_rawBox);
    rawColumn->setContentsMargins(0, 0, 0, 0);
    rawColumn->setSpacing(0);
    QVBoxLayout* condition = sheet::section(rawColumn, QStringLiteral("Condition"));
    m_conditions = sheet::conditionChips([this](Condition picked) {
        m_form.condition = picked;
        refresh();
    });
    condition->addWidget(m_conditions);
    m_conditionName = sheet::monoLabel(QString(), 12, Theme::tertiary(), m_rawBox);
    m_conditionName->setObjectName(QStringLiteral("conditionName"));
    condition->addWidget(m_conditionName);
    body->addWidget(m_rawBox);

    // Paid.
    QVBoxLayout* paid =
        sheet::section(body, QStringLiteral("Paid in total"), QString(), &m_paidHint);
    m_paidHint->setObjectName(QStringLiteral("paidHint"));
    auto* paidRow = new QHBoxLayout;
    paidRow->setSpacing(8);
    m_paid = new NightField(true, 140, host);
    m_paid->setObjectName(QStringLiteral("paid"));
    m_paid->edit()->setPlaceholderText(QStringLiteral("0.00"));
    m_paid->edit()->setAccessibleName(QStringLiteral("Paid in total"));
    addByContent(paidRow, m_paid);
    m_currency = new QComboBox(host);
    m_currency->setObjectName(QStringLiteral("currency"));
    m_currency->setAccessibleName(QStringLiteral("Currency"));
    m_currency->setFixedWidth(90);
    darkPalette(m_currency);
    // Filled once, since the form settles its currency list in its constructor. A holding's
    // unusual code is in that list, so refresh() finds a row for it.
    for (const std::string& code : m_form.currencyChoices()) m_currency->addItem(qs(code));
    paidRow->addWidget(m_currency);
    paidRow->addStretch(1);
    paid->addLayout(paidRow);
    QLabel* paidText = nullptr;
    // Unlike the message under the copies, this one doesn't wait for a first save: it follows
    // paidInvalid() while the user types, and a blank field keeps it hidden.
    m_paidMessage = sheet::message(host, &paidText);
    m_paidMessage->setObjectName(QStringLiteral("paidMessage"));
    paidText->setText(QStringLiteral("Type an amount, like 12.50"));
    paid->addWidget(m_paidMessage);
    connect(m_paid->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.paid = text.toStdString();
        refresh();
    });
    connect(m_currency, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        m_form.currency = m_currency->itemText(index).toStdString();
        refresh();
    });

    // Got it on, binder.
    QHBoxLayout* dateRow = sheet::sectionRow(body);
    QVBoxLayout* got =
        sheet::section(dateRow, QStringLiteral("Got it on"), QStringLiteral("optional"));
    auto* gotRow = new QHBoxLayout;
    gotRow->setSpacing(8);
    m_hasDate = new QCheckBox(host);
    m_hasDate->setObjectName(QStringLiteral("hasDate"));
    m_hasDate->setAccessibleName(QStringLiteral("I know when I got it"));
    checkStyle(m_hasDate);
    m_date = new QDateEdit(host);
    m_date->setObjectName(QStringLiteral("acquired"));
    m_date->setAccessibleName(QStringLiteral("Acquired"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    darkPalette(m_date);
    gotRow->addWidget(m_hasDate);
    gotRow->addWidget(m_date);
    gotRow->addStretch(1);
    got->addLayout(gotRow);
    // toggled also fires for changes made in code, which is why refresh() blocks signals around
    // setChecked().
    connect(m_hasDate, &QCheckBox::toggled, this, [this](bool on) {
        m_form.hasDate = on;
        refresh();
    });
    connect(m_date, &QDateEdit::userDateChanged, this, [this](QDate date) {
        // The form is left alone on an invalid date, which fromQDate() can't turn into a day.
        if (date.isValid()) m_form.acquired = fromQDate(date);
    });

    QVBoxLayout* binder =
        sheet::section(dateRow, QStringLiteral("Binder"), QStringLiteral("optional"));
    m_binder = new QComboBox(host);
    m_binder->setObjectName(QStringLiteral("binder"));
    m_binder->setAccessibleName(QStringLiteral("Binder"));
    m_binder->setFixedWidth(180);
    darkPalette(m_binder);
    binder->addWidget(m_binder);
    // Leaves room for the glow margin on both sides, so that field and margins together take the
    // 180 of the box above.
    m_newBinder = new NightField(false, 180 - 2 * NeonGlow::margin(NightField::glowRadius), host);
    m_newBinder->setObjectName(QStringLiteral("newBinder"));
    m_newBinder->edit()->setPlaceholderText(QStringLiteral("Binder name"));
    m_newBinder->edit()->setAccessibleName(QStringLiteral("Binder name"));
    addByContent(binder, m_newBinder);
    dateRow->addStretch(1);
    fillBinders();
    connect(m_binder, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        m_form.binder = m_binder->itemData(index).toString().toStdString();
        refresh();
        // Comes after refresh(), which makes the name field visible, so that the user can type the
        // name at once.
        if (m_form.wantsNewBinder()) m_newBinder->edit()->setFocus();
    });
    connect(m_newBinder->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.newBinder = text.toStdString();
        refresh();
    });
    // Refilling replaces the rows and loses the selected one; refresh() then finds it again by the
    // id in the form.
    connect(&m_model, &AppModel::portfoliosChanged, this, [this] {
        fillBinders();
        refresh();
    });

    // For trade.
    m_forTrade = new QCheckBox(QStringLiteral("For trade"), host);
    m_forTrade->setObjectName(QStringLiteral("forTrade"));
    m_forTrade->setFont(Theme::display(13, FontWeight::semibold));
    checkStyle(m_forTrade);
    body->addWidget(m_forTrade);
    connect(m_forTrade, &QCheckBox::toggled, this, [this](bool on) { m_form.forTrade = on; });

    // Notes.
    QVBoxLayout* notes = sheet::section(body, QStringLiteral("Notes"), QStringLiteral("optional"));
    m_notes = new QPlainTextEdit(host);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    m_notes->setPlaceholderText(QStringLiteral("Binder page, where you bought it…"));
    m_notes->setTabChangesFocus(true);
    m_notes->setFont(Theme::display(13, FontWeight::regular));
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; }").arg(Theme::edge().name()));
    darkPalette(m_notes);
    // Set before the connection below, so seeding doesn't call the handler. refresh() never writes
    // the notes, which leaves this widget's cursor and undo history alone.
    m_notes->setPlainText(qs(m_form.notes));
    notes->addWidget(m_notes);
    // Keeps the box between two and five lines high; longer notes scroll. With a line spacing of
    // 16 and a document margin of 4, three lines need 3 * 16 + 2 * 4 + 4 = 60 pixels.
    auto fitNotes = [this] {
        const int lines = std::clamp(m_notes->document()->lineCount(), 2, 5);
        const int line = QFontMetrics(m_notes->font()).lineSpacing();
        m_notes->setFixedHeight(lines * line +
                                2 * static_cast<int>(m_notes->document()->documentMargin()) + 4);
    };
    fitNotes();
    // Captures a copy of fitNotes, as the local one is gone when build() returns.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this, fitNotes] {
        m_form.notes = m_notes->toPlainText().toStdString();
        fitNotes();
    });
    body->addStretch(1);

    // Footer.
    QHBoxLayout* footer = this->footer();
    if (m_form.isEditing()) {
        m_remove = new RemoveButton;
        m_remove->setObjectName(QStringLiteral("remove"));
        addByContent(footer, m_remove);
        connect(m_remove, &QPushButton::clicked, this, &HoldingSheet::remove);
    }
    footer->addStretch(1);
    m_cancel = new GlassButtonStyle(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    addByContent(footer, m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_confirm =
        new TagButtonStyle(m_form.isEditing() ? QStringLiteral("Save") : QStringLiteral("Add"));
    m_confirm->setObjectName(QStringLiteral("confirm"));
    addByContent(footer, m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, &HoldingSheet::save);
    settleButtons(m_confirm);
}

// Replaces the chips with a set that fits m_form.printings, at build time and again after a fetch.
// It deletes the old chips, so it must not run from one of their own click handlers.
void HoldingSheet::buildPrintings() {
    delete m_printingChips;
    m_printingChips = nullptr;
    if (m_form.printings.size() >= 2) {
        QStringList labels;
        for (const PrintingChoice& choice : m_form.printings) labels << qs(choice.label);
        m_printingChips = new ChipFlow(labels, [this](int i) {
            // The index refers to the list as it is at the click, so any change to
            // m_form.printings calls for buildPrintings() before the next click.
            m_form.printingId = m_form.printings[static_cast<std::size_t>(i)].id;
            refresh();
        });
        m_printingChips->setObjectName(QStringLiteral("printings"));
        m_printingSection->layout()->addWidget(m_printingChips);
    }
    m_printingSection->setVisible(m_printingChips != nullptr);
}

void HoldingSheet::fillBinders() {
    // Swapping the model changes the current row, which would send out signals halfway through the
    // refill.
    const QSignalBlocker block(m_binder);
    // One insertion for the whole list: a collection may hold a thousand binders.
    auto* rows = new QStandardItemModel(m_binder);
    QList<QStandardItem*> items;
    items.reserve(static_cast<qsizetype>(m_model.portfolios().size()) + 1);
    auto row = [](const QString& text, const QString& value) {
        auto* item = new QStandardItem(text);
        // Qt::UserRole is where itemData() and findData() look by default, so the id can be read
        // back without naming a role.
        item->setData(value, Qt::UserRole);
        return item;
    };
    // Its empty value equals an empty m_form.binder, so a holding without a binder selects this
    // row.
    items.append(row(QStringLiteral("No binder"), QString()));
    for (const Portfolio& binder : m_model.portfolios()) {
        items.append(row(qs(binder.name), qs(binder.id)));
    }
    rows->invisibleRootItem()->appendRows(items);
    m_binder->setModel(rows);  // deletes the model it replaces, which it owns
    // With two binders the rows are: 0 for none, 1 and 2 for the binders, 3 for the line and 4 for
    // the new binder.
    m_binder->insertSeparator(m_binder->count());
    m_binder->addItem(QStringLiteral("New binder…"), qs(std::string(HoldingForm::newBinderValue)));
}

// Copies the form to the widgets and may run at any time after build(). Signals are blocked around
// the boxes so that showing a value isn't taken for an edit.
void HoldingSheet::refresh() {
    if (m_printingChips) {
        m_printingChips->select([this](int i) {
            return m_form.printings[static_cast<std::size_t>(i)].id == m_form.printingId;
        });
    }

    setText(m_qty->edit(), m_form.qtyText);
    // Only the minus button is switched off at its limit; stepUp() caps the number at 100000 by
    // itself.
    m_fewer->setEnabled(m_form.canStepDown());
    m_qtyMessage->setVisible(m_form.showsQuantityMessage());
    m_raw->setSelected(!m_form.graded);
    m_graded->setSelected(m_form.graded);

    m_gradedBox->setVisible(m_form.graded);
    m_rawBox->setVisible(!m_form.graded);
    m_graders->select([this](int i) {
        return EnumTraits<Grader>::cases[static_cast<std::size_t>(i)].first == m_form.grader;
    });
    {
        const QSignalBlocker block(m_grade);
        // A stored grade outside the list gives -1, which leaves the box blank while m_form.grade
        // stays as it was.
        m_grade->setCurrentIndex(m_grade->findData(m_form.grade));
    }
    setText(m_qualifier->edit(), m_form.qualifier);
    setText(m_cert->edit(), m_form.cert);
    m_conditions->select([this](int i) {
        return EnumTraits<Condition>::cases[static_cast<std::size_t>(i)].first == m_form.condition;
    });
    m_conditionName->setText(qs(std::string(label(m_form.condition))));

    m_paidHint->setText(qs(m_form.paidHint()));
    setText(m_paid->edit(), m_form.paid);
    {
        const QSignalBlocker block(m_currency);
        // findText() minds upper and lower case by default, so a kept "eur" selects its own row
        // and not "EUR".
        m_currency->setCurrentIndex(m_currency->findText(qs(m_form.currency)));
    }
    m_paidMessage->setVisible(m_form.paidInvalid());

    {
        const QSignalBlocker blockBox(m_hasDate);
        const QSignalBlocker blockDate(m_date);
        m_hasDate->setChecked(m_form.hasDate);
        // Read anew each time, so a sheet left open past midnight accepts the new day. It goes
        // before setDate(), which keeps to the range in force.
        m_date->setMaximumDate(toQDate(today()));
        m_date->setDate(toQDate(m_form.acquired));
        m_date->setEnabled(m_form.hasDate);
    }

    {
        const QSignalBlocker block(m_binder);
        m_binder->setCurrentIndex(m_binder->findData(qs(m_form.binder)));
    }
    m_newBinder->setVisible(m_form.wantsNewBinder());
    setText(m_newBinder->edit(), m_form.newBinder);

    {
        const QSignalBlocker block(m_forTrade);
        m_forTrade->setChecked(m_form.forTrade);
    }
    // Stays on until the first try, so that pressing it can bring up the copies message; after
    // that it follows canSave().
    m_confirm->setEnabled(m_form.confirmEnabled());
}

void HoldingSheet::showEvent(QShowEvent* event) {
    NightSheet::showEvent(event);
    // A window may be shown more than once, but the first focus and the fetch belong to the first
    // showing only.
    if (!m_fetched) {
        m_fetched = true;
        m_qty->edit()->setFocus();
        loadPrintings();
    }
}

void HoldingSheet::loadPrintings() {
    if (!m_form.wantsPrintings()) return;
    TaskRunner* runner = m_model.runner();
    QPointer<HoldingSheet> self(this);
    // The task captures the api, the id and the market and not `this`, so it doesn't depend on the
    // sheet's lifetime.
    auto fetched =
        runner->run([api = m_model.api(), id = m_form.card().id, market = m_model.market()](
                        std::stop_token stop) { return api->fetchCards({id}, market, stop); },
                    m_fetchStop);
    runner->later(fetched, [self](Result<std::vector<CardWithPrintings>> result) {
        if (!self || !result.ok()) return;
        self->m_form.applyFetched(result.value());
        // The chips must match the new list before refresh() marks the selected one, because it
        // looks printings up by chip index.
        self->buildPrintings();
        self->refresh();
    });
}

void HoldingSheet::save() {
    // Set first, so the refresh below shows what was held back: the message for the copies
    // appears, and the confirm button goes off until the form is valid.
    m_form.tried = true;
    if (!m_form.canSave()) {
        refresh();
        return;
    }
    std::optional<std::string> newBinderId;
    // The binder is made only after canSave() has passed, so a refused save leaves no stray
    // binder, and before savedItem(), which needs its id.
    if (m_form.wantsNewBinder()) newBinderId = m_model.addBinder(m_form.newBinder).id;
    const CollectionItem item =
        m_form.savedItem(newBinderId, Uuid::random(), toDate(m_model.clock()->wallNow()));
    if (m_form.isEditing()) {
        m_model.update(item, m_undo);
    } else {
        m_model.add(item, m_form.card(), m_undo, true);
    }
    accept();
}

void HoldingSheet::remove() {
    if (!m_form.holding()) return;
    // Passes the holding as it was stored, so edits typed into the sheet are dropped.
    m_model.remove(*m_form.holding(), m_undo, true);
    accept();
}

}  // namespace marrowby
