/*
 * Lays out the settings page as four titled forms and keeps it in step with the model. The
 * constructor builds the widgets once; after that refresh() only changes texts, visibility and the
 * pickers. Signals from the model ask for a refresh, while a choice in a picker or a press of a
 * button goes to the model. The number of changes waiting to sync is counted by a task on the
 * runner, so it arrives after the rest of the page is drawn.
 */
#include "MarrowbyFeatures/Settings/SettingsView.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Settings/GeneralSettings.h"
#include "MarrowbyFeatures/Settings/SettingsLabels.h"
#include "MarrowbyFeatures/Settings/SettingsPage.h"
#include "MarrowbyFeatures/Settings/SettingsText.h"
#include "MarrowbyUI/Theme/TextStyles.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace marrowby {

namespace {

// Row n of the market picker stands for element n. The constructor adds the rows in this order,
// the picker's handler turns a row into a market with it, and refresh() searches it for the row to
// select.
constexpr std::array kMarkets{Market::us, Market::eu};

// The form joins the column while still empty, so the widgets of each row added later get the
// scrolled content as their parent.
QFormLayout* section(const QString& title, QVBoxLayout* column) {
    column->addWidget(settingsText(title, Theme::display(15, FontWeight::semibold), Theme::text()));
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 12);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);
    return form;
}

QLabel* rowLabel(const QString& text) {
    return settingsText(text, TextStyles::font(TextStyle::body), Theme::text());
}

QLabel* value(const QString& text = {}) {
    return settingsText(text, Theme::mono(12, FontWeight::regular), Theme::secondary());
}

}  // namespace

SettingsView::SettingsView(const PageEnv& env, QWidget* parent)
    : NavPage(parent), m_env(env), m_model(env.context->model()) {
    setWindowTitle(QStringLiteral("Settings"));
    QVBoxLayout* column = scrollingColumn(this, 10);
    // The scroll area made the column opaque; the night background shows through it.
    column->parentWidget()->setAutoFillBackground(false);
    // Replaces the margins of 24 that scrollingColumn() set.
    column->setContentsMargins(32, 28, 32, 28);

    QFormLayout* pricing = section(QStringLiteral("Pricing"), column);
    m_market = new QComboBox;
    // A combo box selects its first item when it is added, which emits currentIndexChanged. The
    // handler is connected further down, so filling the picker does not write a market to the
    // model.
    for (Market market : kMarkets) m_market->addItem(marketPickerLabel(market));
    m_market->setAccessibleName(QStringLiteral("Value my collection using"));
    pricing->addRow(rowLabel(QStringLiteral("Value my collection using")), m_market);
    m_currency = new QComboBox;
    m_currency->setAccessibleName(QStringLiteral("Display currency"));
    pricing->addRow(rowLabel(QStringLiteral("Display currency")), m_currency);

    QFormLayout* account = section(QStringLiteral("Account"), column);
    // Kept in a member, unlike the other row labels, because it is hidden together with its value
    // when nobody is signed in.
    m_syncLabel = rowLabel(QStringLiteral("Sync"));
    m_syncValue = value(QStringLiteral("On"));
    account->addRow(m_syncLabel, m_syncValue);
    m_sync = new QPushButton(QStringLiteral("Sync now"));
    account->addRow(m_sync);
    m_signOut = new QPushButton(QStringLiteral("Sign out"));
    QPalette red = m_signOut->palette();
    red.setColor(QPalette::ButtonText, Theme::down());
    m_signOut->setPalette(red);
    account->addRow(m_signOut);
    m_signedOutText = settingsText(
        QStringLiteral("Your collection is stored on this device. Sign in to sync it "
                       "with your other devices and the web, and to get price alerts."),
        TextStyles::font(TextStyle::footnote), Theme::secondary(), true);
    account->addRow(m_signedOutText);
    m_signIn = new QPushButton(QStringLiteral("Sign in"));
    account->addRow(m_signIn);
    m_status = settingsText({}, TextStyles::font(TextStyle::caption), Theme::secondary(), true);
    account->addRow(m_status);

    QFormLayout* data = section(QStringLiteral("Data"), column);
    m_server = value();
    m_server->setTextInteractionFlags(Qt::TextSelectableByMouse);
    data->addRow(rowLabel(QStringLiteral("Server")), m_server);
    m_holdings = value();
    data->addRow(rowLabel(QStringLiteral("Cards in collection")), m_holdings);
    // Stands until the first count has answered.
    m_pending = value(QStringLiteral("0"));
    data->addRow(rowLabel(QStringLiteral("Waiting to sync")), m_pending);

    QFormLayout* about = section(QStringLiteral("About"), column);
    const QFont footnote = TextStyles::font(TextStyle::footnote);
    about->addRow(settingsText(
        QStringLiteral("Prices come from public marketplace data (Cardmarket price guide, "
                       "Scryfall, Lorcast, JustTCG). Each card shows its source and when it was "
                       "last updated."),
        footnote, Theme::secondary(), true));
    about->addRow(settingsText(
        QStringLiteral("Tesmira is not produced, endorsed, supported or affiliated with Nintendo, "
                       "The Pokémon Company, Bandai, Wizards of the Coast, Konami, Disney or "
                       "Ravensburger."),
        footnote, Theme::secondary(), true));
    column->addStretch(1);

    // The index is -1 when no row is selected, and must not reach the array.
    connect(m_market, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_model->setMarket(kMarkets[static_cast<size_t>(index)]);
    });
    // Reads the code from the item's data, since the visible text also holds the localized name.
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_model->setCurrency(m_currency->itemData(index).toString().toStdString());
    });
    // The button stays enabled: a press during a pass asks the model for one more.
    connect(m_sync, &QPushButton::clicked, this, [this] { (void)m_model->syncNow(); });
    connect(m_signOut, &QPushButton::clicked, this, [this] { (void)m_model->signOut(); });
    // Does nothing without an account model.
    connect(m_signIn, &QPushButton::clicked, this, [this] { (void)m_model->signIn(false); });

    // The braces need signals of one and the same type; a signal with other parameters needs a
    // connect of its own.
    for (auto signal :
         {&AppModel::marketChanged, &AppModel::currencyChanged,
          &AppModel::supportedCurrenciesChanged, &AppModel::isSignedInChanged,
          &AppModel::syncStatusChanged, &AppModel::itemsChanged, &AppModel::syncingChanged}) {
        connect(m_model, signal, this, &SettingsView::scheduleRefresh);
    }
    // Called directly, not queued, so the page is filled in when the constructor returns.
    refresh();
}

void SettingsView::scheduleRefresh() {
    m_refresh.request();
}

void SettingsView::refresh() {
    m_refresh.settle();
    {
        // Without the blocker, selecting the row would run the picker's handler and write the
        // market back to the model. The braces end the blocking right after the selection.
        const QSignalBlocker block(m_market);
        int index = -1;
        for (size_t i = 0; i < kMarkets.size(); ++i) {
            if (kMarkets[i] == m_model->market()) index = static_cast<int>(i);
        }
        // The Japanese market has no row: nothing is selected then.
        m_market->setCurrentIndex(index);
    }
    refreshCurrencies();

    const bool signedIn = m_model->isSignedIn();
    m_syncLabel->setVisible(signedIn);
    m_syncValue->setVisible(signedIn);
    m_sync->setVisible(signedIn);
    m_signOut->setVisible(signedIn);
    m_signedOutText->setVisible(!signedIn);
    m_signIn->setVisible(!signedIn);
    const std::optional<std::string>& status = m_model->syncStatus();
    m_status->setText(status ? QString::fromStdString(*status) : QString());
    // Hidden, not just empty, so the row takes no space while there is no status.
    m_status->setVisible(status.has_value());

    m_server->setText(GeneralSettings::serverHost(m_model->api()->baseURL()));
    m_holdings->setText(QString::number(m_model->items().size()));
    refreshPending();
}

std::vector<std::string> SettingsView::currencyChoices(const AppModel& model) {
    return currencyOptions(model.supportedCurrencies(), model.currency(), model.locale());
}

void SettingsView::refreshCurrencies() {
    const std::vector<std::string> options = currencyChoices(*m_model);
    // Covers the whole rebuild. With EUR, USD and JPY as options and JPY current, adding EUR to
    // the cleared box selects it, and the handler would set the model's currency to EUR before JPY
    // is selected again.
    const QSignalBlocker block(m_currency);
    // The rows are rebuilt only if the codes or their order changed. Equal counts come first
    // because they keep options[i] in range: 2 rows against 3 options end the comparison before
    // the loop starts.
    bool same = m_currency->count() == static_cast<int>(options.size());
    for (int i = 0; same && i < m_currency->count(); ++i) {
        same = m_currency->itemData(i).toString().toStdString() == options[static_cast<size_t>(i)];
    }
    if (!same) {
        m_currency->clear();
        for (const std::string& code : options) {
            m_currency->addItem(currencyPickerLabel(code, m_model->locale()),
                                QString::fromStdString(code));
        }
    }
    // Runs even when the rows were kept, since the currency can change without the list changing.
    // currencyOptions() always includes the current code, so a row is found.
    m_currency->setCurrentIndex(m_currency->findData(QString::fromStdString(m_model->currency())));
}

// Each call numbers its count. If count 2 starts while count 1 is still running, the member holds
// 2 and the answer to 1 is dropped, whichever comes first.
void SettingsView::refreshPending() {
    // A newer count wins over an older one that answers late; a failed one reads 0.
    const std::uint64_t generation = ++m_pendingGeneration;
    // Becomes null if the page is destroyed before the answer comes.
    QPointer<SettingsView> guard(this);
    // The task holds its own share of the store, which keeps it alive while counting, and uses
    // neither the page nor the model.
    std::shared_ptr<LocalStore> store = m_model->store();
    TaskRunner* runner = m_model->runner();
    auto counted = runner->run([store](std::stop_token) { return store->pendingCount(); });
    runner->later(counted, [guard, generation](Result<std::int64_t> result) {
        // The guard is tested first, as the second test reads through it.
        if (!guard || guard->m_pendingGeneration != generation) return;
        guard->m_pending->setText(QString::number(result.ok() ? result.value() : 0));
    });
}

}  // namespace marrowby
