/*
 * Draws a panel for each set the user has started and refines it as slower answers come in. Model
 * signals and show events lead to render(), which rebuilds the panel list from startedSets(), and
 * to startLoad(), which fills a queue that loadNext() drains one request at a time: set details
 * first, then one completion for the held cards. Each answer's callback calls loadNext() again, so
 * the chain drives itself until nothing is left. m_loadedKey marks a load as live; stopLoad()
 * clears it with the queue, while m_sets and m_completion outlive hiding.
 */
#include "MarrowbyFeatures/Collection/CollectionSetsProgress.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Components/ProgressMeter.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace marrowby {

namespace {

// The length goes along because a string_view need not end in a null byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QLabel* noteLabel(const QString& text, const QColor& tint, QWidget* parent) {
    return textLabel(text, Theme::mono(12, FontWeight::regular), tint, parent);
}

// Narrows without wrapping: 3000000000 becomes 2147483647 and -1 becomes 0.
int clampCount(std::int64_t count) {
    return int(std::clamp<std::int64_t>(count, 0, std::numeric_limits<int>::max()));
}

}  // namespace

// The model is dereferenced in the initialiser list and kept as a plain pointer, so it must not be
// null and must outlive the widget.
CollectionSetsProgress::CollectionSetsProgress(AppModel* model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_detailTask(model->runner()),
      m_completionTask(model->runner()) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_started = noteLabel({}, Theme::secondary(), this);
    auto* header = new SignHeader(QStringLiteral("Set progress"), QStringLiteral("残り"),
                                  Theme::accent(), nullptr, this);
    header->setTrailing(m_started);
    m_column->addWidget(header);

    // Hidden, it renders nothing: showing it renders from the lists then current.
    connect(m_model, &AppModel::itemsChanged, this, [this] {
        // Dropped even while hidden, since the next show would otherwise render from stale counts.
        m_held.reset();
        if (!m_visible) return;
        render();
        // startLoad() acts when the number of holdings or the market changed. Swapping a card for
        // one of another set keeps that number, and queueNewSets() then picks the set up.
        startLoad(false);
        queueNewSets();
    });
    connect(m_model, &AppModel::marketChanged, this, [this] {
        // No render here: startLoad() does one itself when it drops the old market's completion.
        if (m_visible) startLoad(false);
    });
    // Summaries that arrive after the load began can start sets of their own.
    connect(m_model, &AppModel::cardsChanged, this, [this] {
        // Cards are not part of loadKey(), so a card change alone would not get past the early
        // return of startLoad(); looking for new sets is enough.
        m_held.reset();
        if (!m_visible) return;
        render();
        queueNewSets();
    });
}

CollectionSetsProgress::~CollectionSetsProgress() = default;

// Counts cards, not copies: qty is not read. Cards 7, 7 and 9 of set 3 and card 4 of set 1 give
// the pairs (1,4), (3,7), (3,9) once sorted and made unique, and so one owned in set 1 and two in
// set 3.
std::vector<StartedSet> CollectionSetsProgress::heldPerSet(
    const std::vector<CollectionItem>& items,
    const std::unordered_map<std::int64_t, CardSummary>& cards) {
    // Pairs sorted once rather than a set per set: a big collection counts in one pass.
    std::vector<std::pair<std::int64_t, std::int64_t>> held;
    held.reserve(items.size());
    for (const CollectionItem& item : items) {
        const auto card = cards.find(item.cardId);
        // Without its summary a card's set is unknown, so the holding counts nowhere until the
        // summary arrives.
        if (card == cards.end()) continue;
        held.emplace_back(card->second.setId, card->second.id);
    }
    // Sorting comes first because unique() drops neighbouring duplicates alone, and the grouping
    // below needs each set's pairs side by side.
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    std::vector<StartedSet> counts;
    for (const auto& [setId, cardId] : held) {
        if (counts.empty() || counts.back().setId != setId) counts.push_back({setId, 0});
        ++counts.back().owned;
    }
    return counts;
}

std::vector<StartedSet> CollectionSetsProgress::byCompletion(
    std::vector<StartedSet> held, const std::map<std::int64_t, SetDetail>& sets) {
    auto ratio = [&sets](const StartedSet& entry) {
        const auto detail = sets.find(entry.setId);
        // A size of 0 counts as 1, which keeps the division defined.
        const double d =
            detail == sets.end() ? 1.0 : double(std::max<std::int64_t>(1, detail->second.cards));
        return double(entry.owned) / d;
    };
    // Stable, so equal ratios keep the set id order that heldPerSet() produced.
    std::stable_sort(held.begin(), held.end(),
                     [&](const StartedSet& a, const StartedSet& b) { return ratio(a) > ratio(b); });
    return held;
}

std::vector<StartedSet> CollectionSetsProgress::startedSets(
    const std::vector<CollectionItem>& items,
    const std::unordered_map<std::int64_t, CardSummary>& cards,
    const std::map<std::int64_t, SetDetail>& sets) {
    return byCompletion(heldPerSet(items, cards), sets);
}

// Counts on first use after a reset. byCompletion() sorts a copy, so m_held itself stays in set id
// order.
std::vector<StartedSet> CollectionSetsProgress::startedSets() const {
    if (!m_held) m_held = heldPerSet(m_model->items(), m_model->cards());
    return byCompletion(*m_held, m_sets);
}

QString CollectionSetsProgress::loadKey() const {
    return QString::number(m_model->items().size()) + QLatin1Char('|') +
           qs(rawValue(m_model->market()));
}

// Counts m_panels, so render() must have stored the new panels before it calls this.
QString CollectionSetsProgress::startedText() const {
    return QStringLiteral("%1 started").arg(m_panels.size());
}

// A rarity named "Rare" with 3 of 10 owned reads "Rare 3/10".
QString CollectionSetsProgress::rarityText(const Completion::Rarity& rarity) {
    return QStringLiteral("%1 %2/%3").arg(qs(rarity.name)).arg(rarity.owned).arg(rarity.total);
}

// Spontaneous events come from the window system, such as a minimised window being restored; the
// widget was not hidden by the program then, so the load is left as it is.
void CollectionSetsProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    m_visible = true;
    render();
    startLoad(true);
}

// Ends the load along with the visibility. The next show asks again just for sets whose detail is
// not in m_sets.
void CollectionSetsProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    m_visible = false;
    stopLoad();
}

// Returns the load to its idle state. Without a key queueNewSets() and loadNext() do nothing, and
// clearing m_asked lets a set whose detail failed be asked for in the next load.
void CollectionSetsProgress::stopLoad() {
    m_detailTask.cancel();
    m_completionTask.cancel();
    m_loadedKey.reset();
    m_queue.clear();
    m_asked.clear();
    m_completionAsked = false;
}

// With `appearing` an unchanged key still loads again unless a request is running; otherwise an
// unchanged key returns at once.
void CollectionSetsProgress::startLoad(bool appearing) {
    const QString key = loadKey();
    // Edits that keep the number of holdings and the market start nothing.
    if (m_loadedKey == key && (!appearing || isLoading())) return;
    // A replaced load stops: none of its answers is written and it asks for nothing more, so a
    // slow old market's completion never lands over the new one.
    stopLoad();
    // Set after stopLoad(), which resets it, and before loadNext(), which does nothing without it.
    m_loadedKey = key;
    // Another market's completion is never shown while this one's loads.
    if (m_completion && m_completionMarket != m_model->market()) {
        // Rendering right after the reset puts the panels back on their local counts while the new
        // request runs.
        m_completion.reset();
        render();
    }
    // Queued in display order, so the upper panels get their names first. Details already stored
    // are not asked for again, so a change of market mostly costs a new completion.
    for (const StartedSet& entry : startedSets())
        if (!m_sets.contains(entry.setId) && m_asked.insert(entry.setId).second)
            m_queue.push_back(entry.setId);
    loadNext();
}

// Extends a live load without restarting it. m_asked keeps a set that failed from being requested
// again at each model change.
void CollectionSetsProgress::queueNewSets() {
    if (!m_loadedKey) return;
    bool added = false;
    for (const StartedSet& entry : startedSets())
        if (!m_sets.contains(entry.setId) && m_asked.insert(entry.setId).second) {
            m_queue.push_back(entry.setId);
            added = true;
        }
    // While a request is running this returns at once, and that request's callback reaches the new
    // sets later.
    if (added) loadNext();
}

// One step of the load. Both callbacks below come back here, so a task must no longer count as
// running when its callback is called, or the chain would stop at this check.
void CollectionSetsProgress::loadNext() {
    if (!m_loadedKey || isLoading()) return;
    while (!m_queue.empty()) {
        const std::int64_t id = m_queue.front();
        m_queue.pop_front();
        if (m_sets.contains(id)) continue;
        // The work captures the api handle and the id but not the widget; widget state is touched
        // in the callback.
        m_detailTask.start(
            QString::number(id), this,
            [api = m_model->api(), id](std::stop_token stop) {
                return api->fetchSetDetail(id, stop);
            },
            [this, id](Result<SetDetail> detail) {
                // A failure leaves the panel on its local counts, silently.
                if (detail.ok()) {
                    m_sets.emplace(id, std::move(detail).value());
                    render();
                }
                // Also reached after a failure, so one set that fails does not hold up the rest or
                // the completion.
                loadNext();
            });
        // The callback above resumes the queue, so a call starts at most one request.
        return;
    }
    if (m_completionAsked) return;
    // Set before the request, so the loadNext() in its callback ends above instead of asking again
    // without end.
    m_completionAsked = true;
    std::vector<std::int64_t> cardIds;
    {
        // Several holdings of one card send its id once, in ascending order.
        std::set<std::int64_t> distinct;
        for (const CollectionItem& item : m_model->items()) distinct.insert(item.cardId);
        cardIds.assign(distinct.begin(), distinct.end());
    }
    m_completionTask.start(
        *m_loadedKey, this,
        [api = m_model->api(), cardIds = std::move(cardIds),
         market = m_model->market()](std::stop_token stop) {
            return api->fetchCompletion(cardIds, market, std::nullopt, stop);
        },
        [this, market = m_model->market()](Result<Completion> result) {
            // The market captured with the request, which startLoad() later compares with the
            // current one.
            m_completionMarket = market;
            // A failure also drops an earlier completion, and the panels go back to their local
            // counts.
            if (result.ok())
                m_completion = std::move(result).value();
            else
                m_completion.reset();
            render();
            // Picks up sets that were queued while the completion was under way.
            loadNext();
        });
}

// Null without a completion or when it does not cover the set. The pointer reaches into
// m_completion, so it must not be kept past a change of it.
const Completion::SetProgress* CollectionSetsProgress::progressOf(std::int64_t setId) const {
    if (!m_completion) return nullptr;
    for (const Completion::SetProgress& progress : m_completion->items)
        if (progress.set.id == setId) return &progress;
    return nullptr;
}

// Expects frame, title and meter from render(); the tag and the rarities are made and deleted here
// as the data allows.
void CollectionSetsProgress::fillPanel(Panel& panel, const StartedSet& entry) {
    const auto detail = m_sets.find(entry.setId);
    const bool loaded = detail != m_sets.end();
    // render() makes the title a QPushButton, though Panel holds it as a QWidget.
    auto* title = static_cast<QPushButton*>(panel.title);
    title->setText(loaded ? qs(detail->second.name) : QStringLiteral("Set %1").arg(entry.setId));
    title->setAccessibleName(title->text());
    title->setProperty("setName", loaded ? qs(detail->second.name) : QString());

    // Relies on render() adding the title row to the frame's layout first; another item placed
    // before it would break this walk.
    auto* line =
        static_cast<QHBoxLayout*>(panel.title->parentWidget()->layout()->itemAt(0)->layout());
    const QString game = loaded ? qs(detail->second.game) : QString();
    if (panel.tag && (!loaded || panel.tag->property("game").toString() != game)) {
        // Deleting a widget also takes it out of its layout.
        delete panel.tag;
        panel.tag = nullptr;
    }
    if (loaded && !panel.tag) {
        panel.tag =
            new GameTag(GameSign::of(std::string_view(detail->second.game)), false, panel.frame);
        panel.tag->setProperty("game", game);
        // Index 1 lies between the title and the stretch.
        line->insertWidget(1, panel.tag);
    }

    const Completion::SetProgress* progress = progressOf(entry.setId);
    if (progress) {
        std::optional<QString> toFinish;
        if (progress->missingCost)
            toFinish =
                qs(MoneyFormat::format(*progress->missingCost, false, m_model->locale().name));
        panel.meter->setValues(clampCount(progress->owned), clampCount(progress->total),
                               std::move(toFinish));
    } else {
        // Until the size is known the owned count serves as the total, so 3 held cards read 3 of
        // 3.
        const int total = loaded ? clampCount(detail->second.cards) : std::max(1, entry.owned);
        panel.meter->setValues(entry.owned, total, std::nullopt);
    }

    // Each set's detail arriving renders every panel: only changed rarities are made again.
    QStringList rarityTexts;
    // Each text holds what a label's look depends on, such as "R|Rare 4/4|done"; the ending
    // matters because completeness changes the colour. Without progress the list is empty and old
    // labels go.
    if (progress) {
        for (const Completion::Rarity& rarity : progress->rarities)
            rarityTexts << qs(rarity.code) + QLatin1Char('|') + rarityText(rarity) +
                               (rarity.owned == rarity.total ? QLatin1String("|done")
                                                             : QLatin1String());
    }
    if (panel.rarityTexts == rarityTexts) return;
    panel.rarityTexts = std::move(rarityTexts);
    // Takes the labels and their layout with it; on a new panel the pointer is null and nothing
    // happens.
    delete panel.rarities;
    panel.rarities = nullptr;
    if (progress && !progress->rarities.empty()) {
        panel.rarities = new QWidget(panel.frame);
        auto* flow = new FlowLayout(panel.rarities, 10, 6);
        for (const Completion::Rarity& rarity : progress->rarities) {
            QLabel* label =
                noteLabel(rarityText(rarity),
                          rarity.owned == rarity.total ? Theme::accent() : Theme::secondary(),
                          panel.rarities);
            label->setObjectName(qs(rarity.code));
            flow->addWidget(label);
        }
        static_cast<QVBoxLayout*>(panel.frame->layout())->addWidget(panel.rarities);
    }
}

// Reuses the widgets of sets still started, builds the missing ones and deletes the rest, so an
// arriving answer does not recreate the whole list.
void CollectionSetsProgress::render() {
    const std::vector<StartedSet> started = startedSets();
    // The old order is noted first because the loop below takes reused panels out of m_panels.
    std::vector<std::int64_t> before;
    before.reserve(m_panels.size());
    for (const Panel& panel : m_panels) before.push_back(panel.setId);
    std::vector<Panel> panels;
    panels.reserve(started.size());
    for (const StartedSet& entry : started) {
        auto old = std::find_if(m_panels.begin(), m_panels.end(),
                                [&](const Panel& panel) { return panel.setId == entry.setId; });
        Panel panel;
        if (old != m_panels.end()) {
            // Copies pointers, so erasing the old entry deletes no widget. What is left in
            // m_panels after the loop belongs to sets no longer started.
            panel = *old;
            m_panels.erase(old);
        } else {
            panel.setId = entry.setId;
            auto* hud = new HUDPanel(Theme::violet(), Theme::surface(), this);
            hud->setPadding(14);
            auto* column = new QVBoxLayout(hud);
            // The panel's own margins already hold its bleed and padding.
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            auto* line = new QHBoxLayout;
            line->setSpacing(10);
            column->addLayout(line);
            auto* title = new QPushButton(hud);
            title->setFlat(true);
            title->setCursor(Qt::PointingHandCursor);
            title->setFont(Theme::display(14, FontWeight::semibold));
            title->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; "
                                                "background: transparent; padding: 0; "
                                                "text-align: left; }")
                                     .arg(Theme::text().name()));
            // The name is read at the click, since the detail may arrive long after the button was
            // made.
            connect(title, &QPushButton::clicked, this, [this, title, id = entry.setId] {
                NavStack::pushFrom(
                    this, SetRoute{id, title->property("setName").toString().toStdString()});
            });
            line->addWidget(title);
            line->addStretch(1);
            panel.frame = hud;
            panel.title = title;
            panel.meter = new ProgressMeter(hud);
            column->addWidget(panel.meter);
        }
        fillPanel(panel, entry);
        panels.push_back(panel);
    }
    // Title, tag, meter and rarities are children of the frame and go with it.
    for (const Panel& gone : m_panels) delete gone.frame;
    m_panels = std::move(panels);
    // Panels follow the header in display order; the same order keeps the layout as it is.
    const bool reordered =
        !std::equal(before.begin(), before.end(), m_panels.begin(), m_panels.end(),
                    [](std::int64_t id, const Panel& panel) { return panel.setId == id; });
    // An added or removed set changes the list of ids and lands here too. Taking all frames out
    // before adding them again gives the new order, with the header still on top.
    if (reordered) {
        for (const Panel& panel : m_panels) m_column->removeWidget(panel.frame);
        for (const Panel& panel : m_panels) {
            m_column->addWidget(panel.frame);
            // A child made under a widget already on screen stays hidden in Qt until it is shown.
            panel.frame->show();
        }
    }
    m_started->setText(startedText());
    // Sent last, so listeners find the new panels and the new count in place.
    emit changed();
}

}  // namespace marrowby
