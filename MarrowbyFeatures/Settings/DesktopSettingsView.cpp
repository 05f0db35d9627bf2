/*
 * Builds the four settings tabs and keeps the selected one in step with the model. kOrder
 * translates between a tab's index and its SettingsTab in both directions. The constructor adds
 * all tabs first, then selects the model's tab, and only then connects the signals, so that
 * building the tabs cannot change the model's choice.
 */
#include "MarrowbyFeatures/Settings/DesktopSettingsView.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Settings/AboutSettings.h"
#include "MarrowbyFeatures/Settings/GeneralSettings.h"
#include "MarrowbyFeatures/Settings/SettingsText.h"
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QIcon>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// The addTab calls in the constructor must follow this order, and the bound 4 used below must
// match its length.
constexpr SettingsTab kOrder[] = {SettingsTab::general, SettingsTab::account, SettingsTab::updates,
                                  SettingsTab::about};

// For example, about gives 3. A value not in the table falls back to 0, the General tab.
int indexOf(SettingsTab tab) {
    for (int i = 0; i < 4; ++i) {
        if (kOrder[i] == tab) return i;
    }
    return 0;
}

QIcon tabIcon(const char* symbol) {
    QIcon icon;
    // One pixmap each for normal and double-density screens, so the icon need not be scaled up on
    // the latter.
    for (const qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(Symbols::pixmap(QString::fromLatin1(symbol), 16, Theme::text(), dpr));
    }
    return icon;
}

// Stands in for a tab whose content is built elsewhere.
QWidget* placeholder(const QString& caption) {
    auto* page = new NightBackground;
    // No caption gives the bare background, as for Updates; a caption also brings the account
    // message below.
    if (caption.isEmpty()) return page;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addWidget(new FieldLabel(caption, page));
    column->addWidget(settingsText(QStringLiteral("Account settings are not available yet."),
                                   Theme::display(13, FontWeight::regular), Theme::secondary(),
                                   true, page));
    column->addStretch(1);
    return page;
}

}  // namespace

DesktopSettingsView::DesktopSettingsView(AppModel* model, UrlOpener* urls,
                                         std::function<QWidget*()> updatesTab,
                                         std::function<QWidget*()> accountTab, QWidget* parent,
                                         const std::optional<QUrl>& site)
    : QWidget(parent), m_model(model), m_tabs(new QTabWidget(this)) {
    setFixedSize(600, 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->setFont(Theme::display(13, FontWeight::medium));

    // An empty std::function must not be called, as that would throw. A factory may also return
    // null; both cases end in the placeholder.
    QWidget* account = accountTab ? accountTab() : nullptr;
    QWidget* updates = updatesTab ? updatesTab() : nullptr;
    m_tabs->addTab(new GeneralSettings(model), tabIcon("gearshape"), QStringLiteral("General"));
    m_tabs->addTab(account ? account : placeholder(QStringLiteral("Account")),
                   tabIcon("person.crop.circle"), QStringLiteral("Account"));
    m_tabs->addTab(updates ? updates : placeholder(QString()), tabIcon("arrow.down.circle"),
                   QStringLiteral("Updates"));
    m_tabs->addTab(site ? new AboutSettings(urls, *site) : new AboutSettings(urls),
                   tabIcon("info.circle"), QStringLiteral("About"));

    // Adding the first tab already made index 0 current. Had the signal been connected by then,
    // that would have written General over the model's tab.
    m_tabs->setCurrentIndex(indexOf(model->settingsTab()));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // QTabWidget reports -1 when it has no current tab, which must not index kOrder.
        if (index >= 0 && index < 4) m_model->setSettingsTab(kOrder[index]);
    });
    // The two connections do not loop: selecting the tab that is already current emits no further
    // signal.
    connect(model, &AppModel::settingsTabChanged, this,
            [this] { m_tabs->setCurrentIndex(indexOf(m_model->settingsTab())); });

    // Created after the tab widget, so as a later sibling it is stacked above it.
    m_toasts = new ToastOverlay(model->toasts(), this);
}

}  // namespace marrowby
