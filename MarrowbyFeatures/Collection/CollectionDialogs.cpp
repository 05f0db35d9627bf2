/*
 * Builds two sheets: one names a new binder or renames an existing one, the other previews a
 * parsed CSV file and runs its import. Both lay their fields out in the NightSheet body and their
 * buttons in its footer. The binder sheet writes to the model at once and closes. The import sheet
 * shares the parsed preview with an asynchronous job, follows the model's progress signal while
 * the job runs, and hears of the end in a callback. That callback can run after the sheet is gone,
 * so it reports through the model and touches the sheet only behind a guard.
 */
#include "MarrowbyFeatures/Collection/CollectionDialogs.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Editing/NightField.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Components/WrappingLabel.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace marrowby {

namespace {

// Binder names and skip reasons come from the file: plain text, where one word may be wider
// than the sheet.
QLabel* mono(const QString& text, qreal size, FontWeight weight, const QColor& colour,
             QWidget* parent) {
    return textLabel(new WrappingLabel(parent), text, Theme::mono(size, weight), colour);
}

}  // namespace

QString BinderSheetMode::id() const {
    // The prefix keeps the two kinds of id apart whatever the binder is called: one whose own id
    // is "new" gives "r:new", not "new".
    if (const Portfolio* renamed = binder())
        return QStringLiteral("r:") + QString::fromStdString(renamed->id);
    return QStringLiteral("new");
}

// The base class is initialised first, so the title is chosen from `mode` before it is moved into
// m_mode. The constructor's body has to read m_mode instead, and the `renamed` pointer there
// points into that member.
BinderSheet::BinderSheet(AppModel& model, Mode mode, QWidget* parent)
    : NightSheet(mode.binder() ? QStringLiteral("Rename binder") : QStringLiteral("New binder"),
                 QStringLiteral("収集"),
                 QStringLiteral("Binders group your cards; the value graph and the table follow "
                                "the binder you pick."),
                 440, parent, Subtitle::below),
      m_model(model),
      m_mode(std::move(mode)) {
    const Portfolio* renamed = m_mode.binder();
    auto* column = new QVBoxLayout;
    column->setSpacing(7);
    column->addWidget(new FieldLabel(QStringLiteral("Name"), this));
    auto* field = new NightField(false, 0, this);
    m_name = field->edit();
    m_name->setPlaceholderText(QStringLiteral("Trade binder, Graded slabs…"));
    if (renamed) m_name->setText(QString::fromStdString(renamed->name));
    column->addWidget(field);
    body()->addLayout(column);

    footer()->addStretch(1);
    m_cancel = new GlassButtonStyle(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer()->addWidget(m_cancel);
    m_confirm =
        new TagButtonStyle(renamed ? QStringLiteral("Rename") : QStringLiteral("Create"), this);
    connect(m_confirm, &QPushButton::clicked, this, &BinderSheet::save);
    footer()->addWidget(m_confirm);
    settleButtons(m_confirm);
    // The same test that save() applies drives the button. The field is filled before textChanged
    // is connected, so the direct call below sets the button's first state: off for a new binder,
    // on for a rename whose old name is not blank.
    auto refresh = [this] { m_confirm->setEnabled(acceptsName(m_name->text())); };
    connect(m_name, &QLineEdit::textChanged, this, refresh);
    refresh();
    // What is typed as the sheet opens is the name.
    m_name->setFocus();
}

// Trims only to decide: " Trade " passes and "   " does not, but the text itself is left as typed.
bool BinderSheet::acceptsName(const QString& name) {
    const std::string text = name.toStdString();
    return !Unicode::trimWhitespace(text).empty();
}

// Tests the name again because this is public and can be called without the button. The text goes
// to the model untrimmed.
void BinderSheet::save() {
    if (!acceptsName(m_name->text())) return;
    const std::string name = m_name->text().toStdString();
    if (const Portfolio* renamed = m_mode.binder()) {
        m_model.renameBinder(*renamed, name);
    } else {
        const Portfolio created = m_model.addBinder(name);
        // Selecting by the id the model just returned moves the page to the new binder; a rename
        // leaves the filter alone.
        m_model.setBinderFilter(created.id);
    }
    accept();
}

// The count passes through a double, which is exact for whole numbers up to 2^53, and is printed
// without decimals.
QString groupedCount(std::size_t count, std::string_view locale) {
    return QString::fromStdString(MoneyFormat::number(static_cast<double>(count), 0, locale));
}

// Turns the parsed result into display strings. With no binder names binderLine stays empty, and
// the sheet then leaves that line out. Otherwise at most listedBinders names are spelled out and
// the rest counted: if the limit were 2, the names A, B and C would give "Binders: A, B and 1
// more".
ImportFigures ImportFigures::of(const CollectionCSV::ImportResult& result,
                                std::string_view locale) {
    ImportFigures figures;
    figures.ready = groupedCount(result.holdings.size(), locale);
    figures.skipped = groupedCount(result.skipped.size(), locale);
    figures.binders = groupedCount(result.binderNames.size(), locale);
    if (!result.binderNames.empty()) {
        const std::size_t shown = std::min(listedBinders, result.binderNames.size());
        QStringList names;
        for (std::size_t i = 0; i < shown; ++i)
            names << QString::fromStdString(result.binderNames[i]);
        figures.binderLine = QStringLiteral("Binders: ") + names.join(QStringLiteral(", "));
        if (result.binderNames.size() > shown)
            figures.binderLine += QStringLiteral(" and ") +
                                  groupedCount(result.binderNames.size() - shown, locale) +
                                  QStringLiteral(" more");
    }
    return figures;
}

// The copy goes into shared ownership, so the caller's preview may be destroyed while the sheet is
// open or its import is running.
ImportPreviewSheet::ImportPreviewSheet(AppModel& model, const CSVPreview& preview, QWidget* parent)
    : ImportPreviewSheet(model, std::make_shared<const CSVPreview>(preview), parent) {}

// `preview` must not be null. The base class reads its file name before the pointer is moved into
// m_preview, so the constructor's body uses only the member.
ImportPreviewSheet::ImportPreviewSheet(AppModel& model, std::shared_ptr<const CSVPreview> preview,
                                       QWidget* parent)
    : NightSheet(QStringLiteral("Import CSV"), QStringLiteral("収集"), preview->fileName, 500,
                 parent),
      m_model(model),
      m_preview(std::move(preview)) {
    const CollectionCSV::ImportResult& result = m_preview->result;
    const std::string& locale = m_model.locale().name;
    // Uses figures that were worked out beforehand when the preview carries them; otherwise they
    // are formatted here.
    const ImportFigures figures =
        m_preview->figures ? *m_preview->figures : ImportFigures::of(result, locale);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(24);
    auto stat = [&](const QString& label, const QString& value) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(mono(label.toUpper(), 12, FontWeight::regular, Theme::secondary(), this));
        auto* count = new NeonLabel(value, Theme::mono(18, FontWeight::semibold), Theme::accent(),
                                    Theme::accent(), 5, this);
        count->setObjectName(label);
        addByContent(column, count);
        stats->addLayout(column);
    };
    stat(QStringLiteral("ready"), figures.ready);
    stat(QStringLiteral("skipped"), figures.skipped);
    stat(QStringLiteral("binders"), figures.binders);
    stats->addStretch(1);
    body()->addLayout(stats);
    if (!figures.binderLine.isEmpty()) {
        body()->addWidget(
            mono(figures.binderLine, 12, FontWeight::regular, Theme::secondary(), this));
    }
    if (!result.skipped.empty()) {
        auto* lines = new QVBoxLayout;
        lines->setSpacing(4);
        lines->addWidget(new FieldLabel(QStringLiteral("Skipped lines"), this));
        // Lists the first listedSkips reasons and sums up the others: with 11 skipped lines, 8 are
        // shown, followed by "and 3 more".
        for (std::size_t i = 0; i < result.skipped.size() && i < listedSkips; ++i)
            lines->addWidget(
                mono(QStringLiteral("line ") + QString::number(result.skipped[i].line) +
                         QStringLiteral(": ") + QString::fromStdString(result.skipped[i].why),
                     12, FontWeight::regular, Theme::warn(), this));
        if (result.skipped.size() > listedSkips)
            lines->addWidget(mono(QStringLiteral("and ") +
                                      groupedCount(result.skipped.size() - listedSkips, locale) +
                                      QStringLiteral(" more"),
                                  12, FontWeight::regular, Theme::tertiary(), this));
        body()->addLayout(lines);
    }
    body()->addWidget(mono(QStringLiteral("Imported cards are added as new holdings next to what "
                                          "you already have. Cards Tesmira doesn't know are "
                                          "skipped."),
                           12, FontWeight::regular, Theme::tertiary(), this));
    // Shown once the import runs.
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setAccessibleName(QStringLiteral("Import progress"));
    m_progress->hide();
    body()->addWidget(m_progress);
    m_progressText = mono(QString(), 12, FontWeight::regular, Theme::secondary(), this);
    m_progressText->hide();
    body()->addWidget(m_progressText);
    // Connected from the start, although showProgress() ignores the signal until commit() has set
    // m_busy.
    connect(&m_model, &AppModel::importProgress, this, &ImportPreviewSheet::showProgress);

    footer()->addStretch(1);
    m_cancel = new GlassButtonStyle(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer()->addWidget(m_cancel);
    m_import = new TagButtonStyle(QStringLiteral("Import ") + figures.ready, this);
    // With nothing to import the button stays off; commit() checks the same condition for callers
    // that bypass it.
    m_import->setEnabled(!result.holdings.empty());
    connect(m_import, &QPushButton::clicked, this, &ImportPreviewSheet::commit);
    footer()->addWidget(m_import);
    settleButtons(m_import);
}

// isVisibleTo asks whether a label would show if the sheet did, so this works before the sheet is
// on screen and leaves out the progress text until commit() reveals it.
QString ImportPreviewSheet::bodyText() const {
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty()) texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

// A negative `stored` is written as 0, and only exactly 1 takes the singular: 1 stored and 0
// skipped gives "Imported 1 holding". The skipped part appears only for a count above zero.
QString ImportPreviewSheet::toastText(int stored, int skipped, std::string_view locale) {
    QString text = QStringLiteral("Imported ") +
                   groupedCount(std::size_t(std::max(stored, 0)), locale) +
                   (stored == 1 ? QStringLiteral(" holding") : QStringLiteral(" holdings"));
    if (skipped > 0)
        text += QStringLiteral(" · ") + groupedCount(std::size_t(skipped), locale) +
                QStringLiteral(" skipped");
    return text;
}

void ImportPreviewSheet::showProgress(qint64 done, qint64 total) {
    if (!m_busy) return;
    // QProgressBar counts in int, so both figures are capped at its maximum; the text below uses
    // the full counts.
    m_progress->setRange(0, int(std::min<qint64>(total, std::numeric_limits<int>::max())));
    m_progress->setValue(int(std::min<qint64>(done, std::numeric_limits<int>::max())));
    const std::string& locale = m_model.locale().name;
    m_progressText->setText(groupedCount(std::size_t(done), locale) + QStringLiteral(" of ") +
                            groupedCount(std::size_t(total), locale));
}

// Starts the import once; a second call while it runs returns at once. The job receives a
// shared_ptr that points at the result but owns the whole preview, so the data outlives the sheet
// if the sheet closes first.
void ImportPreviewSheet::commit() {
    if (m_busy || m_preview->result.holdings.empty()) return;
    // Has to be set before the showProgress() call below, which does nothing while the sheet is
    // not busy.
    m_busy = true;
    m_import->setText(QStringLiteral("Importing…"));
    m_import->setEnabled(false);
    m_progress->show();
    m_progressText->show();
    showProgress(0, qint64(m_preview->result.holdings.size()));
    // Becomes null when the sheet is destroyed, which is how the callback learns whether there is
    // still a sheet to close.
    QPointer<ImportPreviewSheet> guard(this);
    AppModel* model = &m_model;
    // The result shared with the sheet's preview: a big one is not copied on the GUI thread.
    std::shared_ptr<const CollectionCSV::ImportResult> result(m_preview, &m_preview->result);
    // The toast goes through the model; a stopped import has nothing to report, a failed one
    // says why, as any other write that failed.
    model->runner()->later(model->importCSV(std::move(result), m_stop), model,
                           [guard, model](const QFuture<Result<AppModel::ImportCounts>>& done) {
                               // The flag is cleared before closing, so a later reject() does not
                               // ask a finished import to stop.
                               if (guard) {
                                   guard->m_busy = false;
                                   guard->accept();
                               }
                               // A cancelled future may hold no result, and result() must not be
                               // read from one without it.
                               if (done.isCanceled() || done.resultCount() == 0) return;
                               const Result<AppModel::ImportCounts> outcome = done.result();
                               if (!outcome.ok())
                                   return model->warnWriteFailed(outcome.failure().error());
                               const auto [stored, skipped] = outcome.value();
                               model->toasts()->show(
                                   toastText(stored, skipped, model->locale().name), stored == 0);
                           });
}

// The stop reaches the job through the stop_source given to importCSV, since copies of one share
// their state. The sheet closes without waiting for the job to wind down.
void ImportPreviewSheet::reject() {
    // Cancel while importing rolls the import back.
    if (m_busy) m_stop.request_stop();
    NightSheet::reject();
}

// open() shows the sheet modal to its window and returns at once, so the caller gets a pointer to
// a sheet that is still in use.
QDialog* openBinderSheetFor(QWidget* parent, AppModel& model, BinderSheet::Mode mode) {
    auto* sheet = new BinderSheet(model, std::move(mode), parent);
    sheet->open();
    return sheet;
}

QDialog* openImportPreviewSheet(QWidget* parent, AppModel& model,
                                std::shared_ptr<const CSVPreview> preview) {
    auto* sheet = new ImportPreviewSheet(model, std::move(preview), parent);
    // Application-modal, unlike the other sheets: while it shows (and its import runs) no window
    // can ask for a change that would have to wait for the import, or ask for it twice because
    // nothing answered yet.
    sheet->setWindowModality(Qt::ApplicationModal);
    // show() rather than open(), which would make the sheet window-modal again. The modality is
    // set first because Qt does not apply a change of it to a window already showing.
    sheet->show();
    return sheet;
}

}  // namespace marrowby
