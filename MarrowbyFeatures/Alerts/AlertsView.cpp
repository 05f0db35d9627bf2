/*
 * Draws the price alerts page as one fixed column whose middle part is swapped to match the
 * model's state. Model signals queue refresh(), which works out the state, rebuilds the content
 * when the state or the failure shown has changed, and then matches the rows to the alert list.
 * Row switches and deletions go to the model and come back as a changed list. Histories are
 * fetched on the runner, kept by alert id in m_events, and drawn by showHistory() for the alert
 * named in m_open.
 */
#include "MarrowbyFeatures/Alerts/AlertsView.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyFeatures/Alerts/AlertRow.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include "TesmiraConfig.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// Plain text keeps markup characters in a value from being read as rich text. The label has no
// parent until the caller places it.
QLabel* monoText(const QString& value, const QColor& colour) {
    auto* label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::mono(12, FontWeight::regular));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QString siteHost() {
    return QString::fromUtf8(config::siteHost);
}

}  // namespace

AlertsView::AlertsView(const PageEnv& env, QWidget* parent) : NavPage(parent), m_env(env) {
    setWindowTitle(QStringLiteral("Alerts"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent bar keeps the viewport's width the same whether or not the content overflows, so
    // wrapped text doesn't reflow between states.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(18);
    m_count = monoText({}, Theme::secondary());
    m_header = new SignHeader(QStringLiteral("Price alerts"), QStringLiteral("警報"),
                              Theme::accent(), m_count);
    m_column->addWidget(m_header);
    // Takes the spare height, so short content stays under the header. Content is inserted at
    // index 1, between the header and this stretch.
    m_column->addStretch(1);
    m_scroll->setWidget(column);
    // Set after setWidget, which makes the widget opaque.
    column->setAutoFillBackground(false);

    AppModel& m = model();
    for (auto signal : {&AppModel::alertsChanged, &AppModel::alertsLoadedChanged,
                        &AppModel::alertsFailureChanged}) {
        connect(&m, signal, this, &AlertsView::scheduleRefresh);
    }
    // A page already on screen gets no new show event, so the load is asked for here too. The
    // signal also follows account tier and phase changes, so it doesn't prove that the session
    // changed.
    connect(&m, &AppModel::isSignedInChanged, this, [this] {
        scheduleRefresh();
        model().loadAlerts();
    });
    // m_shown is still empty and so differs from any state, which makes this first call build the
    // content.
    refresh();
}

AlertsView::~AlertsView() = default;

AppModel& AlertsView::model() const {
    return *m_env.context->model();
}

void AlertsView::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window; only a show made
    // by the application asks for the alerts.
    if (event->spontaneous()) return;
    model().loadAlerts();
}

void AlertsView::scheduleRefresh() {
    m_refresh.request();
}

// Null when the id has no row, which is so for every id while a state other than the alert list is
// shown.
AlertRow* AlertsView::row(const std::string& alertId) const {
    const auto found = m_rowById.find(alertId);
    return found == m_rowById.end() ? nullptr : found->second;
}

// Hidden first, because deleteLater() waits for the event loop and the old content would otherwise
// stay visible beside the new. The delay also lets a handler running inside the old widget finish.
void AlertsView::setContentWidget(QWidget* widget) {
    if (m_contentWidget) {
        m_contentWidget->hide();
        m_contentWidget->deleteLater();
    }
    m_contentWidget = widget;
    if (widget) m_column->insertWidget(1, widget);
}

// Returns a widget without a parent, which setContentWidget() places in the column. The failure
// and cooldown cases dereference the model's failure, so one must be present. The alerts case also
// sets m_rowColumn, which syncRows() needs.
QWidget* AlertsView::makeContent(AlertsContent content) {
    const QString alertKey = shellKeyText(ShellKey::alert);
    switch (content) {
        case AlertsContent::signedOut: {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(14);
            layout->addWidget(new EmptyState(QStringLiteral("Alerts need an account"),
                                             alertsSignedOutMessage(siteHost(), alertKey),
                                             QStringLiteral("lock")));
            auto* signIn = new TagButtonStyle(QStringLiteral("Sign In…"));
            connect(signIn, &QPushButton::clicked, this, [this] { model().signIn(false); });
            addByContent(layout, signIn, Qt::AlignHCenter);
            return box;
        }
        case AlertsContent::failure:
            return new EmptyState(QStringLiteral("Couldn't load your alerts"),
                                  QString::fromStdString(model().alertsFailure()->message()),
                                  QStringLiteral("wifi.exclamationmark"));
        case AlertsContent::cooldown: {
            const LoadFailure& failure = *model().alertsFailure();
            // The callback is a plain function, not a connection that Qt drops along with the
            // page, so it checks that the page still exists.
            QPointer<AlertsView> self(this);
            return new CooldownView(model().clock(), failure.until(), failure.seconds(),
                                    std::nullopt, [self] {
                                        if (self) self->model().loadAlerts();
                                    });
        }
        case AlertsContent::loading: {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 40, 0, 0);
            auto* progress = new QProgressBar;
            // An empty range turns the bar into a busy indicator without a percentage.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setAccessibleName(QStringLiteral("Loading alerts"));
            progress->setMaximumWidth(240);
            layout->addWidget(progress, 0, Qt::AlignHCenter);
            return box;
        }
        case AlertsContent::alerts: {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(18);
            QLabel* hint = monoText(alertsHint(siteHost()), Theme::tertiary());
            hint->setWordWrap(true);
            layout->addWidget(hint);
            m_rowColumn = new QVBoxLayout;
            m_rowColumn->setSpacing(10);
            layout->addLayout(m_rowColumn);
            return box;
        }
        case AlertsContent::empty:
            return new EmptyState(QStringLiteral("No price alerts yet"), noAlertsMessage(alertKey),
                                  QStringLiteral("bell"));
    }
    return nullptr;
}

void AlertsView::refresh() {
    m_refresh.settle();
    const AppModel& m = model();
    const bool signedIn = m.isSignedIn();
    m_content = alertsContent(signedIn, m.alertsFailure(), m.alertsLoaded(), !m.alerts().empty());
    const std::optional<QString> count =
        alertCountText(signedIn, m.alertsLoaded(), m.alerts().size());
    m_count->setVisible(count.has_value());
    m_count->setText(count.value_or(QString()));

    const bool failureShown =
        m_content == AlertsContent::failure || m_content == AlertsContent::cooldown;
    // A failure held by the model while another state is shown counts as none, so it can't cause a
    // rebuild that throws the rows away.
    const std::optional<LoadFailure> failure =
        failureShown ? m.alertsFailure() : std::optional<LoadFailure>();
    // The failure is compared too because its message or waiting time is fixed in the widget when
    // made: going from one failure to a different one keeps the state but needs new content.
    // m_open and m_events are left alone, so an open history returns with the next list.
    if (m_shown != m_content || m_failureShown != failure) {
        m_shown = m_content;
        m_failureShown = failure;
        // The rows go with the old content; the new one makes its own row column.
        m_rows.clear();
        m_rowById.clear();
        m_rowColumn = nullptr;
        setContentWidget(makeContent(m_content));
    }
    if (m_content == AlertsContent::alerts) syncRows();
}

AlertRow* AlertsView::makeRow(const PriceAlert& alert) {
    auto* row = new AlertRow(alert, model());
    const std::string id = alert.id;
    QPointer<AlertsView> self(this);
    // The row is the sender, so it is alive whenever these handlers run. They read row->alert() at
    // that moment, and so act on the latest alert given by setAlert().
    connect(row, &AlertRow::activeRequested, this,
            [this, row](bool active) { model().setAlert(row->alert(), active); });
    connect(row, &AlertRow::deleteRequested, this,
            [this, row] { model().deleteAlert(row->alert()); });
    connect(row, &AlertRow::historyRequested, this, [this, id] { toggleHistory(id); });
    connect(row, &AlertRow::cardRequested, this,
            [this](std::int64_t cardId) { NavStack::pushFrom(this, CardRoute{cardId}); });
    return row;
}

void AlertsView::syncRows() {
    // Rows are kept by alert id and updated in place: an answer about one alert touches one row.
    const std::vector<PriceAlert>& alerts = model().alerts();
    // Matched rows are taken out of m_rowById, so what remains there belongs to alerts that are
    // gone. With rows A, B, C and a new list C, A, D, rows C and A are reused, D is made, and B is
    // left over and deleted.
    std::vector<AlertRow*> rows;
    rows.reserve(alerts.size());
    std::unordered_map<std::string, AlertRow*> byId;
    byId.reserve(alerts.size());
    for (const PriceAlert& alert : alerts) {
        // For a repeated id the first alert wins, keeping one row per id.
        if (byId.count(alert.id)) continue;
        AlertRow* row = nullptr;
        if (const auto found = m_rowById.find(alert.id); found != m_rowById.end()) {
            row = found->second;
            m_rowById.erase(found);
            row->setAlert(alert);
        } else {
            row = makeRow(alert);
            // The alert's history may already be open, as after the content was rebuilt; reused
            // rows still show theirs.
            showHistory(row);
        }
        byId.emplace(alert.id, row);
        rows.push_back(row);
    }
    for (auto& [id, gone] : m_rowById) {
        if (m_open == id) m_open.reset();
        delete gone;
    }
    // New rows are made before old ones are deleted, so no address is reused and comparing
    // pointers reveals any change in membership or order. Removing them all first lets addWidget()
    // append them in list order.
    if (rows != m_rows) {
        for (AlertRow* row : rows) m_rowColumn->removeWidget(row);
        for (AlertRow* row : rows) m_rowColumn->addWidget(row);
    }
    m_rows = std::move(rows);
    m_rowById = std::move(byId);
}

// Brings a row in line with m_open, so callers change m_open first. A row that is closed and
// should be is left untouched.
void AlertsView::showHistory(AlertRow* row) {
    const std::string& id = row->alert().id;
    const bool open = m_open == id;
    if (!open && !row->historyShown()) return;
    const auto found = m_events.find(id);
    row->setHistory(open, found == m_events.end() ? std::vector<AlertEvent>{} : found->second);
}

// At most one history is open. With A open, toggling B moves m_open to B, closes A's row, opens
// B's, and fetches only if B has no stored history.
void AlertsView::toggleHistory(const std::string& alertId) {
    if (m_open == alertId) {
        m_open.reset();
        if (AlertRow* r = row(alertId)) showHistory(r);
        return;
    }
    const std::optional<std::string> previous = m_open;
    m_open = alertId;
    if (previous) {
        if (AlertRow* r = row(*previous)) showHistory(r);
    }
    if (AlertRow* r = row(alertId)) showHistory(r);
    if (!m_events.count(alertId)) fetchEvents(alertId);
}

void AlertsView::fetchEvents(const std::string& alertId) {
    ++m_fetches;
    QPointer<AlertsView> self(this);
    TaskRunner* runner = model().runner();
    // The worker gets its own copies of the API pointer and the id, and never touches the page.
    auto fetched = runner->run([api = model().api(), alertId](std::stop_token stop) {
        return api->fetchAlertEvents(alertId, stop);
    });
    runner->later(fetched, [self, alertId](Result<std::vector<AlertEvent>> result) {
        // A failure stores nothing: "not fired" is only said on the service's word.
        if (!self || !result.ok()) return;
        self->m_events[alertId] = std::move(result).value();
        // Looked up again by id, since the row may have been replaced or deleted during the fetch.
        // If the history was closed meanwhile, the answer is stored but not drawn.
        if (AlertRow* r = self->row(alertId)) self->showHistory(r);
    });
}

}  // namespace marrowby
