/*
 * Runs the page of one set from three separate requests: the set's details, its cards and the
 * completion of the user's holdings. Showing the page starts them and hiding it cancels the last
 * two. Answers and model signals update the members first; recompute() then derives the visible
 * rows and counts, and the render methods bring the widgets in line. Header, chips and status
 * widgets share one column, where replace() swaps them. Sort, rarity and market changes load the
 * cards again, while the ownership filter and check-off mode work on the cards already loaded.
 */
#include "MarrowbyFeatures/Sets/DesktopSetDetailView.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Components/ProgressMeter.h"
#include "MarrowbyFeatures/Sets/CheckOffBar.h"
#include "MarrowbyFeatures/Sets/Collected.h"
#include "MarrowbyFeatures/Sets/SetCardGrid.h"
#include "MarrowbyFeatures/Sets/SetsParts.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ChipRow.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace marrowby {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A widget with a vertical layout that pads its content horizontally.
QWidget* padded(QWidget* content, int horizontal) {
    // The box has no parent yet; it gets one when the caller puts it into a layout.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(horizontal, 0, horizontal, 0);
    layout->addWidget(content);
    return box;
}

}  // namespace

// Builds whatever needs no answer from the service. No request starts here: the first show event
// does that through appear().
DesktopSetDetailView::DesktopSetDetailView(const PageEnv& env, std::int64_t setId,
                                           const QString& title, QWidget* parent)
    : NavPage(parent),
      m_env(env),
      m_model(env.context->model()),
      m_setId(setId),
      m_title(title),
      m_cardTask(env.context->model()->runner()),
      m_progressTask(env.context->model()->runner()) {
    refreshTitle();
    // Also fills m_column, which the lines below and replace() insert into, so it has to come
    // before them.
    m_scroll = scrollingPage(this, QMargins(0, 12, 0, 12), 16, &m_column);

    // Created before the grid, which takes the pointer.
    m_bar = new CheckOffBar(m_model, this);
    m_grid = new SetCardGrid(env, m_bar);
    m_column->addWidget(m_grid);
    m_column->addStretch(1);

    // Toolbar items: owned by the page, shown by the window while the page is on top.
    m_toggle = new QToolButton(this);
    m_toggle->setCheckable(true);
    m_toggle->setText(QStringLiteral("Check Off Cards"));
    m_toggle->setIcon(Symbols::pixmap(u"checklist", 16, Theme::accent(), devicePixelRatioF()));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setToolTip(QStringLiteral("Check off cards: one click adds a copy"));
    // A child that is not explicitly hidden would appear on the page itself when the page is
    // shown.
    m_toggle->hide();
    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) { setCheckOff(on); });

    m_sortButton = new QToolButton(this);
    m_sortButton->setText(QStringLiteral("Sort"));
    m_sortButton->setIcon(
        Symbols::pixmap(u"arrow.up.arrow.down", 16, Theme::accent(), devicePixelRatioF()));
    m_sortButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(QStringLiteral("Sort"), m_sortButton);
    m_sortGroup = new QActionGroup(menu);
    m_sortGroup->setExclusive(true);
    // The key travels as the action's data, so the visible label can change without touching what
    // setSort() receives.
    for (const auto& [key, label] : sortKeys()) {
        QAction* action = menu->addAction(QString::fromUtf8(label));
        action->setCheckable(true);
        action->setChecked(m_sort == key);
        action->setData(QString::fromUtf8(key));
        m_sortGroup->addAction(action);
    }
    connect(m_sortGroup, &QActionGroup::triggered, this,
            [this](QAction* action) { setSort(action->data().toString().toStdString()); });
    m_sortButton->setMenu(menu);
    m_sortButton->hide();

    // recompute() goes first because it refreshes m_localCollected, which the header shows when
    // there is no completion answer.
    connect(m_model, &AppModel::itemsChanged, this, [this] {
        recompute();
        renderHeader();
        // Only a new count asks again: an edit keeps the count and the completion it had.
        if (isVisible() && m_progressTask.key() != progressKey()) startProgress();
    });
    // The cached summaries decide which holdings belong to this set, so a cache change can move
    // the local count. The visible rows depend on card ids alone and need no new pass.
    connect(m_model, &AppModel::cardsChanged, this, [this] {
        m_localCollected =
            static_cast<int>(collectedCardIds(m_model->items(), m_model->cards(), m_setId).size());
        renderHeader();
    });
    // A hidden page does nothing here; appear() starts both loads with the market of that moment.
    connect(m_model, &AppModel::marketChanged, this, [this] {
        if (!isVisible()) return;
        startCards();
        startProgress();
    });

    // With no cards loaded the counts equal their defaults, so recompute() does not build the
    // chips and they are rendered explicitly. The status pass adds the loading indicator, since
    // m_loading starts out true.
    recompute();
    renderOwnershipChips();
    renderStatus();
}

DesktopSetDetailView::~DesktopSetDetailView() = default;

const std::array<std::pair<const char*, const char*>, 4>& DesktopSetDetailView::sortKeys() {
    // The first text of each pair goes into the card request and the card key, so changing it
    // changes what is asked for; the second is only the menu label. The default of m_sort has to
    // be one of these keys for the menu to open with a checked entry.
    static const std::array<std::pair<const char*, const char*>, 4> keys{{
        {"number", "Number"},
        {"price", "Price"},
        {"rarity", "Rarity"},
        {"name", "Name"},
    }};
    return keys;
}

QList<QWidget*> DesktopSetDetailView::toolbarItems() const {
    return {m_toggle, m_sortButton};
}

void DesktopSetDetailView::refreshTitle() {
    // A title given by the caller wins even after the details arrive. Without one the title stays
    // empty until the set's name is known.
    if (!m_title.isEmpty()) {
        setWindowTitle(m_title);
    } else {
        setWindowTitle(m_detail ? qs(m_detail->name) : QString());
    }
}

// MARK: Keys and derived values

std::string DesktopSetDetailView::cardKeyOf(const std::string& sort,
                                            const std::set<std::string>& rarities,
                                            std::string_view market) {
    // Sort "price" with rarities b and a in market x gives "price|a,b|x", and no rarities give
    // "price||x". Since the set is ordered, choosing the same rarities in another order yields the
    // same key and does not count as a new load.
    std::string key = sort + "|";
    bool first = true;
    for (const std::string& code : rarities) {  // std::set iterates in ascending order
        if (!first) key += ",";
        key += code;
        first = false;
    }
    key += "|";
    key += market;
    return key;
}

std::string DesktopSetDetailView::cardKey() const {
    return cardKeyOf(m_sort, m_rarities, rawValue(m_model->market()));
}

std::string DesktopSetDetailView::progressKey() const {
    // The size is that of the whole collection, not of this set, so a holding added for another
    // set changes the key too.
    return std::to_string(m_model->items().size()) + "|" + std::string(rawValue(m_model->market()));
}

std::optional<QString> DesktopSetDetailView::secretText(const CardSetFields& set) {
    if (!set.printedTotal) return std::nullopt;
    const std::int64_t printed = *set.printedTotal;
    // With 200 printed, a total of 215 gives "+15". A missing total counts as the printed one and
    // gives "+0", and so does a total below it.
    const std::int64_t total = set.total.value_or(printed);
    return QStringLiteral("+%1").arg(std::max<std::int64_t>(0, total - printed));
}

std::vector<int> DesktopSetDetailView::visible(
    const std::vector<CardSummary>& cards, const std::optional<std::vector<std::int64_t>>& frozen,
    int filter, const std::unordered_set<std::int64_t>& owned) {
    // The result holds row indexes into cards, not ids. For ids 5, 6, 7 with 6 owned, filter 1
    // gives {1} and filter 2 gives {0, 2}; frozen ids {7, 5} give {2, 0} whatever the filter.
    std::vector<int> rows;
    const int count = static_cast<int>(cards.size());
    if (frozen) {
        std::unordered_map<std::int64_t, int> first;
        first.reserve(cards.size());
        // try_emplace keeps the earlier row when an id occurs twice.
        for (int row = 0; row < count; ++row) first.try_emplace(cards[row].id, row);
        rows.reserve(frozen->size());
        for (const std::int64_t id : *frozen) {
            const auto found = first.find(id);
            if (found != first.end()) rows.push_back(found->second);
        }
        return rows;
    }
    rows.reserve(cards.size());
    for (int row = 0; row < count; ++row) {
        const bool held = owned.count(cards[row].id) > 0;
        // Filter 1 keeps owned cards and 2 keeps missing ones; any other value keeps them all.
        if ((filter == 1 && !held) || (filter == 2 && held)) continue;
        rows.push_back(row);
    }
    return rows;
}

std::vector<CardSummary> DesktopSetDetailView::visibleCards() const {
    std::vector<CardSummary> shown;
    shown.reserve(m_visible.size());
    // The rows are not range-checked, so m_visible must have been computed from the present
    // m_cards.
    for (const int row : m_visible) shown.push_back(m_cards[static_cast<std::size_t>(row)]);
    return shown;
}

void DesktopSetDetailView::recompute() {
    std::unordered_set<std::int64_t> owned;
    owned.reserve(m_model->items().size());
    for (const CollectionItem& item : m_model->items()) owned.insert(item.cardId);
    // Counted from the holdings and the card cache, so it does not depend on which cards this page
    // has loaded or on the rarity choice.
    m_localCollected =
        static_cast<int>(collectedCardIds(m_model->items(), m_model->cards(), m_setId).size());

    Counts counts;
    // The counts cover all loaded cards, not just the visible ones, so the chips keep their
    // numbers under any filter: 10 cards with 4 held give 10, 4 and 6.
    counts.all = static_cast<int>(m_cards.size());
    for (const CardSummary& card : m_cards) counts.owned += owned.count(card.id) > 0 ? 1 : 0;
    counts.missing = counts.all - counts.owned;

    std::vector<int> rows = visible(m_cards, m_frozen, m_filter, owned);
    if (rows != m_visible || m_grid->tileModel()->rowCount() != static_cast<int>(rows.size())) {
        m_visible = std::move(rows);
        m_grid->setCards(visibleCards());
    }
    // Otherwise the same cells stay: the grid follows the owned counts itself.
    if (counts != m_counts) {
        m_counts = counts;
        renderOwnershipChips();
    }
    emit changed();
}

// MARK: Operations

void DesktopSetDetailView::setCheckOff(bool on) {
    m_checkOff = on;
    // Freezes the cards now on show. Without this, a card added under the Missing filter would
    // leave the grid at the next recompute(), under the user's pointer. Ids are stored rather than
    // rows because another load may put the cards in a different order.
    if (on) {
        std::vector<std::int64_t> ids;
        ids.reserve(m_visible.size());
        for (const int row : m_visible) ids.push_back(m_cards[static_cast<std::size_t>(row)].id);
        m_frozen = std::move(ids);
    } else {
        // From here the ownership filter applies again, so cards added meanwhile may leave the
        // grid.
        m_frozen.reset();
    }
    if (m_toggle->isChecked() != on) {
        // Without the blocker, toggled would call this method a second time.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(on);
    }
    m_grid->setCheckOff(on);
    recompute();
    renderStatus();
}

void DesktopSetDetailView::setFilter(int filter) {
    m_filter = filter;
    // Frozen rows ignore the filter, so the new choice takes effect only once they are dropped.
    m_frozen.reset();
    recompute();
    // recompute() redraws the chips only for changed counts, and here the selection has changed.
    renderOwnershipChips();
}

void DesktopSetDetailView::toggleRarity(const std::string& code) {
    // erase() returns 0 when the code was not chosen, and then it is added.
    if (!m_rarities.erase(code)) m_rarities.insert(code);
    // This may run inside the click of a chip that is being replaced; replace() defers the
    // deletion, so the chip outlives its own callback.
    renderRarityChips();
    // On a hidden page the choice is only stored, and the next appearance loads with it.
    if (isVisible()) startCards();
}

void DesktopSetDetailView::setSort(const std::string& sort) {
    if (sort == m_sort) return;
    m_sort = sort;
    // Keeps the menu right when the sort is set from code. setChecked() does not emit triggered,
    // so this does not come back here.
    for (QAction* action : m_sortGroup->actions()) {
        action->setChecked(action->data().toString().toStdString() == sort);
    }
    if (isVisible()) startCards();
}

// MARK: Loads

void DesktopSetDetailView::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored; they do not reload the page.
    if (!event->spontaneous()) appear();
}

void DesktopSetDetailView::hideEvent(QHideEvent* event) {
    NavPage::hideEvent(event);
    // Minimizing the window therefore leaves running loads alone.
    if (event->spontaneous()) return;
    // The loads stop with the page; a dropped card load only ends its busy flag.
    if (m_cardTask.isRunning()) m_loading = false;
    m_cardTask.cancel();
    m_progressTask.cancel();
}

void DesktopSetDetailView::appear() {
    loadDetail();
    // A load still running for the same key is left alone; any other starts again.
    startCards();
    startProgress();
}

void DesktopSetDetailView::loadDetail() {
    // The flag stops a second request when the page is hidden and shown again before the answer.
    // hideEvent() does not cancel this one. After a failure m_detail is still empty, so the next
    // appearance tries again.
    if (m_detail || m_detailRunning) return;
    m_detailRunning = true;
    QPointer<DesktopSetDetailView> self(this);
    TaskRunner* runner = m_model->runner();
    // Captures the api and the id by value rather than the page, which may be gone while the
    // request runs.
    auto fetched = runner->run([api = m_model->api(), id = m_setId](std::stop_token stop) {
        return api->fetchSetDetail(id, stop);
    });
    runner->later(fetched, [self](Result<SetDetail> result) {
        // No context object is passed to later() here, so this check alone guards against a
        // destroyed page.
        if (!self) return;
        self->m_detailRunning = false;
        if (!result.ok()) return;  // the page works without the set's details
        self->m_detail = std::move(result).value();
        self->refreshTitle();
        // The header can first be built now, because renderHeader() does nothing without the
        // details.
        self->renderHeader();
        self->renderRarityChips();
        emit self->changed();
    });
}

void DesktopSetDetailView::startCards() {
    const std::string key = cardKey();
    // Joining a load already running for this key leaves the flag and the status widgets as they
    // are.
    if (!(m_cardTask.isRunning() && m_cardTask.key() == key)) {
        m_loading = true;
        renderStatus();
    }
    // A copy, so that later chip clicks cannot alter the request in flight. The order is that of
    // the set, ascending.
    const std::vector<std::string> rarities(m_rarities.begin(), m_rarities.end());
    m_cardTask.start(
        key, this,
        [api = m_model->api(), id = m_setId, rarities, sort = m_sort,
         market = m_model->market()](std::stop_token stop) {
            return api->fetchAllSetCards(id, rarities, sort, market, maxPages, stop);
        },
        [this](Result<CardList> result) { applyCards(std::move(result)); });
}

void DesktopSetDetailView::applyCards(Result<CardList> result) {
    // Every outcome ends the busy flag. Success replaces the cards and clears an earlier failure,
    // a cancellation changes nothing else, and any other failure keeps the former cards and is
    // shown with them.
    m_loading = false;
    if (result.ok()) {
        m_cards = std::move(result).value().items;
        // Owned cards go into the store's card cache; a failed write changes nothing here.
        std::vector<CardSummary> owned;
        for (const CardSummary& card : m_cards) {
            // No owned count from the model is treated as not held.
            if (m_model->owned(card.id).value_or(0) > 0) owned.push_back(card);
        }
        if (!owned.empty()) {
            m_model->runner()->track(m_model->runner()->run(
                [store = m_model->store(), owned = std::move(owned)](std::stop_token) {
                    for (const CardSummary& card : owned) {
                        // Inside the loop, so one failed write does not stop the remaining cards.
                        try {
                            store->cacheCard(card);
                        } catch (...) {
                            // Ignored: the cache is only a convenience.
                        }
                    }
                }));
        }
        m_failure.reset();
        recompute();
    } else if (!result.failure().isCancellation()) {
        m_failure = LoadFailure::from(result.failure().error(), m_model->clock()->steadyNow())
                        .reported("set");
    }
    renderStatus();
    emit changed();
}

void DesktopSetDetailView::startProgress() {
    // Held cards without a cached summary are not in this list, because their set is unknown here.
    const std::vector<std::int64_t> ids =
        collectedCardIds(m_model->items(), m_model->cards(), m_setId);
    if (ids.empty()) {
        // Nothing held locally: no request, and no answer of an earlier one.
        m_progressTask.cancel();
        if (m_progress) {
            m_progress.reset();
            renderHeader();
        }
        return;
    }
    m_progressTask.start(
        progressKey(), this,
        [api = m_model->api(), ids, market = m_model->market(),
         id = m_setId](std::stop_token stop) {
            // Asks for this set alone, which is why the answer's first item is taken as its
            // progress.
            return api->fetchCompletion(ids, market, std::vector<std::int64_t>{id}, stop);
        },
        [this](Result<Completion> result) {
            // An answer without items is treated like a failed one: the header falls back to the
            // local count. Until an answer comes, the previous progress stays on show.
            if (result.ok() && !result.value().items.empty()) {
                m_progress = result.value().items.front();
            } else {
                m_progress.reset();
            }
            renderHeader();
            emit changed();
        });
}

// MARK: Rendering

void DesktopSetDetailView::replace(QWidget*& slot, QWidget* next, int index) {
    // The old widget may be the sender of the click that led here, so it is deleted later, not at
    // once. It is hidden right away because the deletion waits for the event loop. A null next
    // just empties the slot.
    if (slot) {
        m_column->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
    }
    slot = next;
    if (next) m_column->insertWidget(index, next);
}

std::vector<std::pair<QString, QString>> DesktopSetDetailView::countTiles() const {
    std::vector<std::pair<QString, QString>> tiles;
    for (const auto& [label, value] : m_tiles) tiles.emplace_back(label, value->text());
    return tiles;
}

void DesktopSetDetailView::renderHeader() {
    if (!m_detail) return;
    // The service's figures win over the local ones when there are any; the local count knows only
    // cards with a cached summary.
    const int collected = m_progress ? static_cast<int>(m_progress->owned) : m_localCollected;
    const QString cards = QString::number(m_detail->cards);
    const std::optional<QString> secret = secretText(*m_detail);
    const int total =
        m_progress ? static_cast<int>(m_progress->total) : static_cast<int>(m_detail->cards);
    std::optional<QString> toFinish;
    if (m_progress && m_progress->missingCost) {
        toFinish = qs(MoneyFormat::format(*m_progress->missingCost, false, m_model->locale().name));
    }
    if (m_header) {
        // Only the values move: the tiles and the meter update in place.
        for (auto& [label, value] : m_tiles) {
            if (label != QLatin1String("collected")) continue;
            value->setText(QString::number(collected));
            value->parentWidget()->setAccessibleName(label + QLatin1Char(' ') + value->text());
        }
        m_meter->setValues(collected, total, toFinish);
        return;
    }

    const GameSign sign = GameSign::of(std::string_view(m_detail->game));
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(10);

    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(2);
    // The pairs point at labels owned by the tiles and are kept so that later calls can change the
    // value in place.
    m_tiles.clear();
    auto addTile = [&](const QString& label, const QString& value) {
        auto* tile = new CountTile(label, value);
        m_tiles.emplace_back(label, tile->valueLabel());
        addByContent(tileRow, tile);
    };
    addTile(QStringLiteral("cards"), cards);
    if (secret) addTile(QStringLiteral("secret"), *secret);
    addTile(QStringLiteral("collected"), QString::number(collected));
    addByContent(column, new SignHeader(qs(m_detail->name), QStringLiteral("セット"),
                                        Theme::accent(), tiles));

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    column->addLayout(line);  // first, so that its widgets join the header
    addByContent(line, new GameTag(sign, true));
    QStringList parts;
    // Absent parts are skipped, so no separator stands beside an empty text.
    for (const auto& part : {m_detail->series, m_detail->abbreviation, m_detail->releaseDate}) {
        if (part) parts << qs(*part);
    }
    line->addWidget(monoLabel(parts.join(QStringLiteral(" · ")), Theme::secondary()));
    line->addStretch(1);

    m_meter = new ProgressMeter;
    m_meter->setMaximumWidth(meterWidth);
    m_meter->setTint(sign.tube());
    m_meter->setValues(collected, total, toFinish);
    column->addWidget(m_meter);
    // Index 0 puts the header above the ownership chips, which the constructor has already placed.
    replace(m_header, header, 0);
}

void DesktopSetDetailView::renderOwnershipChips() {
    const std::array<QString, 3> titles{
        QStringLiteral("All · %1").arg(m_counts.all),
        QStringLiteral("Owned · %1").arg(m_counts.owned),
        QStringLiteral("Missing · %1").arg(m_counts.missing),
    };
    if (m_ownership) {
        // The same three chips take the new counts and selection: no widget is rebuilt.
        for (int filter = 0; filter < 3; ++filter) {
            Chip* chip = m_chips[static_cast<std::size_t>(filter)];
            chip->setTitle(titles[static_cast<std::size_t>(filter)]);
            chip->setSelected(m_filter == filter);
        }
        return;
    }
    auto* box = new QWidget;
    auto* flow = new FlowLayout(box, 8, 8);
    flow->setContentsMargins(24, 0, 24, 0);
    for (int filter = 0; filter < 3; ++filter) {
        auto* chip = new Chip(titles[static_cast<std::size_t>(filter)], m_filter == filter,
                              [this, filter] { setFilter(filter); });
        m_chips[static_cast<std::size_t>(filter)] = chip;
        flow->addWidget(chip);
    }
    // When the constructor gets here there is no header yet, so the row goes to index 0 and the
    // header later pushes it down.
    replace(m_ownership, box, m_header ? 1 : 0);
}

void DesktopSetDetailView::renderRarityChips() {
    // Stays null without details or rarities, and replace() then removes the row. Otherwise the
    // chips are built anew and take their selection from m_rarities.
    QWidget* next = nullptr;
    if (m_detail && !m_detail->rarities.empty()) {
        next = ChipRow::of(m_detail->rarities, [this](const RarityCount& rarity) -> QWidget* {
            // The callback holds its own copy of the code, so it does not depend on the rarity
            // entry it was built from.
            return new Chip(QStringLiteral("%1 · %2").arg(qs(rarity.name)).arg(rarity.cards),
                            m_rarities.count(rarity.code) > 0,
                            [this, code = rarity.code] { toggleRarity(code); });
        });
    }
    // Counted from the ownership row, so it fits with or without a header above: 2 or 1. The old
    // rarity row stands after that row, so removing it does not shift this index.
    const int index = m_column->indexOf(m_ownership) + 1;
    replace(m_rarityRow, next, index);
}

void DesktopSetDetailView::renderStatus() {
    // The hint, the failure and the loading indicator stand just above the grid, in this order.
    QWidget* hint = nullptr;
    if (m_checkOff) {
        hint = padded(checkOffHint(), 24);
    }
    QWidget* failure = nullptr;
    if (m_failure) {
        if (m_failure->isCooldown()) {
            failure = padded(cooldownView(*m_model, *m_failure,
                                          [self = QPointer<DesktopSetDetailView>(this)] {
                                              if (!self) return;
                                              // Only the cards load again.
                                              self->m_cardTask.cancel();
                                              self->startCards();
                                          }),
                             24);
        } else {
            failure =
                new EmptyState(QStringLiteral("Couldn't load this set"), qs(m_failure->message()),
                               QStringLiteral("wifi.exclamationmark"));
        }
    }
    // Only an empty page shows the indicator; during a reload the former cards stay on show
    // instead.
    QWidget* loadingView = m_loading && m_cards.empty() ? progressIndicator(40) : nullptr;
    replace(m_hint, hint, m_column->indexOf(m_grid));
    replace(m_failureView, failure, m_column->indexOf(m_grid));
    replace(m_loadingView, loadingView, m_column->indexOf(m_grid));
}

}  // namespace marrowby
