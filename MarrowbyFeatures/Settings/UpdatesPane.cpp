/*
 * Shows the running version and, if the controller has a notifier, the controls for checking for
 * updates. The constructor settles once which of the two forms the pane takes; without a notifier
 * it builds only the version and a note, and the members for the other controls stay null. The
 * line with the last check is written by refreshLastChecked(), which runs at construction, on the
 * notifier's `checked` signal and whenever the pane is shown.
 */
#include "MarrowbyFeatures/Settings/UpdatesPane.h"

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/Settings/SettingsPage.h"
#include "MarrowbyFeatures/Settings/SettingsText.h"
#include "MarrowbyFeatures/Updates/UpdateController.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace marrowby {

// The controller and the clock are kept as plain pointers and not owned, so they have to outlive
// their use by the pane.
UpdatesPane::UpdatesPane(UpdateController* controller, Info info, const Clock* clock,
                         QWidget* parent)
    : QWidget(parent), m_controller(controller), m_info(std::move(info)), m_clock(clock) {
    QVBoxLayout* column = scrollingColumn(this, 14);
    QWidget* content = column->parentWidget();
    column->addWidget(
        new SignHeader(QStringLiteral("Updates"), QStringLiteral("案内"), Theme::accent()));

    auto* panel = new HUDPanel(Theme::accent(), Theme::surface(), content);
    panel->setPadding(18);
    auto* inside = new QVBoxLayout(panel);
    inside->setSpacing(12);
    m_version = settingsText(QStringLiteral("Tesmira ") + versionText(m_info.version, m_info.build),
                             Theme::display(16, FontWeight::bold), Theme::text());
    m_version->setObjectName(QStringLiteral("version"));
    inside->addWidget(m_version);

    // Asked for once: a notifier that appears after construction does not add the controls to this
    // pane.
    UpdateNotifier* notifier = controller ? controller->standard() : nullptr;
    QFont small = font();
    small.setPixelSize(12);
    if (notifier != nullptr) {
        m_automatic = new QCheckBox(QStringLiteral("Check for updates automatically"));
        m_automatic->setObjectName(QStringLiteral("automatic"));
        // Set before the connection: the first display writes nothing.
        m_automatic->setChecked(notifier->automaticChecks());
        connect(m_automatic, &QCheckBox::toggled, notifier, &UpdateNotifier::setAutomaticChecks);
        inside->addWidget(m_automatic);

        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        m_check = new GlassButtonStyle(QStringLiteral("Check for Updates…"));
        m_check->setObjectName(QStringLiteral("checkForUpdates"));
        connect(m_check, &QPushButton::clicked, controller, &UpdateController::checkForUpdates);
        row->addWidget(m_check, 0, Qt::AlignVCenter);
        m_lastChecked = settingsText({}, Theme::mono(12, FontWeight::regular), Theme::tertiary());
        m_lastChecked->setObjectName(QStringLiteral("lastChecked"));
        row->addWidget(m_lastChecked, 0, Qt::AlignVCenter);
        row->addStretch(1);
        inside->addLayout(row);
        connect(notifier, &UpdateNotifier::checked, this, &UpdatesPane::refreshLastChecked);
        // Has to come after m_lastChecked is created, because the method returns at once while
        // that is null.
        refreshLastChecked();

        m_note = settingsText(
            QStringLiteral("Updates come from ") + m_info.siteDomain +
                QStringLiteral(". Tesmira tells you when a new version is out and opens its "
                               "download page; it installs nothing itself, and the check sends "
                               "no information about your computer."),
            small, Theme::secondary(), true);
    } else {
        m_note = settingsText(QStringLiteral("Updates are off in development builds."), small,
                              Theme::secondary(), true);
    }
    // Both branches above set the note, so it exists in either form of the pane.
    m_note->setObjectName(QStringLiteral("note"));
    inside->addWidget(m_note);
    column->addWidget(panel);
    column->addStretch(1);
}

QString UpdatesPane::versionText(const std::optional<std::string>& version,
                                 const std::optional<std::string>& build) {
    // The underscore is needed because `or` is an operator in C++. A version of 1.4 without a
    // build gives "1.4 (?)".
    const auto or_ = [](const std::optional<std::string>& value) {
        return value ? QString::fromStdString(*value) : QStringLiteral("?");
    };
    return or_(version) + QStringLiteral(" (") + or_(build) + QStringLiteral(")");
}

// The text gives an age, which grows while the pane is hidden, so it is written again on each
// showing.
void UpdatesPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLastChecked();
}

void UpdatesPane::refreshLastChecked() {
    // Null in a pane built without a notifier, which still gets here through showEvent().
    if (m_lastChecked == nullptr) return;
    UpdateNotifier* notifier = m_controller ? m_controller->standard() : nullptr;
    // A missing notifier is treated like one that has not checked yet: the line is cleared and
    // hidden.
    const auto last = notifier ? notifier->lastCheck() : std::nullopt;
    // No text at all before the first check.
    m_lastChecked->setVisible(last.has_value());
    if (!last) {
        m_lastChecked->clear();
        return;
    }
    // Milliseconds since the epoch are counted in UTC, so the time zone of the stored time does
    // not shift the age.
    const Date observed{std::chrono::milliseconds(last->toMSecsSinceEpoch())};
    const Date now = toDate(m_clock->wallNow());
    // The age is worked out once, from the two times above, and the text then stays as it is until
    // the next call.
    m_lastChecked->setText(QStringLiteral("Last checked ") +
                           relativeTime(observed, now, m_info.locale));
}

}  // namespace marrowby
