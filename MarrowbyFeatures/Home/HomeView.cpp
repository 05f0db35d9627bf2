/*
 * Assembles the home page and keeps it in step with its loads, the user's choices and its width.
 * startLoad() gets the games, then the floors, then the shelves through HomeCache; the last two
 * steps store their result and call recompute(). That derives the map's lines and the default
 * station, then updates the widgets through refreshMap() and arrange(). Choosing a station, line
 * or chip changes m_selected or m_focus and takes the same route. A generation number and a stop
 * source keep the answers of a replaced load out of the page.
 */
#include "MarrowbyFeatures/Home/HomeView.h"

#include "MarrowbyCore/API/SearchExamples.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Home/HomeCache.h"
#include "MarrowbyFeatures/Home/HomeHero.h"
#include "MarrowbyFeatures/Home/MapLegend.h"
#include "MarrowbyFeatures/Home/RouteMap.h"
#include "MarrowbyFeatures/Home/StationButton.h"
#include "MarrowbyFeatures/Home/StationPanel.h"
#include "MarrowbyFeatures/Home/StripMap.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace marrowby {

namespace {

constexpr int kSide = 24;

QWidget* makeLoadingBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setMinimumHeight(220);
    auto* column = new QVBoxLayout(block);
    column->setSpacing(10);
    column->addStretch(1);
    auto* spinner = new QProgressBar(block);
    // An empty range puts QProgressBar into its busy state, since there is no progress to measure.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 4);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Loading the floor guide…"), block);
    text->setFont(Theme::mono(12, FontWeight::regular));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Theme::tertiary());
    text->setPalette(palette);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return block;
}

QWidget* padded(QWidget* content, QWidget* parent, int side) {
    auto* wrap = new QWidget(parent);
    auto* layout = new QVBoxLayout(wrap);
    layout->setContentsMargins(side, 0, side, 0);
    // Null content gives an empty holder to fill later, as arrange() does with the one for the
    // proof panel.
    if (content) layout->addWidget(content);
    return wrap;
}

}  // namespace

QStringList HomeView::examples() {
    QStringList examples;
    for (const std::string_view example : SearchExamples::home)
        examples.append(QString::fromUtf8(example));
    return examples;
}

// A null `parts.cache` selects the shared cache. A cache passed in stays the caller's and must
// outlive the loads started here.
HomeView::HomeView(Parts parts, QWidget* parent)
    : QWidget(parent),
      m_model(parts.model),
      m_images(parts.images),
      m_cache(parts.cache ? parts.cache : &HomeCache::shared()),
      m_setQuery(std::move(parts.setQuery)) {
    // Explore scrolls the page: it lays itself out for the width it is given.
    m_body = this;
    m_bodyLayout = new QVBoxLayout(this);
    // Keeps the layout from imposing its contents' minimum size on the page.
    m_bodyLayout->setSizeConstraint(QLayout::SetNoConstraint);
    m_bodyLayout->setContentsMargins(0, 18, 0, 18);
    m_bodyLayout->setSpacing(26);

    // The header and the left column get no layout here: arrange() makes one to suit the width and
    // replaces it when the regime changes.
    m_header = new QWidget(m_body);
    m_leftColumn = new QWidget(m_header);
    m_leftColumn->setFixedWidth(400);
    m_question = new HomeQuestion(m_setQuery, examples(), m_header);
    m_proof = new ProofPanel(m_body);

    m_mapSection = new QWidget(m_header);
    auto* section = new QVBoxLayout(m_mapSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(14);
    m_mapTitle = new SignHeader(QStringLiteral("Newest sets by game"), QStringLiteral("売場"),
                                Theme::accent(), nullptr, m_mapSection);
    section->addWidget(m_mapTitle);
    m_loading = makeLoadingBlock(m_mapSection);
    section->addWidget(m_loading);
    m_chipRow = new QWidget(m_mapSection);
    auto* chipFlow = new FlowLayout(m_chipRow, 8, 8);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    section->addWidget(m_chipRow);

    m_routePanel = new HUDPanel(Theme::violet(), Theme::surface(), m_mapSection);
    auto* routeBox = new QVBoxLayout(m_routePanel);
    routeBox->setContentsMargins(12, 8, 12, 8);
    m_route = new RouteMap([this](const Home::Station& s) { select(s); }, m_routePanel);
    routeBox->addWidget(m_route);
    section->addWidget(m_routePanel);

    m_stripPanel = new HUDPanel(Theme::violet(), Theme::surface(), m_mapSection);
    // Taking off the station's own margin makes the padding and that margin add up to 16.
    m_stripPanel->setPadding(16 - StationButton::margin);
    auto* stripBox = new QVBoxLayout(m_stripPanel);
    stripBox->setContentsMargins(0, 0, 0, 0);
    m_strip = new StripMap([this](const Home::Station& s) { select(s); },
                           [this](const std::string& slug) { switchLine(slug); }, m_stripPanel);
    stripBox->addWidget(m_strip);
    section->addWidget(m_stripPanel);

    m_legend = new MapLegend(m_mapSection);
    section->addWidget(m_legend);

    m_panel = new StationPanel(m_model, m_images, m_cache, m_body);
    m_panelWrap = padded(m_panel, m_body, kSide);
    m_proofWrap = padded(nullptr, m_body, kSide);

    // arrange() inserts into this layout by position, the failure message at 3 and the cooldown at
    // 0, so adding or reordering widgets here moves them too.
    m_bodyLayout->addWidget(m_header);
    m_bodyLayout->addWidget(m_panelWrap);
    m_bodyLayout->addWidget(m_proofWrap);
    m_bodyLayout->addStretch(1);

    // Shelves are held by market, so a change needs a new load; floors that are still fresh come
    // from the cache.
    connect(m_model, &AppModel::marketChanged, this, [this] { startLoad(false); });
    recompute();
    arrange();
    startLoad(false);
}

HomeView::~HomeView() {
    // Asks the running loads to end early. Callbacks that still arrive find their QPointer null
    // and return.
    m_stop.request_stop();
}

// A station picked by the user wins over the default, which can change as shelves arrive.
std::optional<Home::Station> HomeView::station() const {
    return m_selected ? m_selected : m_default;
}

// Searches only the newest sets of the station's own game, so the result is empty when that floor
// or set is not among those loaded.
std::optional<CardSet> HomeView::setFor(const Home::Station& station) const {
    const auto floor = std::find_if(m_floors.begin(), m_floors.end(), [&](const Home::Floor& f) {
        return f.game.slug == station.game;
    });
    if (floor == m_floors.end()) return std::nullopt;
    for (const CardSet& set : floor->newest) {
        if (set.id == station.setId) return set;
    }
    return std::nullopt;
}

// A failure takes over the page only while no floors are held. If the floors arrived and the
// shelves then failed, the lines built from the floors stay on show. Testing the failure first
// keeps a failed first load from looking like a wait.
HomeView::Shown HomeView::shown() const {
    if (m_failure && m_floors.empty()) {
        return m_failure->isCooldown() ? Shown::cooldown : Shown::failed;
    }
    return m_lines.empty() ? Shown::loading : Shown::map;
}

bool HomeView::isCurrent(std::uint64_t generation) const {
    return generation == m_generation;
}

void HomeView::startLoad(bool retrying) {
    // A retry joins the current generation; anything else (the first load, a market change)
    // starts a new one and stops the old, whose answers are then dropped.
    if (!retrying) {
        ++m_generation;
        // The old source has to be stopped before it is replaced. Running tasks keep its state
        // alive, and the new source starts with no stop requested.
        m_stop.request_stop();
        m_stop = std::stop_source{};
    }
    // Copied so that the callbacks carry the generation and stop source of their own load, even
    // after a later load has replaced the members.
    const std::uint64_t generation = m_generation;
    const std::stop_source stop = m_stop;
    // The view can be destroyed while a load runs, so the callbacks test this pointer before they
    // touch a member.
    QPointer<HomeView> self(this);
    TaskRunner* runner = m_model->runner();
    runner->later(m_model->loadGames(), this, [self, runner, generation, stop] {
        if (!self || !self->isCurrent(generation)) return;
        // No games because they could not be loaded: that is the page's failure, not a wait.
        if (self->m_model->games().empty() && self->m_model->gamesFailure())
            return self->fail(self->m_model->gamesFailure()->error(), generation);
        auto floors =
            self->m_cache->floors(*runner, self->m_model->api(), self->m_model->games(), stop);
        runner->later(
            floors, self,
            [self, runner, generation, stop](Result<std::vector<Home::Floor>> floors) {
                if (!self || !self->isCurrent(generation)) return;
                if (!floors.ok()) return self->fail(floors.failure().error(), generation);
                self->m_floors = std::move(floors).value();
                // Shows the map from the floors already, while the shelves are still loading.
                self->recompute();
                // The market is read now, after the floors arrived.
                auto shelves = self->m_cache->shelves(*runner, self->m_model->api(), self->m_floors,
                                                      self->m_model->market(), stop);
                runner->later(shelves, self,
                              [self, generation](Result<std::vector<Home::Shelf>> shelves) {
                                  if (!self || !self->isCurrent(generation)) return;
                                  if (!shelves.ok())
                                      return self->fail(shelves.failure().error(), generation);
                                  self->m_shelves = std::move(shelves).value();
                                  // An earlier failure is dropped only once the shelves are in,
                                  // and before recompute(), because shown() reads it.
                                  self->m_failure.reset();
                                  self->recompute();
                              });
            });
    });
}

// Floors and shelves already held are kept; shown() then decides whether the failure replaces the
// map. The steady time is passed in along with the error.
void HomeView::fail(const std::exception_ptr& error, std::uint64_t generation) {
    if (!isCurrent(generation)) return;
    m_failure = LoadFailure::from(error, m_model->clock()->steadyNow()).reported("home");
    recompute();
}

void HomeView::retry() {
    startLoad(true);
}

// m_focus is left alone, so picking a station does not change which line is in focus.
void HomeView::select(const Home::Station& station) {
    m_selected = station;
    recompute();
}

// Moves the focus only; chooseLine() also picks a station on the line.
void HomeView::switchLine(const std::string& slug) {
    m_focus = slug;
    recompute();
}

void HomeView::chooseAllGames() {
    m_focus.reset();
    recompute();
}

// Focuses the line and picks a station on it: the set of the game's shelf if there is one, else
// the line's last stop. A line with neither leaves the earlier selection as it was.
void HomeView::chooseLine(const Home::Line& line) {
    m_focus = line.slug;
    const auto shelf = std::find_if(m_shelves.begin(), m_shelves.end(),
                                    [&](const Home::Shelf& s) { return s.game == line.slug; });
    if (shelf != m_shelves.end()) {
        m_selected = Home::Station{line.slug, shelf->set.id};
    } else if (!line.stops.empty()) {
        m_selected = Home::Station{line.slug, line.stops.back().id()};
    }
    // `line` can refer into m_lines, which recompute() replaces, so it must not be used after this
    // call.
    recompute();
}

// Has to run after a change to the floors, shelves, failure, selection or focus, since the lines,
// the default station and the widgets all follow from them.
void HomeView::recompute() {
    m_lines = Home::lines(m_floors, m_shelves);
    // The default is the shelf of the day, or without one the last stop of the first line. It is
    // worked out anew each time, while m_selected is left untouched.
    m_default.reset();
    if (const auto shelf = Home::shelfOfTheDay(m_shelves, toDate(m_model->clock()->wallNow()))) {
        m_default = Home::Station{shelf->game, shelf->set.id};
    } else if (!m_lines.empty() && !m_lines.front().stops.empty()) {
        m_default = Home::Station{m_lines.front().slug, m_lines.front().stops.back().id()};
    }
    refreshMap();
    arrange();
    // Emitted last, so listeners find both the state and the widgets up to date.
    emit stateChanged();
}

// Chips are replaced only when the list of games changes or none exist yet; otherwise just their
// selected state is set.
void HomeView::rebuildChips() {
    std::vector<std::string> slugs;
    for (const auto& line : m_lines) slugs.push_back(line.slug);
    if (slugs != m_chipSlugs || m_chips.isEmpty()) {
        auto* flow = static_cast<FlowLayout*>(m_chipRow->layout());
        for (GameChip* chip : m_chips) {
            flow->removeWidget(chip);
            // This can run inside a chip's own click handler, so the chip has to live until
            // control is back in the event loop.
            chip->deleteLater();
        }
        m_chips.clear();
        m_chipSlugs = slugs;
        auto* all = new GameChip(
            std::nullopt, QStringLiteral("All games"), false, [this] { chooseAllGames(); },
            m_chipRow);
        flow->addWidget(all);
        m_chips.append(all);
        for (const std::string& slug : slugs) {
            auto* chip = new GameChip(
                QString::fromStdString(slug), std::nullopt, false,
                [this, slug] {
                    // The line is looked up at the time of the click, because m_lines may have
                    // been replaced since the chip was made. chooseLine() replaces it again, so
                    // the loop must return at once and not step on.
                    for (const auto& line : m_lines) {
                        if (line.slug == slug) return chooseLine(line);
                    }
                },
                m_chipRow);
            flow->addWidget(chip);
            m_chips.append(chip);
        }
    }
    // The first chip stands for all games, so chip i belongs to slug i - 1: chip 1 to
    // m_chipSlugs[0].
    m_chips.front()->setSelected(!m_focus);
    for (int i = 1; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_focus &&
                                *m_focus == m_chipSlugs[static_cast<std::size_t>(i - 1)]);
}

void HomeView::refreshMap() {
    const bool hasLines = !m_lines.empty();
    // A failure replaces the wait; it never sits under a spinner.
    m_loading->setVisible(shown() == Shown::loading);
    m_chipRow->setVisible(hasLines);
    m_legend->setVisible(hasLines);
    m_routePanel->setVisible(hasLines && !showsStripMap());
    m_stripPanel->setVisible(hasLines && showsStripMap());
    const auto shownStation = station();
    if (hasLines) {
        rebuildChips();
        if (showsStripMap()) {
            // Without a focus of the user's, the strip falls back to the game of the shown
            // station. The route map below gets m_focus as it is, even when empty.
            std::optional<std::string> focus = m_focus;
            if (!focus && shownStation) focus = shownStation->game;
            m_strip->setState(m_lines, shownStation, focus);
            // Indexing needs at least one line, which `hasLines` ensures.
            const auto& line = m_lines[StripMap::shownIndex(m_lines, focus)];
            m_stripPanel->setColours(GameSign::of(line.slug).tube(), Theme::surface());
        } else {
            m_route->setLines(m_lines);
            m_route->setSelected(shownStation);
            m_route->setFocusLine(m_focus);
        }
    }
    m_panelWrap->setVisible(shownStation.has_value() && shown() != Shown::cooldown);
    if (shownStation) {
        // Shelves are matched by set id. A station whose set has no shelf is passed to the panel
        // with an empty one.
        const auto shelf = std::find_if(m_shelves.begin(), m_shelves.end(), [&](const auto& s) {
            return s.set.id == shownStation->setId;
        });
        m_panel->setStation(
            *shownStation, setFor(*shownStation),
            shelf == m_shelves.end() ? std::nullopt : std::optional<Home::Shelf>(*shelf));
    }
}

// Works in two steps: the failure widgets are brought up to date on each call, then the header is
// laid out again, but only when the width regime has changed.
void HomeView::arrange() {
    // shown() returns failed or cooldown only while m_failure is set, so the code below may
    // dereference it in those cases.
    const Shown now = shown();
    // The failure message and the cooldown view come and go with the failure.
    const bool wantMessage = now == Shown::failed;
    if (wantMessage && !m_message) {
        // The message, and a way to ask again once the service can be reached.
        m_message = new QWidget(m_body);
        auto* column = new QVBoxLayout(m_message);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new EmptyState(QStringLiteral("Couldn't load the newest sets"),
                                         QString::fromStdString(m_failure->message()),
                                         QStringLiteral("wifi.exclamationmark"), m_message));
        auto* again = new GlassButtonStyle(QStringLiteral("Try Again"), m_message);
        again->setObjectName(QStringLiteral("homeRetry"));
        connect(again, &QAbstractButton::clicked, this, &HomeView::retry);
        column->addWidget(again, 0, Qt::AlignHCenter);
        m_bodyLayout->insertWidget(3, m_message);
        m_message->show();
    } else if (!wantMessage && m_message) {
        m_message->deleteLater();
        // Cleared at once although the widget is deleted later, so the next failure builds a new
        // message with its own text.
        m_message = nullptr;
    }
    const bool wantCooldown = now == Shown::cooldown;
    if (wantCooldown && !m_cooldown) {
        auto* cooldown = new CooldownView(m_model->clock(), m_failure->until(),
                                          m_failure->seconds(), std::nullopt, [this] { retry(); });
        m_cooldown = new QWidget(m_body);
        auto* box = new QVBoxLayout(m_cooldown);
        box->setContentsMargins(kSide, 40, kSide, 0);
        box->addWidget(cooldown);
        m_bodyLayout->insertWidget(0, m_cooldown);
        m_cooldown->show();
    } else if (!wantCooldown && m_cooldown) {
        m_cooldown->deleteLater();
        m_cooldown = nullptr;
    }
    m_header->setVisible(!wantCooldown);
    m_proofWrap->setVisible(!wantCooldown && !isWideHeader());
    if (wantCooldown) m_panelWrap->setVisible(false);

    // 2 is the wide header with the question beside the map, 1 a single column with the route map,
    // 0 a single column with the strip map.
    const int regime = isWideHeader() ? 2 : (showsStripMap() ? 0 : 1);
    if (regime == m_arrangedRegime) return;
    // True only when the strip map comes or goes: going from 1 to 0 counts, from 1 to 2 does not.
    const bool stripChanged = (regime == 0) != (m_arrangedRegime == 0);
    m_arrangedRegime = regime;
    // A widget holds one layout at a time, so the old one must go before a new one can be
    // installed. Deleting a layout leaves its widgets alive.
    delete m_header->layout();
    if (QLayout* left = m_leftColumn->layout()) delete left;
    if (isWideHeader()) {
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(kSide, 0, kSide, 0);
        row->setSpacing(32);
        auto* left = new QVBoxLayout(m_leftColumn);
        left->setContentsMargins(0, 0, 0, 0);
        left->setSpacing(24);
        // Adding a widget to a layout also makes it a child of the layout's widget, so the
        // question and the proof panel change parents here and again in the narrow case.
        left->addWidget(m_question);
        left->addWidget(m_proof);
        left->addStretch(1);
        m_leftColumn->show();
        row->addWidget(m_leftColumn, 0, Qt::AlignTop);
        row->addWidget(m_mapSection, 1, Qt::AlignTop);
    } else {
        auto* column = new QVBoxLayout(m_header);
        column->setContentsMargins(kSide, 0, kSide, 0);
        column->setSpacing(24);
        m_leftColumn->hide();
        column->addWidget(m_question);
        column->addWidget(m_mapSection);
        // In a single column the proof panel goes below the station panel, in the holder made for
        // it.
        m_proofWrap->layout()->addWidget(m_proof);
    }
    m_proofWrap->setVisible(!wantCooldown && !isWideHeader());
    // refreshMap() fills only the map in use, so the one just switched to still needs its lines
    // and selection.
    if (stripChanged) refreshMap();
}

void HomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const qreal width = event->size().width();
    if (width == m_width) return;
    // Has to be worked out before m_width changes, while isWideHeader() and showsStripMap() still
    // answer for the old width. A resize that crosses neither limit leaves the arrangement alone.
    const bool regimeChanged =
        (width >= wideHeaderWidth) != isWideHeader() || (width < routeMapWidth) != showsStripMap();
    m_width = width;
    if (regimeChanged) {
        arrange();
        refreshMap();
    }
}

}  // namespace marrowby
