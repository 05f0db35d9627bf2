/*
 * Runs a card's page: it loads the card and its price history, decides what to show and redraws
 * when something changes. Model signals, user choices and answers meet in stateChanged or
 * historyChanged, which compare task keys, start the loads whose key is new, adjust the history
 * poll and request a redraw. Keyed tasks run only while the page is on screen and are cancelled on
 * leaving; retries and polls are bound to the page's lifetime instead. Answers are checked against
 * the current market or history key before they are applied. The page also publishes its actions
 * to the window and keeps at most one sheet open.
 */
#include "MarrowbyFeatures/CardDetailView/CardDetailView.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/CardDetailView/CardRules.h"
#include "MarrowbyFeatures/CardDetailView/CardSections.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Cards/CardImage.h"

#include <QDialog>
#include <QHideEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace marrowby {

CardDetailView::CardDetailView(const PageEnv& env, std::int64_t cardId, QWidget* parent)
    : NavPage(parent),
      m_env(env),
      m_model(*env.context->model()),
      m_cardId(cardId),
      m_cardTask(m_model.runner()),
      m_historyTask(m_model.runner()) {
    setWindowTitle(QString());
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_scroll->setWidget(m_body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // One handler serves every signal because stateChanged compares keys: a change that touches
    // neither load only redraws the page.
    const auto changed = [this] { stateChanged(); };
    connect(&m_model, &AppModel::marketChanged, this, changed);
    connect(&m_model, &AppModel::watchChanged, this, changed);
    connect(&m_model, &AppModel::itemsChanged, this, changed);
    connect(&m_model, &AppModel::portfoliosChanged, this, changed);
    connect(&m_model, &AppModel::alertsChanged, this, changed);
    stateChanged();
}

CardDetailView::~CardDetailView() {
    // Ends the requests made outside the two keyed tasks, which run under this stop source.
    m_lifetime.request_stop();
    if (m_pollWait) m_env.context->scheduler()->cancel(m_pollWait);
    // The finished handler writes to members, so it must not run once destruction has begun.
    if (m_sheet) m_sheet->disconnect(this);
}

// ---- Derived values ----

CardDetailView::Content CardDetailView::content() const {
    // The order is a ranking: a card already loaded stays visible when a later reload fails, and
    // the sign-in wall goes before an ordinary failure.
    if (m_card) return Content::card;
    if (m_wall) return Content::signIn;
    if (!m_failure) return Content::progress;
    return m_failure->isCooldown() ? Content::cooldown : Content::message;
}

const Printing* CardDetailView::selectedPrinting() const {
    return m_card ? cardpage::selectedPrinting(*m_card, m_printingId) : nullptr;
}

std::optional<PriceQuote> CardDetailView::currentQuote() const {
    return cardpage::currentQuote(selectedPrinting(), m_model.market(), m_condition);
}

bool CardDetailView::historyPending() const {
    return cardpage::historyPending(m_card ? &*m_card : nullptr, m_history ? &*m_history : nullptr);
}

CardSummary CardDetailView::cardSummary() const {
    return m_card ? m_card->summary() : CardSummary{};
}

std::vector<PrintingChoice> CardDetailView::printingChoices() const {
    std::vector<PrintingChoice> choices;
    if (!m_card) return choices;
    for (const Printing& printing : m_card->printings) {
        choices.push_back(PrintingChoice{printing.id, printing.label});
    }
    return choices;
}

std::optional<std::string> CardDetailView::buyURL() const {
    if (!m_card) return std::nullopt;
    const auto api = m_model.api();
    return cardpage::buyURL(
        *m_card, m_model.market(),
        [&api](const std::optional<std::string>& text) { return api->resolveURL(text); });
}

std::string CardDetailView::marketCurrency() const {
    return std::string(defaultCurrency(m_model.market()));
}

std::string CardDetailView::historyKey() const {
    // Serves both to start a history load and to recognise its answer, so whatever the request
    // depends on must be part of it: printing, range, condition and market. Before a card is
    // loaded there is no printing.
    const Printing* printing = selectedPrinting();
    return cardpage::historyTaskKey(printing ? std::optional(printing->id) : std::nullopt, m_range,
                                    m_condition, m_model.market());
}

// ---- What the sections change ----

void CardDetailView::setPrintingId(std::int64_t printingId) {
    if (m_printingId == printingId) return;
    m_printingId = printingId;
    stateChanged();
}

void CardDetailView::setCondition(Condition condition) {
    if (m_condition == condition) return;
    // The condition affects the quote as well as the history, so the whole page follows; a new
    // range needs only the history panel.
    m_condition = condition;
    stateChanged();
}

void CardDetailView::setRange(ChartRange range) {
    if (m_range == range) return;
    m_range = range;
    historyChanged();
}

void CardDetailView::setSelection(std::optional<Date> selection) {
    if (m_selection == selection) return;
    m_selection = selection;
    // Only the readout and the chart's marker follow a selection: no redraw of the page.
    if (m_historyPanel) m_historyPanel->showSelection(*this, m_model);
}

void CardDetailView::openAdd() {
    // The same guard opens all three sheet methods: a request made while a sheet is open is
    // ignored, not queued.
    if (m_sheet || !m_card) return;
    m_showAdd = true;
    presentSheets();
}

void CardDetailView::openAlert() {
    if (m_sheet || !m_card) return;
    m_showAlert = true;
    presentSheets();
}

void CardDetailView::openEdit(const CollectionItem& holding) {
    if (m_sheet || !m_card) return;
    m_editing = holding;
    presentSheets();
}

void CardDetailView::toggleWatch() {
    const Printing* printing = selectedPrinting();
    if (!printing) return;
    m_model.toggleWatch(printing->id, cardSummary());
}

void CardDetailView::buy() {
    const auto url = buyURL();
    if (url && m_env.context->urls()) {
        m_env.context->urls()->open(QUrl(QString::fromStdString(*url)));
    }
}

void CardDetailView::retry() {
    // Goes around the keyed task, whose key has not changed since the failed load and so would not
    // start it again.
    requestCard(nullptr);
}

// ---- Appearing and leaving ----

void CardDetailView::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // must not reload the page.
    if (!event->spontaneous()) appear();
}

void CardDetailView::hideEvent(QHideEvent* event) {
    NavPage::hideEvent(event);
    // Minimising hides spontaneously: only a push or a pop leaves.
    if (!event->spontaneous()) leave();
}

void CardDetailView::resizeEvent(QResizeEvent* event) {
    NavPage::resizeEvent(event);
    // Only the width matters to the content, so a change of height alone does not rebuild it.
    if (m_detailWidth == width()) return;
    m_detailWidth = width();
    scheduleRefresh();
}

void CardDetailView::appear() {
    m_onScreen = true;
    // Forces both loads even with unchanged keys, so each appearance fetches fresh data.
    syncTasks(true);
    syncPoll(true);
    publishActions();
    scheduleRefresh();
}

void CardDetailView::leave() {
    m_onScreen = false;
    m_cardTask.cancel();
    m_historyTask.cancel();
    // Dropping the keys along with the tasks leaves no key that stands for a cancelled load.
    m_cardKey.reset();
    m_historyKey.reset();
    if (m_pollWait) {
        m_env.context->scheduler()->cancel(m_pollWait);
        m_pollWait = 0;
    }
    withdrawActions();
}

// ---- Tasks ----

void CardDetailView::stateChanged() {
    // Loads come first because they depend on the state just changed: once a card brings a
    // printing, the history key changes and its load starts here.
    syncTasks(false);
    syncPoll(false);
    const Printing* printing = selectedPrinting();
    const std::string key = cardpage::actionsKey(
        m_card ? std::optional(m_card->id) : std::nullopt,
        printing ? std::optional(printing->id) : std::nullopt, m_model.watch().size());
    // The first key is only recorded; later ones republish when the card, the printing or the
    // number of watched entries differs, since the published actions hold copies of those values.
    const bool keyChanged = m_actionsKey && *m_actionsKey != key;
    m_actionsKey = key;
    if (keyChanged && m_onScreen) publishActions();
    scheduleRefresh();
}

void CardDetailView::historyChanged() {
    syncTasks(false);
    syncPoll(false);
    // Only the history panel reads the range and the history: the rest of the page stays as
    // it is, and so does the scroll position.
    m_refresh.request();
}

void CardDetailView::syncTasks(bool appearing) {
    // Changes made off screen start nothing; the next appearance loads with the values of that
    // moment.
    if (!m_onScreen) return;
    const std::string cardKey = cardpage::cardTaskKey(m_cardId, m_model.market());
    // Choosing another range alters the history key alone, so the card is not fetched again;
    // another market goes into both keys.
    if (appearing || m_cardKey != cardKey) {
        m_cardKey = cardKey;
        startCardTask();
    }
    const std::string historyKey = this->historyKey();
    if (appearing || m_historyKey != historyKey) {
        m_historyKey = historyKey;
        startHistoryTask();
    }
}

namespace {

// The model's side loads that a card load starts and never waits for.
void startSideLoads(AppModel& model) {
    // Each load starts only while its data is absent, so repeated card loads do not fetch games
    // already held or alerts already loaded.
    if (model.isSignedIn() && !model.alertsLoaded()) model.runner()->track(model.loadAlerts());
    if (model.games().empty()) model.runner()->track(model.loadGames());
}

}  // namespace

void CardDetailView::startCardTask() {
    startSideLoads(m_model);
    // The market is fixed at sending time and travels with the answer, so applyCard can tell
    // whether the user has switched since.
    const Market market = m_model.market();
    m_cardTask.start(
        *m_cardKey, this,
        [api = m_model.api(), id = m_cardId, market](std::stop_token stop) {
            return api->fetchCardDetail(id, market, stop);
        },
        [this, market](const Result<CardDetail>& result) { applyCard(result, market); });
}

void CardDetailView::startHistoryTask() {
    const Printing* printing = selectedPrinting();
    if (!printing) {
        // Without a printing there is nothing to ask for, and a load for an earlier printing must
        // not go on.
        m_historyTask.cancel();
        return;
    }
    // Copied because m_historyKey can be reset or replaced before the answer arrives.
    const std::string key = *m_historyKey;
    m_historyTask.start(
        key, this,
        [api = m_model.api(), id = printing->id, range = m_range, market = m_model.market(),
         condition = std::string(rawValue(m_condition))](std::stop_token stop) {
            return api->fetchPriceHistory(id, range, market, condition, stop);
        },
        [this, key](const Result<PriceHistory>& result) { applyHistory(result, key); });
}

// Fetches the card outside the keyed task, so neither leaving the page nor a new key cancels it;
// only the page's destruction requests a stop. The continuation runs after applyCard whatever the
// outcome, even when the answer was an error or was dropped.
void CardDetailView::requestCard(std::function<void()> then) {
    startSideLoads(m_model);
    const Market market = m_model.market();
    QPointer<CardDetailView> self(this);
    TaskRunner* runner = m_model.runner();
    auto fetched =
        runner->run([api = m_model.api(), id = m_cardId, market](
                        std::stop_token stop) { return api->fetchCardDetail(id, market, stop); },
                    m_lifetime);
    runner->later(fetched, [self, market, then = std::move(then)](Result<CardDetail> result) {
        // The runner can outlive the page, so the answer has to find out whether the page still
        // exists.
        if (!self) return;
        self->applyCard(result, market);
        if (then) then();
    });
}

void CardDetailView::requestHistory(std::function<void()> then) {
    const Printing* printing = selectedPrinting();
    if (!printing) {
        // The continuation runs even when no request is made, so a chain of steps does not stall
        // here.
        if (then) then();
        return;
    }
    const std::string key = historyKey();
    QPointer<CardDetailView> self(this);
    TaskRunner* runner = m_model.runner();
    auto fetched = runner->run(
        [api = m_model.api(), id = printing->id, range = m_range, market = m_model.market(),
         condition = std::string(rawValue(m_condition))](std::stop_token stop) {
            return api->fetchPriceHistory(id, range, market, condition, stop);
        },
        m_lifetime);
    runner->later(fetched, [self, key, then = std::move(then)](Result<PriceHistory> result) {
        if (!self) return;
        self->applyHistory(result, key);
        if (then) then();
    });
}

void CardDetailView::applyCard(const Result<CardDetail>& result, Market market) {
    // An answer for the market the page no longer shows is dropped, success or error.
    if (market != m_model.market()) return;
    if (!result.ok()) {
        const Failure& failure = result.failure();
        // A cancelled load says nothing about the card and must not replace the page with a
        // failure.
        if (failure.isCancellation()) return;
        // Only a login error that carries a wall leads to the sign-in content; one without it is
        // treated as an ordinary failure.
        if (const auto error = failure.as<APIError>();
            error && error->kind() == APIError::Kind::loginRequired && error->loginWall()) {
            m_wall = *error->loginWall();
        } else {
            m_failure =
                LoadFailure::from(failure.error(), m_model.clock()->steadyNow()).reported("card");
        }
        stateChanged();
        return;
    }
    CardDetail card = result.value();
    // Logs a view once per card: reloads for another market, a retry or a poll bring the same id
    // and are not counted again.
    if (!m_card || m_card->id != card.id) {
        Telemetry::log(TelemetryEvent::cardView(card.id, card.game, std::string(rawValue(market))));
    }
    // Must come before the move below, which empties card. The previous choice is passed in so
    // that a reload can take it into account.
    m_printingId = cardpage::printingAfterLoad(card, m_printingId);
    m_card = std::move(card);
    m_failure.reset();
    m_wall.reset();
    setWindowTitle(QString::fromStdString(m_card->name));
    stateChanged();
}

void CardDetailView::applyHistory(const Result<PriceHistory>& result, const std::string& key) {
    // If the range was changed while the request ran, the keys differ and the late answer is
    // dropped, so a chart never shows data for another choice.
    if (key != historyKey()) return;
    if (result.ok()) {
        m_history = result.value();
    } else {
        // A cancellation keeps the history already shown, while a real error clears it.
        if (result.failure().isCancellation()) return;
        m_history.reset();
    }
    historyChanged();
}

// Keeps one delayed poll waiting while the history is pending. It acts only when the pending state
// flips or the page appears; otherwise each model signal in between would restart the delay and
// could put the poll off indefinitely.
void CardDetailView::syncPoll(bool appearing) {
    const bool pending = historyPending();
    const bool changed = m_pendingSeen != pending;
    // Recorded even off screen, so the next call compares with the latest state; appearing forces
    // the check anyway.
    m_pendingSeen = pending;
    if (!m_onScreen || !(changed || appearing)) return;
    if (m_pollWait) {
        m_env.context->scheduler()->cancel(m_pollWait);
        m_pollWait = 0;
    }
    // Once pollNow has run, a history that is still pending does not schedule another poll.
    if (!pending || m_polledHistory) return;
    QPointer<CardDetailView> self(this);
    m_pollWait = m_env.context->scheduler()->after(pollDelay, [self] {
        if (!self) return;
        // The wait has fired, so its handle is cleared before anything can try to cancel it.
        self->m_pollWait = 0;
        self->pollNow();
    });
}

void CardDetailView::pollNow() {
    // Set before the request, because applying the card answer calls syncPoll again, which would
    // otherwise schedule a second wait.
    m_polledHistory = true;
    // Both run to their end: the card answer usually ends the pending state, which must not
    // stop the history request that follows it.
    QPointer<CardDetailView> self(this);
    requestCard([self] {
        if (self) self->requestHistory(nullptr);
    });
}

// ---- Window actions ----

void CardDetailView::publishActions() {
    // Offers the card's actions to the window once there is a card with a selected printing. The
    // actions may outlive the page, so those that open sheets check it first. The watch action
    // holds its own copy of printing and summary, which is why a changed selection has to publish
    // again.
    const Printing* printing = selectedPrinting();
    if (!m_card || !printing || !m_env.window) return;
    QPointer<CardDetailView> self(this);
    CardActions actions;
    actions.cardId = m_card->id;
    actions.add = [self] {
        if (self) self->openAdd();
    };
    actions.toggleWatch = [model = &m_model, id = printing->id, summary = cardSummary()] {
        model->toggleWatch(id, summary);
    };
    actions.watching = m_model.isWatched(printing->id);
    // With no link the buy action stays unset, which differs from an action that does nothing.
    if (const auto url = buyURL()) {
        actions.buy = [urls = m_env.context->urls(), link = QUrl(QString::fromStdString(*url))] {
            if (urls) urls->open(link);
        };
    }
    actions.alert = [self] {
        if (self) self->openAlert();
    };
    m_env.window->setCard(std::move(actions));
}

void CardDetailView::withdrawActions() {
    if (m_env.window) m_env.window->withdrawCard(m_cardId);
}

// ---- Sheets ----

void CardDetailView::presentSheets() {
    if (m_sheet) return;
    // A sheet needs the card's data, so requests made without a card are discarded rather than
    // kept for later.
    if (!m_card) {
        m_showAdd = m_showAlert = false;
        m_editing.reset();
        return;
    }
    const Printing* printing = selectedPrinting();
    QDialog* sheet = nullptr;
    // One sheet opens per call, in the order add, edit, alert. Adding starts from the selected
    // printing, while editing starts from the holding's own, which may be a different one.
    if (m_showAdd) {
        sheet = openHoldingSheet(this, m_model, cardSummary(), printingChoices(),
                                 printing ? std::optional(printing->id) : std::nullopt,
                                 std::nullopt, marketCurrency(), m_env.undo);
    } else if (m_editing) {
        sheet = openHoldingSheet(this, m_model, cardSummary(), printingChoices(),
                                 m_editing->printingId, m_editing, marketCurrency(), m_env.undo);
    } else if (m_showAlert) {
        const auto quote = currentQuote();
        std::optional<std::int64_t> alertPrinting;
        if (printing) alertPrinting = printing->id;
        sheet = openAlertSheet(this, m_model, cardSummary(), printingChoices(),
                               quote ? std::optional(quote->price) : std::nullopt, alertPrinting);
    }
    if (!sheet) return;
    m_sheet = sheet;
    // Clearing the requests together with the sheet pointer lets the next one open; a leftover
    // flag would bring the old sheet back on the next call.
    connect(sheet, &QDialog::finished, this, [this] {
        m_showAdd = false;
        m_showAlert = false;
        m_editing.reset();
        m_sheet = nullptr;
    });
}

// ---- Drawing ----

void CardDetailView::scheduleRefresh() {
    // The flag stays set until the next refreshNow, so a history-only request arriving in between
    // cannot reduce a pending full redraw.
    m_wholeRefresh = true;
    m_refresh.request();
}

void CardDetailView::refreshNow() {
    m_refresh.settle();
    // The light path needs an existing history panel and a card on show; in any other state the
    // whole body is built again.
    if (m_wholeRefresh || !m_historyPanel || content() != Content::card) {
        rebuild();
    } else {
        m_historyPanel->showState(*this, m_model);
    }
    m_wholeRefresh = false;
    emit refreshed();
}

void CardDetailView::rebuild() {
    cardpage::Sections sections{*this, m_model, m_env};
    sections.fill(m_body, m_historyPanel, m_image, m_imageFor);
    // New children of a shown widget would appear only on the next turn: show them now, so a
    // redraw is complete when it returns.
    for (QWidget* child : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A new child counts as hidden without having been told to hide, so it is shown; one that
        // a section hid explicitly fails both tests and stays hidden.
        if (!child->isHidden() || !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            child->show();
        }
    }
}

}  // namespace marrowby
