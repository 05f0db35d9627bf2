#include "MarrowbyFeatures/Collection/CollectionDialogs.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Editing/NightField.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace marrowby {

struct ImportPayload {
    CollectionCSV::ImportResult result;
};

namespace {

QLabel* mono(const QString& text, qreal size, FontWeight weight, const QColor& colour,
             QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::mono(size, weight));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

QString BinderSheetMode::id() const {
    if (const Portfolio* renamed = binder())
        return QStringLiteral("r:") + QString::fromStdString(renamed->id);
    return QStringLiteral("new");
}

BinderSheet::BinderSheet(AppModel& model, Mode mode, QWidget* parent)
    : NightSheet(mode.binder() ? QStringLiteral("Rename binder") : QStringLiteral("New binder"),
                 QStringLiteral("収集"),
                 QStringLiteral("Binders group your cards; the value graph and the table follow "
                                "the binder you pick."),
                 440, parent),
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
    auto refresh = [this] { m_confirm->setEnabled(acceptsName(m_name->text())); };
    connect(m_name, &QLineEdit::textChanged, this, refresh);
    refresh();
}

bool BinderSheet::acceptsName(const QString& name) {
    const std::string text = name.toStdString();
    return !Unicode::trimWhitespace(text).empty();
}

void BinderSheet::save() {
    if (!acceptsName(m_name->text())) return;
    const std::string name = m_name->text().toStdString();
    if (const Portfolio* renamed = m_mode.binder()) {
        m_model.renameBinder(*renamed, name);
    } else {
        const Portfolio created = m_model.addBinder(name);
        m_model.setBinderFilter(created.id);
    }
    accept();
}

ImportPreviewSheet::ImportPreviewSheet(AppModel& model, const CSVPreview& preview, QWidget* parent)
    : NightSheet(QStringLiteral("Import CSV"), QStringLiteral("収集"), preview.fileName, 500,
                 parent),
      m_model(model),
      m_payload(std::make_shared<ImportPayload>(ImportPayload{preview.result})) {
    const CollectionCSV::ImportResult& result = m_payload->result;
    auto* stats = new QHBoxLayout;
    stats->setSpacing(24);
    auto stat = [&](const QString& label, std::size_t value) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(mono(label.toUpper(), 12, FontWeight::regular, Theme::secondary(), this));
        auto* count = new NeonLabel(QString::number(value), Theme::mono(18, FontWeight::semibold),
                                    Theme::accent(), Theme::accent(), 5, this);
        count->setObjectName(label);
        addByContent(column, count);
        stats->addLayout(column);
    };
    stat(QStringLiteral("ready"), result.holdings.size());
    stat(QStringLiteral("skipped"), result.skipped.size());
    stat(QStringLiteral("binders"), result.binderNames.size());
    stats->addStretch(1);
    body()->addLayout(stats);
    if (!result.binderNames.empty()) {
        QStringList names;
        for (const std::string& name : result.binderNames) names << QString::fromStdString(name);
        body()->addWidget(mono(QStringLiteral("Binders: ") + names.join(QStringLiteral(", ")), 12,
                               FontWeight::regular, Theme::secondary(), this));
    }
    if (!result.skipped.empty()) {
        auto* lines = new QVBoxLayout;
        lines->setSpacing(4);
        lines->addWidget(new FieldLabel(QStringLiteral("Skipped lines"), this));
        for (std::size_t i = 0; i < result.skipped.size() && i < listedSkips; ++i)
            lines->addWidget(
                mono(QStringLiteral("line ") + QString::number(result.skipped[i].line) +
                         QStringLiteral(": ") + QString::fromStdString(result.skipped[i].why),
                     12, FontWeight::regular, Theme::warn(), this));
        if (result.skipped.size() > listedSkips)
            lines->addWidget(mono(QStringLiteral("and ") +
                                      QString::number(result.skipped.size() - listedSkips) +
                                      QStringLiteral(" more"),
                                  12, FontWeight::regular, Theme::tertiary(), this));
        body()->addLayout(lines);
    }
    body()->addWidget(mono(QStringLiteral("Imported cards are added as new holdings next to what "
                                          "you already have. Cards Tesmira doesn't know are "
                                          "skipped."),
                           12, FontWeight::regular, Theme::tertiary(), this));

    footer()->addStretch(1);
    m_cancel = new GlassButtonStyle(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer()->addWidget(m_cancel);
    m_import = new TagButtonStyle(
        QStringLiteral("Import ") + QString::number(result.holdings.size()), this);
    m_import->setEnabled(!result.holdings.empty());
    connect(m_import, &QPushButton::clicked, this, &ImportPreviewSheet::commit);
    footer()->addWidget(m_import);
    settleButtons(m_import);
}

QString ImportPreviewSheet::bodyText() const {
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty()) texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

QString ImportPreviewSheet::toastText(int stored, int skipped) {
    QString text = QStringLiteral("Imported ") + QString::number(stored) +
                   (stored == 1 ? QStringLiteral(" holding") : QStringLiteral(" holdings"));
    if (skipped > 0)
        text += QStringLiteral(" · ") + QString::number(skipped) + QStringLiteral(" skipped");
    return text;
}

void ImportPreviewSheet::commit() {
    if (m_busy || m_payload->result.holdings.empty()) return;
    m_busy = true;
    m_import->setText(QStringLiteral("Importing…"));
    m_import->setEnabled(false);
    QPointer<ImportPreviewSheet> guard(this);
    AppModel* model = &m_model;
    // The toast goes through the model, so it shows even when the sheet closed meanwhile.
    model->runner()->later(
        m_model.importCSV(m_payload->result), model, [guard, model](std::pair<int, int> counts) {
            if (guard) {
                guard->m_busy = false;
                guard->accept();
            }
            model->toasts()->show(toastText(counts.first, counts.second), counts.first == 0);
        });
}

QDialog* openBinderSheetFor(QWidget* parent, AppModel& model, BinderSheet::Mode mode) {
    auto* sheet = new BinderSheet(model, std::move(mode), parent);
    sheet->open();
    return sheet;
}

QDialog* openImportPreviewSheet(QWidget* parent, AppModel& model, const CSVPreview& preview) {
    auto* sheet = new ImportPreviewSheet(model, preview, parent);
    sheet->open();
    return sheet;
}

}  // namespace marrowby
