/*
 * Runs the Sets page: game chips above either a panel per game or the shelves of one chosen game.
 * Showing the page calls appear(), which asks for the games if there are none and goes on to
 * load(); that requests the sets missing from m_sets, landed() stores what arrives, and render()
 * rebuilds the content from m_failure, m_game and m_sets. Hiding or destroying the page calls
 * stopLoads(), and the appearance counter and a batch's over flag keep late answers from being
 * applied. Collected counts take a shorter path and are handed to the current list without a
 * rebuild.
 */
#include "MarrowbyFeatures/Sets/DesktopSetsView.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Sets/Collected.h"
#include "MarrowbyFeatures/Sets/SetsParts.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Games/ShelfOrder.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace marrowby {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A game panel's header: the leading parts (capsule, name, plate), then the count and the
// button at the trailing end. Where the row has no room for the whole count, the count takes a
// line of its own under the row instead of being cut.
class GameHeader final : public QWidget, public Bleed {
public:
    GameHeader(const std::vector<QWidget*>& leading, QLabel* count, QWidget* button)
        : m_count(count), m_parts(leading) {
        m_parts.push_back(count);
        m_parts.push_back(button);
        // The widest reach of any part on each side.
        for (const QWidget* part : m_parts) {
            const QMargins reach = bleedOf(part);
            m_bleed = QMargins(std::max(m_bleed.left(), reach.left()),
                               std::max(m_bleed.top(), reach.top()),
                               std::max(m_bleed.right(), reach.right()),
                               std::max(m_bleed.bottom(), reach.bottom()));
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The layout lives on a body, so the header answers height-for-width itself.
        m_body = new QWidget(this);
        m_column = new QVBoxLayout(m_body);
        m_column->setContentsMargins(m_bleed);
        m_column->setSpacing(kLineSpacing);
        m_row = new QHBoxLayout;
        m_row->setSpacing(kSpacing);
        m_column->addLayout(m_row);
        for (QWidget* part : leading) addByContent(m_row, part);
        m_row->addStretch(1);
        m_row->addWidget(count);
        addByContent(m_row, button);
    }

    [[nodiscard]] QMargins bleed() const override { return m_bleed; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // The width asked about may not be the current one, so the placement comes from fits() and not
    // from m_inRow. With a row 40 high and a count 16 high, the answer before the bleed is 40 if
    // the count fits, else 40 + 4 + 16 = 60.
    [[nodiscard]] int heightForWidth(int width) const override {
        int height = m_row->sizeHint().height();
        if (!fits(width)) height += kLineSpacing + m_count->sizeHint().height();
        return height + m_bleed.top() + m_bleed.bottom();
    }
    [[nodiscard]] QSize sizeHint() const override {
        return QSize(rowWidth(), m_row->sizeHint().height()).grownBy(m_bleed);
    }
    // Leaves out the count and one gap, because a header this narrow carries the count on its own
    // line.
    [[nodiscard]] QSize minimumSizeHint() const override {
        return QSize(rowWidth() - kSpacing - m_count->sizeHint().width(),
                     m_row->sizeHint().height())
            .grownBy(m_bleed);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The count moves before the body is resized, so the layout receives the new width with
        // the count already in its place.
        place(fits(width()));
        m_body->setGeometry(rect());
        QWidget::resizeEvent(event);
    }

private:
    static constexpr int kSpacing = 10;
    static constexpr int kLineSpacing = 4;

    // The row with the whole count in it, by the parts' contents.
    [[nodiscard]] int rowWidth() const {
        // Four parts have three gaps: contents of 6, 100, 80 and 90 give 276 + 30 = 306, and with
        // a bleed of 8 on both sides fits() asks for 322. The count is included wherever it
        // currently sits, so moving it does not change the answer and the header cannot flip back
        // and forth at one width.
        int width = kSpacing * int(m_parts.size() - 1);
        for (const QWidget* part : m_parts)
            width += part->sizeHint().shrunkBy(bleedOf(part)).width();
        return width;
    }

    [[nodiscard]] bool fits(int width) const {
        return width - m_bleed.left() - m_bleed.right() >= rowWidth();
    }

    void place(bool inRow) {
        if (inRow == m_inRow) return;
        m_inRow = inRow;
        if (inRow) {
            m_column->removeWidget(m_count);
            // The button is the row's last item, so inserting one place before the end puts the
            // count between the stretch and the button.
            m_row->insertWidget(m_row->count() - 1, m_count);
        } else {
            m_row->removeWidget(m_count);
            m_column->addWidget(m_count);
        }
    }

    QLabel* m_count;
    std::vector<QWidget*> m_parts;
    QMargins m_bleed;
    QWidget* m_body;
    QVBoxLayout* m_column;
    QHBoxLayout* m_row;
    bool m_inRow = true;
};

}  // namespace

// One run of load(): its requests share a stop source, and once it is over (a failure, or the
// page left) none of its answers is applied.
struct DesktopSetsView::Batch {
    std::stop_source stop;
    // Requests still unanswered: load() sets it to the number of games asked for, and landed()
    // lowers it by one per answer.
    int pending = 0;
    bool over = false;
};

DesktopSetsView::DesktopSetsView(const PageEnv& env, QWidget* parent)
    : NavPage(parent), m_env(env), m_model(env.context->model()) {
    setWindowTitle(QStringLiteral("Sets"));
    // Sets m_column, which renderChips() and render() both insert into, so it has to run before
    // them.
    m_scroll = scrollingPage(this, QMargins(24, 24, 24, 24), 18, &m_column);

    connect(m_model, &AppModel::gamesChanged, this, [this] {
        renderChips();
        render();
    });
    connect(m_model, &AppModel::itemsChanged, this, &DesktopSetsView::refreshCollected);
    connect(m_model, &AppModel::cardsChanged, this, &DesktopSetsView::refreshCollected);
    m_collected = collectedBySet(m_model->items(), m_model->cards());
    renderChips();
    render();
}

DesktopSetsView::~DesktopSetsView() {
    stopLoads();
}

void DesktopSetsView::setGame(std::optional<std::string> game) {
    if (game == m_game) return;
    m_game = std::move(game);
    setWindowTitle(m_game ? GameSign::of(std::string_view(*m_game)).name : QStringLiteral("Sets"));
    // The chips change in place and are not rebuilt, since the chip whose click led here may still
    // be running its action. The chip without a sign stands for all games and is selected when
    // m_game is empty.
    for (auto* chip : m_chips->findChildren<GameChip*>()) {
        const auto& sign = chip->sign();
        chip->setSelected(sign ? m_game && sign->slug == qs(*m_game) : !m_game);
    }
    render();
}

std::vector<Game> DesktopSetsView::shownGames(const std::vector<Game>& games) {
    std::vector<Game> shown;
    for (const Game& game : games) {
        if (game.cards >= 1) shown.push_back(game);
    }
    const QStringList& order = GameSign::lineOrder();
    auto position = [&order](const Game& game) {
        const qsizetype at = order.indexOf(qs(game.slug));
        // Games absent from the line order share position 99, and the stable sort keeps those in
        // the order they came in.
        return at < 0 ? 99 : static_cast<int>(at);
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const Game& a, const Game& b) { return position(a) < position(b); });
    return shown;
}

// Sorting comes before filtering, so what is kept stays in shelf order and gamePanel() can simply
// cut the list at its end.
std::vector<CardSet> DesktopSetsView::releasedSets(const std::vector<CardSet>& sets,
                                                   const std::string& game,
                                                   const std::string& today) {
    auto ordered = ShelfOrder::order(
        game, sets, [](const CardSet& set) -> const std::string& { return set.code; },
        [](const CardSet& set) -> const std::optional<std::string>& { return set.series; },
        [](const CardSet& set) -> const std::optional<std::string>& { return set.releaseDate; });
    std::vector<CardSet> kept;
    for (CardSet& set : ordered.sets) {
        if (set.cards < releasedMinimum) continue;
        // The dates are compared as text, which matches calendar order when both are written year
        // first with leading zeros. A set dated today is kept, and so is one without a date.
        if (set.releaseDate && *set.releaseDate > today) continue;
        kept.push_back(std::move(set));
    }
    return kept;
}

// Drops nothing, unlike releasedSets(): small and future sets are listed too. Shelves appear in
// the order in which their labels first occur among the sorted sets.
std::vector<SetShelfList::Shelf> DesktopSetsView::shelves(const std::vector<CardSet>& sets,
                                                          const std::string& game) {
    auto ordered = ShelfOrder::order(
        game, sets, [](const CardSet& set) -> const std::string& { return set.code; },
        [](const CardSet& set) -> const std::optional<std::string>& { return set.series; },
        [](const CardSet& set) -> const std::optional<std::string>& { return set.releaseDate; });
    std::vector<SetShelfList::Shelf> groups;
    std::unordered_map<std::string, std::size_t> byLabel;
    for (CardSet& set : ordered.sets) {
        // The label has to be read before the set is moved away. The map stores an index, which
        // stays valid while the vector grows: labels A, B, A create shelves 0 and 1, and the third
        // set joins shelf 0.
        std::string label = ordered.group(set);
        auto [at, added] = byLabel.try_emplace(label, groups.size());
        if (added) groups.push_back({std::move(label), {}});
        groups[at->second].sets.push_back(std::move(set));
    }
    return groups;
}

QString DesktopSetsView::countLine(const Game& game, const std::string& locale) {
    return QStringLiteral("%1 sets · %2 cards")
        .arg(game.sets)
        .arg(qs(MoneyFormat::number(static_cast<double>(game.cards), 0, locale)));
}

std::string DesktopSetsView::today() const {
    return dayString(toDate(m_model->clock()->wallNow()));
}

// MARK: Loading

void DesktopSetsView::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They do not count as the page appearing, and hideEvent() ignores them in the same
    // way.
    if (!event->spontaneous()) appear();
}

void DesktopSetsView::hideEvent(QHideEvent* event) {
    NavPage::hideEvent(event);
    if (!event->spontaneous()) stopLoads();
}

void DesktopSetsView::appear() {
    // Numbers this appearance. If the page is shown as 1, hidden as 2 and shown again as 3, an
    // answer to the request made under 1 finds 3 in the counter and is dropped, so one visit does
    // not start the load of another.
    const int appearance = ++*m_appearance;
    if (!m_model->games().empty()) {
        load();
        return;
    }
    QPointer<DesktopSetsView> self(this);
    auto current = m_appearance;
    m_model->runner()->later(m_model->loadGames(), this, [self, current, appearance] {
        // A page that left (or appeared again) since then does not load for this appearance.
        if (!self || *current != appearance || !self->isVisible()) return;
        self->load();
    });
}

void DesktopSetsView::stopLoads() {
    ++*m_appearance;
    for (const auto& batch : m_batches) {
        // The flag matters as well as the stop request: an answer that is already finished can no
        // longer be stopped, but its callback sees the flag and returns. The callbacks share
        // ownership of the batch, so clearing the list does not destroy it under them.
        batch->over = true;
        batch->stop.request_stop();
    }
    m_batches.clear();
}

void DesktopSetsView::load() {
    auto batch = std::make_shared<Batch>();
    const std::shared_ptr<MarrowbyAPI> api = m_model->api();
    TaskRunner* runner = m_model->runner();
    QPointer<DesktopSetsView> self(this);
    std::vector<std::string> slugs;
    for (const Game& game : m_model->games()) {
        // A game already in m_sets is skipped even if its list is empty, so appearing again after
        // a failure asks for just the games that are still missing.
        if (game.cards < 1 || m_sets.count(game.slug)) continue;
        slugs.push_back(game.slug);
    }
    if (slugs.empty()) {
        // No games because they could not be loaded: said, not shown as an endless wait.
        if (m_model->games().empty() && m_model->gamesFailure()) {
            m_failure =
                LoadFailure::from(m_model->gamesFailure()->error(), m_model->clock()->steadyNow())
                    .reported("sets");
            render();
        } else if (m_failure) {
            // Nothing is left to fetch, so an earlier failure no longer applies and the content is
            // rebuilt without its message.
            m_failure.reset();
            render();
        }
        return;
    }
    // The count and the entry in m_batches are in place before the first request starts, because
    // landed() relies on both to tell when the batch is finished.
    batch->pending = static_cast<int>(slugs.size());
    m_batches.push_back(batch);
    for (const std::string& slug : slugs) {
        // The task holds the API and the slug by value and does not touch the page. The page is
        // reached in the continuation, after the check that it still exists.
        auto fetched = runner->run(
            [api, slug](std::stop_token stop) { return api->fetchSets(slug, stop); }, batch->stop);
        runner->later(fetched, [self, batch, slug](Result<std::vector<CardSet>> result) {
            if (!self || batch->over) return;
            self->landed(batch, slug, std::move(result));
        });
    }
}

void DesktopSetsView::landed(const std::shared_ptr<Batch>& batch, const std::string& slug,
                             Result<std::vector<CardSet>> result) {
    // Lowered before the result is examined, so the branches below read 0 on the last answer. The
    // batch reference must not point into m_batches, since erasing the entry would change what it
    // refers to; the caller passes its own copy.
    --batch->pending;
    if (result.ok()) {
        m_sets[slug] = std::move(result).value();
        // An old failure is cleared by the last answer and not the first. The render that follows
        // each success fills the panels one by one.
        if (batch->pending == 0) {
            batch->over = true;
            std::erase(m_batches, batch);
            m_failure.reset();
        }
        render();
        return;
    }
    // A cancelled request is not an error to show: no failure is recorded and nothing is redrawn.
    if (result.failure().isCancellation()) {
        if (batch->pending == 0) std::erase(m_batches, batch);
        return;
    }
    // The first failure ends the load: the other requests stop and their answers are dropped.
    batch->over = true;
    batch->stop.request_stop();
    std::erase(m_batches, batch);
    m_failure =
        LoadFailure::from(result.failure().error(), m_model->clock()->steadyNow()).reported("sets");
    render();
}

// MARK: Content

void DesktopSetsView::open(const SetRoute& route) {
    NavStack::pushFrom(this, route);
}

void DesktopSetsView::refreshCollected() {
    // Stored even when no list is showing, because singleGameList() hands the stored counts to the
    // next list it builds.
    m_collected = collectedBySet(m_model->items(), m_model->cards());
    if (m_list) m_list->setCollected(m_collected);
}

void DesktopSetsView::renderChips() {
    // Deleting the container also takes it out of the column, and the new one goes in at index 0
    // to stay above the content.
    delete m_chips;
    m_chips = new QWidget;
    auto* flow = new FlowLayout(m_chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new GameChip(std::nullopt, QStringLiteral("All games"), !m_game,
                                 [this] { setGame(std::nullopt); }));
    for (const Game& game : shownGames(m_model->games())) {
        const bool selected = m_game && *m_game == game.slug;
        flow->addWidget(new GameChip(qs(game.slug), std::nullopt, selected,
                                     [this, slug = game.slug] { setGame(slug); }));
    }
    m_column->insertWidget(0, m_chips);
}

void DesktopSetsView::render() {
    QWidget* next = nullptr;
    // The old list goes away with the old content, so the pointer is cleared first;
    // singleGameList() sets it again if a list is built. A failure takes the whole page only while
    // no sets are stored, otherwise the sets that did arrive stay visible.
    m_list = nullptr;
    if (m_failure && m_sets.empty()) {
        m_content = Content::failure;
        next = failureView(*m_failure);
    } else if (m_game) {
        m_content = Content::list;
        next = singleGameList(*m_game);
    } else {
        m_content = Content::overview;
        next = overview();
    }
    if (m_contentWidget) {
        m_column->removeWidget(m_contentWidget);
        // Deletion waits for the event loop because the click that led here may come from a button
        // inside this very content, such as the one in a game panel that calls setGame().
        m_contentWidget->deleteLater();
    }
    m_contentWidget = next;
    m_column->addWidget(next, 1);
    emit rendered();
}

QWidget* DesktopSetsView::failureView(const LoadFailure& failure) {
    if (failure.isCooldown()) {
        // Games that could not be loaded are asked for again too.
        return cooldownView(*m_model, failure, [self = QPointer<DesktopSetsView>(this)] {
            if (self) self->appear();
        });
    }
    return new EmptyState(QStringLiteral("Couldn't load the sets"), qs(failure.message()),
                          QStringLiteral("wifi.exclamationmark"));
}

QWidget* DesktopSetsView::overview() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    addByContent(column, new SignHeader(QStringLiteral("Sets by game"), QStringLiteral("売場"),
                                        Theme::accent()));
    const std::vector<Game> games = shownGames(m_model->games());
    if (games.empty()) column->addWidget(progressIndicator(30));
    for (const Game& game : games) addByContent(column, gamePanel(game));
    column->addStretch(1);
    return box;
}

QString DesktopSetsView::waitText() const {
    // Sets that a failed load did not bring are not on their way: say why instead.
    if (m_failure && m_batches.empty())
        return QStringLiteral("Couldn't load these sets. ") + qs(m_failure->message());
    return QStringLiteral("Loading…");
}

QWidget* DesktopSetsView::gamePanel(const Game& game) {
    const GameSign sign = GameSign::of(std::string_view(game.slug));
    const QColor tube = sign.tube();
    auto* panel = new HUDPanel(tube, Theme::surface());
    panel->setPadding(16);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(12);

    std::vector<QWidget*> leading{new TubeCapsule(tube)};
    auto* name =
        new NeonLabel(sign.name, Theme::display(16, FontWeight::bold), Theme::text(), tube, 8);
    QFont font = Theme::display(16, FontWeight::bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    name->setTextFont(font);
    name->setUppercase(true);
    leading.push_back(name);
    if (!sign.kana.isEmpty()) leading.push_back(new KanaPlate(sign.kana, tube));
    auto* all = new GlassButtonStyle(QStringLiteral("All %1 sets").arg(sign.shortName));
    connect(all, &QAbstractButton::clicked, this, [this, slug = game.slug] { setGame(slug); });
    addByContent(
        column,
        new GameHeader(
            leading, monoLabel(countLine(game, m_model->locale().name), Theme::secondary()), all));

    // Looked up with find() because operator[] would insert an empty list, and load() would then
    // take the game as already fetched.
    const auto cached = m_sets.find(game.slug);
    if (cached == m_sets.end()) {
        column->addWidget(monoLabel(waitText(), Theme::tertiary()));
    } else {
        std::vector<CardSet> released = releasedSets(cached->second, game.slug, today());
        if (released.empty()) {
            column->addWidget(monoLabel(
                QStringLiteral("No released sets with 20 or more cards yet."), Theme::tertiary()));
        } else {
            // Keeps the first sets in shelf order; the button in the header leads to the full
            // list.
            if (released.size() > overviewTiles) released.resize(overviewTiles);
            column->addWidget(
                new SetTileGrid(m_env, released, [this](const SetRoute& route) { open(route); }));
        }
    }
    return panel;
}

QWidget* DesktopSetsView::singleGameList(const std::string& slug) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto cached = m_sets.find(slug);
    if (cached == m_sets.end() && m_failure && m_batches.empty()) {
        column->addWidget(monoLabel(waitText(), Theme::tertiary()));
    } else if (cached == m_sets.end() || cached->second.empty()) {
        column->addWidget(progressIndicator(30));
    }
    const std::shared_ptr<MarrowbyAPI> api = m_model->api();
    // Built even when there are no sets yet, so the page has a list for refreshCollected() to
    // update. The resolver holds the API and not the page, and an address that cannot be resolved
    // gives no URL.
    m_list =
        new SetShelfList(m_env.context->images(), [api](const std::optional<std::string>& text) {
            const auto url = api->resolveURL(text);
            return url ? std::optional<QUrl>(QUrl(qs(*url))) : std::nullopt;
        });
    m_list->setShelves(
        cached == m_sets.end() ? std::vector<SetShelfList::Shelf>{} : shelves(cached->second, slug),
        GameSign::of(std::string_view(slug)).tube(), m_collected);
    connect(m_list, &SetShelfList::opened, this, &DesktopSetsView::open);
    column->addWidget(m_list);
    column->addStretch(1);
    return box;
}

}  // namespace marrowby
