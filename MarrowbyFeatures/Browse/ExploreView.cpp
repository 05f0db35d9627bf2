/*
 * Runs the card search page: a text field drives a debounced first-page request, a button fetches
 * further pages, and one column shows the outcome. Each edit, answer or failure changes the state
 * members and then calls render(), which asks section() what to display and adjusts the widgets to
 * match. Requests go through the task runner with a Sent record of the text, an id and a
 * generation, and the answer handlers use that record to tell current answers from outdated ones.
 * Timers come from the context's scheduler, and their handles are kept so that a wait can be
 * replaced or cancelled. The constructor sends no search itself; the page's first appearance
 * schedules it.
 */
#include "MarrowbyFeatures/Browse/ExploreView.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/API/SearchExamples.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Browse/CardGrid.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Browse/ExploreHome.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <unordered_set>

namespace marrowby {

namespace {

// The returned box becomes the content's parent. render() relies on this: it shows or hides
// parentWidget() of the progress bar and the header, so that the margins vanish together with the
// content.
QWidget* padded(QWidget* content, const QMargins& margins) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    addByContent(layout, content);
    return box;
}

}  // namespace

// The query is filled in last because each arg() call replaces the lowest placeholder left, so a
// typed "%2" would otherwise be taken for one. A total of 1 gives "1 result for", while 0 or 2
// gives "results".
QString ExploreView::title(std::int64_t total, const QString& query) {
    return QStringLiteral("%1 result%2 for \u201C%3\u201D")
        .arg(total)
        .arg(total == 1 ? QString() : QStringLiteral("s"))
        .arg(query);
}

// With 45 cards found and 40 shown the remainder is 5, and the smaller of that and pageSize is
// returned. The result would be negative if more were shown than the total, so render() calls this
// only while cards are still missing.
std::int64_t ExploreView::moreCount(std::int64_t total, std::size_t shown) {
    return std::min<std::int64_t>(total - static_cast<std::int64_t>(shown), pageSize);
}

ExploreView::ExploreView(const PageEnv& env, const QString& query, QWidget* parent)
    : NavPage(parent), m_env(env), m_query(query) {
    setWindowTitle(QStringLiteral("Explore"));
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Name, number (%1, %2) or set")
                                    .arg(QString::fromUtf8(SearchExamples::codeNumber),
                                         QString::fromUtf8(SearchExamples::printedNumber)));
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumWidth(280);
    m_field->setText(query);
    m_field->hide();
    // Connected after the initial setText(), so filling in the starting query does not count as an
    // edit and starts no search before the page is shown.
    connect(m_field, &QLineEdit::textChanged, this, &ExploreView::textChanged);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 12, 0, 12);
    m_column->setSpacing(24);

    m_progress = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as the length of a search is unknown.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Searching"));
    m_column->addWidget(padded(m_progress, QMargins(24, 40, 24, 0)));

    m_showing = new QLabel;
    m_showing->setFont(Theme::mono(12, FontWeight::regular));
    QPalette palette = m_showing->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    m_showing->setPalette(palette);
    m_header = new SignHeader(QString(), QStringLiteral("検索"), Theme::accent(), m_showing);
    m_column->addWidget(padded(m_header, QMargins(24, 0, 24, 0)));

    m_grid = new CardGridView(env, true);
    m_column->addWidget(m_grid);

    m_moreRow = new QWidget;
    auto* more = new QHBoxLayout(m_moreRow);
    more->setContentsMargins(0, 8, 0, 0);
    m_more = new GlassButtonStyle(QString());
    more->addStretch(1);
    addByContent(more, m_more);
    more->addStretch(1);
    connect(m_more, &QPushButton::clicked, this, &ExploreView::loadMore);
    m_column->addWidget(m_moreRow);
    m_column->addStretch(1);
    m_scroll->setWidget(content);

    if (m_env.window) {
        // Handles a focus request only while the page is on screen. For a hidden page, showEvent()
        // picks up the pending flag through focusIfPending().
        connect(m_env.window, &WindowState::searchRequestChanged, this, [this] {
            if (isVisible()) focusField();
        });
    }
    render();
}

// The scheduled callbacks capture a plain `this`, so their waits must be cancelled before the page
// goes. Answers from the runner hold a QPointer instead and drop themselves. The context may be
// null here, whereas the search methods need it to be set.
ExploreView::~ExploreView() {
    m_stop.request_stop();
    if (Scheduler* scheduler = m_env.context ? m_env.context->scheduler() : nullptr) {
        scheduler->cancel(m_wait);
        scheduler->cancel(m_retryWait);
        scheduler->cancel(m_focusWait);
    }
}

AppModel& ExploreView::model() const {
    return *m_env.context->model();
}

QList<QWidget*> ExploreView::toolbarItems() const {
    return {m_field};
}

QString ExploreView::trimmedQuery() const {
    const std::string text = m_query.toStdString();
    return QString::fromStdString(std::string(Unicode::trimBlanks(text)));
}

// If the field already holds the text, setText() would emit no signal, so a differing m_query is
// brought into line by calling the handler directly. When both match already, nothing is searched
// again.
void ExploreView::setQuery(const QString& text) {
    // The field reports the change, as typing would.
    if (m_field->text() != text) {
        m_field->setText(text);
    } else if (m_query != text) {
        textChanged(text);
    }
}

void ExploreView::textChanged(const QString& text) {
    m_query = text;
    // Makes a further page still on its way outdated, even if the user later types the same text
    // back.
    ++m_generation;
    scheduleSearch();
}

// Each call replaces the previous wait, so a burst of keystrokes sends one request, made once the
// text has rested for the debounce time. Blank text cancels the wait and sends nothing.
void ExploreView::scheduleSearch() {
    Scheduler* scheduler = m_env.context->scheduler();
    scheduler->cancel(m_wait);
    m_wait = 0;
    if (trimmedQuery().isEmpty()) {
        // Spaces alone: the grid of an earlier search goes, nothing is asked.
        if (!m_results.empty()) {
            m_results.clear();
            m_grid->setCards({});
        }
        render();
        return;
    }
    m_wait = scheduler->after(debounce, [this] {
        m_wait = 0;
        sendFirstPage(m_query);
    });
    render();
}

// Uses its own wait handle, so neither an edit nor hiding the page cancels a retry. The text is
// fixed at the press; if it is edited in the meantime, applyFirstPage() or failFirstPage() ignores
// the answer because the query no longer matches.
void ExploreView::retry() {
    m_failure.reset();
    render();
    const QString typed = m_query;
    Scheduler* scheduler = m_env.context->scheduler();
    scheduler->cancel(m_retryWait);
    m_retryWait = scheduler->after(debounce, [this, typed] {
        m_retryWait = 0;
        sendFirstPage(typed);
    });
}

void ExploreView::sendFirstPage(const QString& typed) {
    const std::string trimmed(Unicode::trimBlanks(typed.toStdString()));
    if (trimmed.empty()) return;
    // Keeps the text as typed, not trimmed, because the answer is later compared with m_query,
    // which is untrimmed too.
    const Sent sent{typed, ++m_nextId, m_generation};
    m_lastSearch = sent.id;
    m_searching = true;
    render();
    QPointer<ExploreView> self(this);
    TaskRunner* runner = model().runner();
    // The task captures what it needs at sending time and nothing of the page, so it can run on
    // after the page is gone. Passing m_stop lets the destructor ask it to end.
    auto searched = runner->run(
        [api = model().api(), trimmed, market = model().market()](std::stop_token stop) {
            return api->searchCards(trimmed, std::nullopt, market, 1, stop);
        },
        m_stop);
    runner->later(searched, [self, sent, trimmed](Result<CardList> result) {
        if (!self) return;
        if (result.ok()) {
            self->applyFirstPage(sent, trimmed, std::move(result).value());
        } else {
            self->failFirstPage(sent, result.failure());
        }
    });
}

void ExploreView::applyFirstPage(const Sent& sent, const std::string& trimmed, CardList answer) {
    // Only the newest request may end the searching state. If searches 1 and 2 are both out and 1
    // answers first, m_lastSearch is 2 and the flag stays set.
    if (sent.id == m_lastSearch) m_searching = false;
    if (m_query != sent.query) {
        render();
        return;
    }
    m_results = std::move(answer.items);
    m_total = answer.page.total;
    m_page = 1;
    m_failure.reset();
    // The list starts over, so a further page requested for the previous list must not be appended
    // to this one; the changed generation makes applyNextPage() drop it.
    ++m_generation;
    Telemetry::log(TelemetryEvent::search(TelemetryEvent::searchKindOf(trimmed), m_total));
    m_grid->setCards(m_results);
    render();
}

void ExploreView::failFirstPage(const Sent& sent, const Failure& failure) {
    if (sent.id == m_lastSearch) m_searching = false;
    // A cancelled or outdated request is no failure to show: the cards and any earlier failure
    // stay as they are.
    if (failure.isCancellation() || m_query != sent.query) {
        render();
        return;
    }
    // The cards have to go, because section() reports a failure only while the result list is
    // empty.
    m_results.clear();
    m_grid->setCards({});
    ++m_generation;
    m_failure = LoadFailure::from(failure.error(), model().clock()->steadyNow()).reported("search");
    render();
}

void ExploreView::loadMore() {
    const std::string trimmed(Unicode::trimBlanks(m_query.toStdString()));
    // One further page at a time: a second press before the answer would ask for the same page,
    // since m_page moves on only when the answer is applied.
    if (trimmed.empty() || m_loadingMore) return;
    m_loadingMore = true;
    const Sent sent{m_query, ++m_nextId, m_generation};
    m_lastMore = sent.id;
    render();
    QPointer<ExploreView> self(this);
    TaskRunner* runner = model().runner();
    auto searched = runner->run(
        [api = model().api(), trimmed, market = model().market(),
         page = m_page + 1](std::stop_token stop) {
            return api->searchCards(trimmed, std::nullopt, market, page, stop);
        },
        m_stop);
    runner->later(searched, [self, sent](Result<CardList> result) {
        if (!self) return;
        self->applyNextPage(sent, std::move(result));
    });
}

void ExploreView::applyNextPage(const Sent& sent, Result<CardList> result) {
    // Cleared before the checks below, so that the button becomes usable again even when the
    // answer is dropped.
    if (sent.id == m_lastMore) m_loadingMore = false;
    // The text alone is not enough: changing "abc" to "ab" and back gives an equal query, but the
    // generation has risen by two and the list may have been replaced.
    const bool current = m_query == sent.query && m_generation == sent.generation;
    if (!current || (!result.ok() && result.failure().isCancellation())) {
        render();
        return;
    }
    if (!result.ok()) {
        // Stored, not shown while cards are: the button asks for the same page again.
        m_failure = LoadFailure::from(result.failure().error(), model().clock()->steadyNow())
                        .reported("search");
        render();
        return;
    }
    CardList answer = std::move(result).value();
    std::vector<CardSummary> added = appendable(m_results, std::move(answer.items));
    m_results.insert(m_results.end(), added.begin(), added.end());
    m_total = answer.page.total;
    // The page counts as loaded even if all its cards were left out as already shown, so the next
    // press asks for the one after it. A failed request returns earlier and leaves the number
    // alone.
    m_page += 1;
    m_grid->appendCards(added);
    render();
}

// With 1, 2 and 3 shown, a page of 3, 4, 4 adds 4, 4. The order of the page is kept.
std::vector<CardSummary> ExploreView::appendable(const std::vector<CardSummary>& shown,
                                                 std::vector<CardSummary> page) {
    std::unordered_set<std::int64_t> ids;
    ids.reserve(shown.size());
    for (const CardSummary& card : shown) ids.insert(card.id);
    // Only the ids shown before this page are left out: repeats within the page all come in.
    std::vector<CardSummary> added;
    added.reserve(page.size());
    for (CardSummary& card : page) {
        if (!ids.count(card.id)) added.push_back(std::move(card));
    }
    return added;
}

void ExploreView::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // must not trigger a new search.
    if (event->spontaneous()) return;
    focusIfPending();
    // Every appearance asks for the first page again, replacing any further pages.
    scheduleSearch();
}

// Only a search still waiting is dropped. A request already sent goes on, and its answer is
// applied even while the page is hidden.
void ExploreView::hideEvent(QHideEvent* event) {
    NavPage::hideEvent(event);
    if (event->spontaneous()) return;
    // The keyed search belongs to the page on screen.
    m_env.context->scheduler()->cancel(m_wait);
    m_wait = 0;
}

void ExploreView::focusIfPending() {
    WindowState* window = m_env.window;
    if (!window || !window->pendingSearchFocus()) return;
    Scheduler* scheduler = m_env.context->scheduler();
    scheduler->cancel(m_focusWait);
    // The pending flag is cleared only after the field has been given focus, so a wait cancelled
    // before it fires leaves the request standing. The window is held weakly because it may be
    // gone by then.
    m_focusWait = scheduler->after(focusDelay, [this, window = QPointer<WindowState>(window)] {
        m_focusWait = 0;
        focusField();
        if (window && window->pendingSearchFocus()) window->setPendingSearchFocus(false);
    });
}

void ExploreView::focusField() {
    ++m_focusCount;
    // With the shortcut reason QLineEdit selects its text if nothing is selected yet, so typing
    // replaces the old search.
    m_field->setFocus(Qt::ShortcutFocusReason);
}

// The order of the tests sets the priority. Blank text wins over everything, even leftover cards.
// A failure comes before progress, so it stays visible while a new search runs, until that search
// is answered. Cards hide both, which keeps the earlier list on screen during a new search.
ExploreView::Section ExploreView::section() const {
    if (trimmedQuery().isEmpty()) return Section::home;
    if (m_failure && m_results.empty()) {
        return m_failure->isCooldown() ? Section::cooldown : Section::failure;
    }
    if (m_searching && m_results.empty()) return Section::progress;
    if (m_results.empty()) return Section::noCards;
    return Section::results;
}

void ExploreView::showHome(bool shown) {
    if (shown && !m_home) {
        QPointer<ExploreView> self(this);
        m_home = makeExploreHome(m_env, [self](const QString& text) {
            if (self) self->setQuery(text);
        });
        m_column->insertWidget(0, m_home);
    } else if (!shown && m_home) {
        // The home screen's own example chip may be what changed the text: it is still running
        // its click, so the page goes once that has returned.
        m_column->removeWidget(m_home);
        // Hidden at once, because deleteLater() acts only when control is back in the event loop
        // and the page would stay visible until then.
        m_home->hide();
        m_home->deleteLater();
        m_home = nullptr;
    }
}

void ExploreView::setFailureView(QWidget* view) {
    delete m_failureView;
    m_failureView = view;
    if (view) m_column->insertWidget(m_home ? 1 : 0, view);
}

// Can be called after any change of state, as it derives everything from the current members and
// creates the home, failure and empty views only when needed.
void ExploreView::render() {
    const Section now = section();
    showHome(now == Section::home);
    if (now != Section::failure && now != Section::cooldown) {
        setFailureView(nullptr);
        m_failureShown.reset();
    } else if (m_failureShown != m_failure) {
        m_failureShown = m_failure;
        if (now == Section::failure) {
            setFailureView(new EmptyState(QStringLiteral("Couldn't search"),
                                          QString::fromStdString(m_failure->message()),
                                          QStringLiteral("wifi.exclamationmark")));
        } else {
            QPointer<ExploreView> self(this);
            auto* view = new CooldownView(
                model().clock(), m_failure->until(), m_failure->seconds(),
                QStringLiteral("Your collection and set lists are never limited."), [self] {
                    if (self) self->retry();
                });
            setFailureView(padded(view, QMargins(24, 40, 24, 0)));
        }
    }
    m_progress->parentWidget()->setVisible(now == Section::progress);
    if (now == Section::noCards && !m_noCards) {
        // Made when first needed: a launch on the home screen never shows it.
        m_noCards = new EmptyState(
            QStringLiteral("No cards found"),
            QStringLiteral("Try a name, a card number like %1 or %2, or a set code like %3.")
                .arg(QString::fromUtf8(SearchExamples::codeNumber),
                     QString::fromUtf8(SearchExamples::printedNumber),
                     QString::fromUtf8(SearchExamples::setCode)),
            QStringLiteral("magnifyingglass"));
        // Placed directly before the header's box by looking up its position, since a home or
        // failure view at the top shifts the indexes.
        m_column->insertWidget(m_column->indexOf(m_header->parentWidget()), m_noCards);
    }
    if (m_noCards) m_noCards->setVisible(now == Section::noCards);
    const bool results = now == Section::results;
    m_header->parentWidget()->setVisible(results);
    m_grid->setVisible(results);
    // With 40 of 45 cards loaded the button row shows; at 45 of 45 it goes. This also keeps
    // moreCount() above zero below.
    const bool more = results && static_cast<std::int64_t>(m_results.size()) < m_total;
    m_moreRow->setVisible(more);
    if (results) {
        m_header->titleLabel()->setText(title(m_total, m_query));
        m_header->setAccessibleName(m_header->titleLabel()->text());
        m_showing->setText(QStringLiteral("showing %1").arg(m_results.size()));
    }
    if (more) {
        const QString label =
            m_loadingMore
                ? QStringLiteral("Loading…")
                : QStringLiteral("Show %1 more").arg(moreCount(m_total, m_results.size()));
        m_more->setText(label);
        m_more->setAccessibleName(label);
        m_more->setEnabled(!m_loadingMore);
    }
}

}  // namespace marrowby
