/*
 * Shows the pricing choices and the local data as a live view of the model. The user's input goes
 * to the model through setMarket, setCurrency and syncNow, and the model's change signals call the
 * refresh methods, which write its state back into the widgets. The market and currency refreshes
 * block their picker's signals, so a change in the model does not return as a user's choice. The
 * waiting count is the one value read in the background, through the runner.
 */
#include "MarrowbyFeatures/Settings/GeneralSettings.h"

#include "MarrowbyFeatures/Settings/SettingsPage.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Settings/SettingsLabels.h"
#include "MarrowbyFeatures/Settings/SettingsText.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// The positions here are the market picker's rows, 0 for us and 1 for eu: the change handler
// indexes this array with the picker's row.
constexpr Market kMarkets[] = {Market::us, Market::eu};

// Adds a row with the title at the left and an empty picker at the right; the caller fills it. The
// title is also the picker's accessible name, since the visible label is a separate widget.
QComboBox* picker(const QString& title, QVBoxLayout* into, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(
        settingsText(title, Theme::display(13, FontWeight::regular), Theme::text(), false, parent));
    row->addStretch(1);
    auto* combo = new QComboBox(parent);
    combo->setAccessibleName(title);
    combo->setFont(Theme::display(13, FontWeight::regular));
    // The currency list is rebuilt while the page lives, so the width has to follow the contents.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(combo);
    into->addLayout(row);
    return combo;
}

// Adds a titled row and returns its value label, which stays empty until a text is set.
QLabel* dataRow(const QString& title, QVBoxLayout* into, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(settingsText(title, Theme::display(13, FontWeight::regular), Theme::secondary(),
                                false, parent));
    row->addStretch(1);
    QLabel* value =
        settingsText(QString(), Theme::mono(12, FontWeight::regular), Theme::text(), false, parent);
    value->setAccessibleName(title);
    row->addWidget(value);
    into->addLayout(row);
    return value;
}

}  // namespace

QString GeneralSettings::serverHost(const std::string& baseURL) {
    // Scheme, port and path are left out. A bare host name without a scheme parses as a path, so
    // it gives an empty text.
    return QUrl(QString::fromStdString(baseURL)).host(QUrl::FullyEncoded);
}

GeneralSettings::GeneralSettings(AppModel* model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    QVBoxLayout* column = scrollingColumn(this, 18);
    QWidget* content = column->parentWidget();

    auto* pricing = new HUDPanel(Theme::violet(), Theme::surface(), content);
    pricing->setPadding(18);
    auto* pricingColumn = new QVBoxLayout(pricing);
    pricingColumn->setSpacing(12);
    pricingColumn->addWidget(new FieldLabel(QStringLiteral("Pricing"), pricing));
    m_market = picker(QStringLiteral("Value my collection using"), pricingColumn, pricing);
    for (Market market : kMarkets) {
        // The market travels as item data, so refreshMarket() finds its row by value and not by
        // label.
        m_market->addItem(marketPickerLabel(market), static_cast<int>(market));
    }
    m_currency = picker(QStringLiteral("Display currency"), pricingColumn, pricing);
    pricingColumn->addWidget(settingsText(
        QStringLiteral("Prices always show their market and source; the collection is valued in "
                       "the market and currency you pick."),
        Theme::mono(12, FontWeight::regular), Theme::tertiary(), true, pricing));
    column->addWidget(pricing);

    auto* data = new HUDPanel(Theme::violet(), Theme::surface(), content);
    data->setPadding(18);
    auto* dataColumn = new QVBoxLayout(data);
    dataColumn->setSpacing(10);
    dataColumn->addWidget(new FieldLabel(QStringLiteral("Data"), data));
    m_server = dataRow(QStringLiteral("Server"), dataColumn, data);
    m_holdings = dataRow(QStringLiteral("Holdings"), dataColumn, data);
    m_binders = dataRow(QStringLiteral("Binders"), dataColumn, data);
    m_pending = dataRow(QStringLiteral("Waiting to sync"), dataColumn, data);
    auto* syncRow = new QHBoxLayout;
    syncRow->setSpacing(10);
    m_sync = new GlassButtonStyle(QStringLiteral("Sync Now"), data);
    syncRow->addWidget(m_sync);
    m_status = settingsText(QString(), Theme::mono(12, FontWeight::regular), Theme::secondary(),
                            true, data);
    syncRow->addWidget(m_status, 1);
    dataColumn->addLayout(syncRow);
    column->addWidget(data);
    column->addStretch(1);

    // Set once here; no signal refreshes the server row.
    m_server->setText(serverHost(m_model->api()->baseURL()));

    // Connected after the rows are added: the first one added to an empty picker becomes current,
    // and that would have set the model's market to us. Index -1 means no selection and is not
    // passed on.
    connect(m_market, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_model->setMarket(kMarkets[index]);
    });
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The model gets the currency code kept as item data, not the label shown.
        if (index >= 0) m_model->setCurrency(m_currency->itemData(index).toString().toStdString());
    });
    connect(m_sync, &QPushButton::clicked, this, [this] { (void)m_model->syncNow(); });

    connect(m_model, &AppModel::marketChanged, this, &GeneralSettings::refreshMarket);
    connect(m_model, &AppModel::currencyChanged, this, &GeneralSettings::refreshCurrencies);
    connect(m_model, &AppModel::supportedCurrenciesChanged, this,
            &GeneralSettings::refreshCurrencies);
    connect(m_model, &AppModel::itemsChanged, this, &GeneralSettings::refreshCounts);
    connect(m_model, &AppModel::portfoliosChanged, this, &GeneralSettings::refreshCounts);
    // A change of sync status refreshes both the counts and the sync line, as the number waiting
    // may have changed with it.
    connect(m_model, &AppModel::syncStatusChanged, this, &GeneralSettings::refreshCounts);
    connect(m_model, &AppModel::syncStatusChanged, this, &GeneralSettings::refreshSync);
    connect(m_model, &AppModel::isSignedInChanged, this, &GeneralSettings::refreshSync);

    // The signals report only later changes, so the first values are filled in here.
    refreshMarket();
    refreshCurrencies();
    refreshCounts();
    refreshSync();
}

void GeneralSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows, such as restoring the window, do not read the counts again.
    if (!event->spontaneous()) refreshCounts();
}

void GeneralSettings::refreshMarket() {
    const QSignalBlocker block(m_market);
    // The Japanese market has no row: nothing is selected then.
    m_market->setCurrentIndex(m_market->findData(static_cast<int>(m_model->market())));
}

void GeneralSettings::refreshCurrencies() {
    // Rebuilding would otherwise change the model: with EUR chosen and the options USD and EUR,
    // adding USD to the cleared list selects it, and the change handler would set USD.
    const QSignalBlocker block(m_currency);
    m_currency->clear();
    const std::vector<std::string> options =
        currencyOptions(m_model->supportedCurrencies(), m_model->currency(), m_model->locale());
    for (const std::string& code : options) {
        m_currency->addItem(currencyPickerLabel(code, m_model->locale()),
                            QString::fromStdString(code));
    }
    // Looked up again because the rebuild may have moved the code to another row; a code not among
    // the options leaves nothing selected.
    m_currency->setCurrentIndex(m_currency->findData(QString::fromStdString(m_model->currency())));
}

// Holdings and binders are set at once from the model. The waiting count keeps its old text until
// the store answers.
void GeneralSettings::refreshCounts() {
    m_holdings->setText(QString::number(m_model->items().size()));
    m_binders->setText(QString::number(m_model->portfolios().size()));
    // A newer read wins over an older one that answers late.
    const std::uint64_t generation = ++m_countGeneration;
    QPointer<GeneralSettings> guard(this);
    // The background read holds its own share of the store, so the store outlives the read even if
    // this page is closed meanwhile.
    std::shared_ptr<LocalStore> store = m_model->store();
    TaskRunner* runner = m_model->runner();
    auto counted = runner->run([store](std::stop_token) { return store->pendingCount(); });
    runner->later(counted, [guard, generation](Result<std::int64_t> result) {
        // If two quick changes start reads 5 and 6, the answer to 5 finds the counter at 6 and is
        // dropped, whichever comes first. The guard is tested first because the page may be gone.
        if (!guard || guard->m_countGeneration != generation) return;
        // A failed read shows as 0.
        guard->m_pending->setText(QString::number(result.ok() ? result.value() : 0));
    });
}

// The button is there only while signed in. The status line depends on the status alone: without
// one it is hidden, while a present but empty text leaves it visible and blank.
void GeneralSettings::refreshSync() {
    m_sync->setVisible(m_model->isSignedIn());
    const std::optional<std::string>& status = m_model->syncStatus();
    m_status->setText(status ? QString::fromStdString(*status) : QString());
    m_status->setVisible(status.has_value());
}

}  // namespace marrowby
