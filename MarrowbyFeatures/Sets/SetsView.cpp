/*
 * Loads one game's sets through the model's runner and shows them as headed groups of rows.
 * Showing the page or choosing another game leads to loadSets(), whose callback stores the sets or
 * a failure and then calls render(). The model's gamesChanged and itemsChanged signals call
 * render() directly, with whatever is already held. render() deletes the whole content widget and
 * builds a new one, so pointers into it, m_picker among them, last only until the next call.
 */
#include "MarrowbyFeatures/Sets/SetsView.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Sets/SetRow.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace marrowby {

// Sets with the same heading join one group even when they are not neighbours. For example, series
// "Base", then no series with date "1999-06-16", then "Base" again gives "Base" with two sets and
// "1999" with one.
std::vector<SetsView::Group> SetsView::groups(const std::vector<CardSet>& sets) {
    std::vector<Group> result;
    for (const CardSet& set : sets) {
        std::string heading = "Other";
        if (set.series) {
            heading = *set.series;
        } else if (set.releaseDate) {
            heading = set.releaseDate->substr(0, 4);
        }
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const Group& g) { return g.heading == heading; });
        if (it == result.end()) {
            result.push_back({heading, {}});
            // push_back may have moved the elements, and `it` was the end anyway, so it is taken
            // again before use.
            it = std::prev(result.end());
        }
        it->sets.push_back(set);
    }
    return result;
}

SetsView::SetsView(const PageEnv& env, std::string game, QWidget* parent)
    : NavPage(parent), m_env(env), m_game(std::move(game)), m_load(env.context->model()->runner()) {
    setWindowTitle(QStringLiteral("Sets"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 12, 24, 12);
    m_column->setSpacing(4);
    // The stretch stays last and takes the spare height; render() inserts the content at index 0,
    // above it.
    m_column->addStretch(1);
    scroll->setWidget(content);
    connect(env.context->model(), &AppModel::gamesChanged, this, &SetsView::render);
    connect(env.context->model(), &AppModel::itemsChanged, this, &SetsView::render);
    render();
}

SetsView::~SetsView() = default;

// Uses the same test as the loop in render(), so both list the same games in the same order.
std::vector<std::string> SetsView::pickerSlugs() const {
    std::vector<std::string> slugs;
    for (const Game& game : m_env.context->model()->games()) {
        if (game.cards > 0) slugs.push_back(game.slug);
    }
    return slugs;
}

void SetsView::setGame(const std::string& game) {
    // Choosing the current game again starts no load.
    if (game == m_game) return;
    m_game = game;
    loadSets();
}

void SetsView::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // does not reload.
    if (event->spontaneous()) return;
    AppModel* model = m_env.context->model();
    if (model->games().empty()) model->loadGames();
    m_load.cancel();
    loadSets();
}

void SetsView::loadSets() {
    AppModel* model = m_env.context->model();
    // The fetch works on its own copies of the API handle and the game, so it reads no member of
    // the page while it runs.
    m_load.start(
        m_game, this,
        [api = model->api(), game = m_game](std::stop_token stop) {
            return api->fetchSets(game, stop);
        },
        [this](Result<std::vector<CardSet>> result) {
            // Success drops an earlier failure. A failure drops the sets, which render() needs
            // before it shows the failure view. A cancellation changes neither, so the page is
            // redrawn as it was.
            if (result.ok()) {
                m_sets = std::move(result).value();
                m_failure.reset();
            } else if (!result.failure().isCancellation()) {
                m_sets.clear();
                m_failure = LoadFailure::from(result.failure().error(),
                                              m_env.context->model()->clock()->steadyNow())
                                .reported("sets");
            }
            render();
        });
}

void SetsView::render() {
    // Deleting the widget also takes it out of m_column. The picker was inside it, so its pointer
    // is cleared with it and stays null on the failure views.
    delete m_content;
    m_picker = nullptr;
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_column->insertWidget(0, m_content);
    const AppModel& model = *m_env.context->model();
    if (m_failure && m_sets.empty()) {
        column->addSpacing(40);
        if (m_failure->isCooldown()) {
            // The retry callback belongs to another widget, so it checks that this page still
            // exists before calling it.
            QPointer<SetsView> self(this);
            column->addWidget(new CooldownView(model.clock(), m_failure->until(),
                                               m_failure->seconds(), std::nullopt, [self] {
                                                   if (self) self->loadSets();
                                               }));
        } else {
            column->addWidget(new EmptyState(QStringLiteral("Couldn't load the sets"),
                                             QString::fromStdString(m_failure->message()),
                                             QStringLiteral("wifi.exclamationmark")));
        }
        return;
    }
    m_picker = new QComboBox;
    m_picker->setAccessibleName(QStringLiteral("Game"));
    for (const Game& game : model.games()) {
        if (game.cards <= 0) continue;
        m_picker->addItem(QString::fromStdString(game.shortName),
                          QString::fromStdString(game.slug));
        if (game.slug == m_game) m_picker->setCurrentIndex(m_picker->count() - 1);
    }
    // QComboBox::activated reports only a user's choice, so the setCurrentIndex calls above never
    // start a load. The slug is copied out now because the picker may be gone when the queued call
    // runs.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const std::string slug = m_picker->itemData(index).toString().toStdString();
        // Rebuilding inside the picker's own signal would delete it: later.
        QMetaObject::invokeMethod(
            this, [this, slug] { setGame(slug); }, Qt::QueuedConnection);
    });
    column->addWidget(m_picker, 0, Qt::AlignLeft);
    for (const Group& group : groups(m_sets)) {
        auto* heading = new NeonLabel(QString::fromStdString(group.heading),
                                      Theme::display(15, FontWeight::bold), Theme::magenta(),
                                      Theme::magenta(), 8);
        heading->setUppercase(true);
        heading->setHeading(true);
        column->addSpacing(10);
        column->addWidget(heading);
        for (const CardSet& set : group.sets)
            column->addWidget(new SetRow(model, m_env.context->images(), set));
    }
}

}  // namespace marrowby
