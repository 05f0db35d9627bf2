/*
 * Shows one card's holdings as a header with the total, then a row per holding with its quantity,
 * details, price paid and an Edit button. The constructor sets up the lasting frame and fills it
 * once. After that, model signals reach schedule(), which asks m_pending for a later rebuild().
 * Each rebuild() discards the rows and makes them afresh from the model, so no row is ever updated
 * in place. Clicking Edit passes that row's holding to the callback given at construction.
 */
#include "MarrowbyFeatures/Editing/InYourCollectionPanel.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyUI/Cards/OwnedPlate.h"
#include "MarrowbyUI/Components/ElidedLabel.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace marrowby {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// One line cut at its end, claiming no width of its own.
QLabel* elided(const QString& text) {
    auto* label = new ElidedLabel(text, Qt::ElideRight);
    // Ignored drops the size hint, so a long text is cut instead of widening the panel.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel* mono(QLabel* label, qreal size, FontWeight weight, const QColor& colour) {
    label->setFont(Theme::mono(size, weight));
    // Edits a copy of the label's palette, which keeps its other colour roles.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

InYourCollectionPanel::InYourCollectionPanel(AppModel& model, std::int64_t cardId,
                                             std::function<void(const CollectionItem&)> edit,
                                             QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_cardId(cardId),
      m_edit(std::move(edit)),
      m_panel(new HUDPanel(Theme::accent(), Theme::surface(), this)),
      m_rows(new QVBoxLayout) {
    auto* outer = new QVBoxLayout(this);
    // The margins leave room for the panel's glow inside this widget; bleed() reports the same
    // amount to whoever lays the widget out.
    outer->setContentsMargins(m_panel->bleed());
    addByContent(outer, m_panel);
    m_panel->setPadding(14);
    auto* column = new QVBoxLayout(m_panel);
    column->setSpacing(10);
    column->addLayout(m_rows);
    m_rows->setSpacing(10);
    m_rows->setContentsMargins(0, 0, 0, 0);
    connect(&model, &AppModel::itemsChanged, this, &InYourCollectionPanel::schedule);
    // Rows show binder names, so they can go stale although no holding changed.
    connect(&model, &AppModel::portfoliosChanged, this, &InYourCollectionPanel::schedule);
    connect(&model, &AppModel::currencyChanged, this, &InYourCollectionPanel::schedule);
    rebuild();
}

QMargins InYourCollectionPanel::bleed() const {
    return m_panel->bleed();
}

QString InYourCollectionPanel::details(const AppModel& model, const CollectionItem& item) {
    QStringList parts;
    if (!item.printingLabel.empty()) parts << qs(item.printingLabel);
    // Added without a test, unlike the other parts. With printing "Foil", grade label "NM", binder
    // "Blue" and the trade flag set, the result is "Foil · NM · Blue · for trade".
    parts << qs(item.gradeLabel());
    if (const auto name = model.binderName(item.portfolioId)) parts << qs(*name);
    if (item.forTrade) parts << QStringLiteral("for trade");
    return parts.join(QStringLiteral(" · "));
}

QString InYourCollectionPanel::paidText(const AppModel& model, const CollectionItem& item) {
    // Tests for presence, not value: a cost of 0 with a currency still gives a text.
    if (!item.costMinor || !item.costCurrency) return {};
    return QStringLiteral("paid ") +
           qs(MoneyFormat::format(*item.costMinor, *item.costCurrency, false, model.locale().name));
}

void InYourCollectionPanel::schedule() {
    // Deferring matters because rebuild() deletes the Edit buttons at once, and a model change may
    // arrive while one is still handling its click.
    m_pending.request();
}

void InYourCollectionPanel::rebuild() {
    // Settled before the work, so a request made during the rebuild is not swallowed by it.
    m_pending.settle();
    // takeAt() hands over the item, and deleting an item leaves its widget alive, so both are
    // deleted, widget first. The loop reaches one nested layout deep, which matches the rows built
    // below; deeper nesting would leave widgets behind.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    const std::vector<CollectionItem> holdings = m_model.holdings(m_cardId);
    // Set before the early return, so the panel hides when the last holding goes and reappears
    // with the next.
    setVisible(!holdings.empty());
    if (holdings.empty()) return;

    std::int64_t total = 0;
    // Counts copies, not rows: holdings of 2 and 3 give 5.
    for (const CollectionItem& item : holdings) total += item.qty;
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    addByContent(header, new FieldLabel(QStringLiteral("In your collection")));
    auto* plate = new OwnedPlate(total);
    plate->setObjectName(QStringLiteral("ownedPlate"));
    addByContent(header, plate);
    header->addStretch(1);
    m_rows->addLayout(header);

    for (const CollectionItem& item : holdings) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* qty = mono(new QLabel(QStringLiteral("%1 ×").arg(QLocale().toString(item.qty))), 13,
                         FontWeight::semibold, Theme::text());
        qty->setObjectName(QStringLiteral("quantity"));
        row->addWidget(qty);
        auto* text =
            mono(elided(details(m_model, item)), 12, FontWeight::regular, Theme::secondary());
        text->setObjectName(QStringLiteral("details"));
        // The stretch gives this label the spare width, keeping the price and button at the right
        // edge.
        row->addWidget(text, 1);
        row->addSpacing(8);
        const QString paid = paidText(m_model, item);
        if (!paid.isEmpty()) {
            auto* paidLabel = mono(new QLabel(paid), 12, FontWeight::regular, Theme::tertiary());
            paidLabel->setObjectName(QStringLiteral("paid"));
            row->addWidget(paidLabel);
        }
        auto* edit = new GlassButtonStyle(QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("edit"));
        // Keeps Enter in a surrounding dialog from pressing this button.
        edit->setAutoDefault(false);
        // Copies the holding, since the vector is gone once rebuild() returns. An empty callback
        // makes the click do nothing.
        connect(edit, &QPushButton::clicked, this, [this, item] {
            if (m_edit) m_edit(item);
        });
        addByContent(row, edit);
        m_rows->addLayout(row);
    }
}

}  // namespace marrowby
