/*
 * Shows one set from two independent loads, the detail for the header and the cards for the grid,
 * so either can arrive first or fail alone. Showing the page starts both; a new sort, rarity or
 * market starts the cards again, while the owned filter works on the cards already held. Answers
 * are stored in members, then showCards feeds the grid and render rebuilds what stands above it.
 * The grid itself lives as long as the page, but the header, chips and failure view are deleted
 * and made anew by each render.
 */
#include "MarrowbyFeatures/Sets/SetDetailView.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/CardGrid.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Sets/SetRow.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ChipRow.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// The key goes into the request and the cards key, the label into the menu.
struct SortKey {
    const char* key;
    const char* label;
};
// One key has to equal the initial m_sort, or the menu opens with no sort ticked.
constexpr SortKey sortKeys[] = {
    {"number", "Number"}, {"price", "Price"}, {"rarity", "Rarity"}, {"name", "Name"}};

QLabel* monoLabel(const QString& text, qreal size, FontWeight weight, const QColor& colour) {
    return textLabel(text, Theme::mono(size, weight), colour);
}

// A count tile: the label in capitals over the value.
QWidget* countTile(const QString& label, const QString& value) {
    auto* tile = new QWidget;
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 5, 10, 5);
    column->setSpacing(1);
    column->addWidget(monoLabel(label.toUpper(), 12, FontWeight::regular, Theme::secondary()));
    column->addWidget(monoLabel(value, 15, FontWeight::semibold, Theme::accent()));
    // The name takes the label as given, so a screen reader gets "cards 165" rather than capitals.
    tile->setAccessibleName(label + QStringLiteral(" ") + value);
    return tile;
}

}  // namespace

// std::set iterates in ascending order, so picking rare then common gives the same key as common
// then rare.
std::string SetDetailView::cardsKey(const std::string& sort, const std::set<std::string>& rarities,
                                    Market market) {
    std::string codes;
    for (const std::string& code : rarities) codes += (codes.empty() ? "" : ",") + code;
    return sort + "|" + codes + "|" + std::string(rawValue(market));
}

// A printed total of 165 and a total of 207 give 42. A missing total, or one below the printed
// total, gives 0, which still shows a "+0" tile; no printed total gives no value and no tile.
std::optional<std::int64_t> SetDetailView::secretCount(const SetDetail& detail) {
    if (!detail.printedTotal) return std::nullopt;
    const std::int64_t printed = *detail.printedTotal;
    const std::int64_t extra = detail.total.value_or(printed) - printed;
    return extra < 1 ? 0 : extra;
}

SetDetailView::SetDetailView(const PageEnv& env, std::int64_t setId, QString title, QWidget* parent)
    : NavPage(parent),
      m_env(env),
      m_setId(setId),
      m_title(std::move(title)),
      m_detailLoad(env.context->model()->runner()),
      m_cardLoad(env.context->model()->runner()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 12, 0, 12);
    m_column->setSpacing(16);
    m_grid = new CardGridView(env, false);
    m_column->addWidget(m_grid);
    // The stretch takes the spare height, so a short grid stays at the top.
    m_column->addStretch(1);
    scroll->setWidget(content);

    m_menu = new QToolButton(this);
    m_menu->setText(QStringLiteral("Sort and filter"));
    m_menu->setAccessibleName(QStringLiteral("Sort and filter"));
    m_menu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_menu);
    menu->addSection(QStringLiteral("Sort"));
    auto* sorts = new QActionGroup(menu);
    sorts->setExclusive(true);
    for (const SortKey& key : sortKeys) {
        QAction* action = menu->addAction(QString::fromLatin1(key.label));
        action->setCheckable(true);
        action->setChecked(m_sort == key.key);
        action->setData(QString::fromLatin1(key.key));
        sorts->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, sort = std::string(key.key)] { setSort(sort); });
    }
    menu->addSeparator();
    QAction* owned = menu->addAction(QStringLiteral("Owned only"));
    owned->setCheckable(true);
    connect(owned, &QAction::toggled, this, &SetDetailView::setOwnedOnly);
    m_menu->setMenu(menu);
    // The button is a child of the page but in none of its layouts, so it would be drawn over the
    // content if left visible here. toolbarItems hands it out for placing.
    m_menu->hide();

    connect(env.context->model(), &AppModel::marketChanged, this, &SetDetailView::loadCards);
    // A changed collection affects the collected count in any case, but the grid's cards only
    // while the owned filter is on.
    connect(env.context->model(), &AppModel::itemsChanged, this, [this] {
        if (m_ownedOnly) showCards();
        render();
    });
    // Needs m_column, so it comes after the layout is built.
    render();
}

SetDetailView::~SetDetailView() = default;

QList<QWidget*> SetDetailView::toolbarItems() const {
    return {m_menu};
}

std::string SetDetailView::cardsKey() const {
    return cardsKey(m_sort, m_rarities, m_env.context->model()->market());
}

// The title given at construction wins even after the detail has loaded; the detail's name stands
// in only when that title is empty.
QString SetDetailView::title() const {
    if (!m_title.isEmpty()) return m_title;
    return m_detail ? QString::fromStdString(m_detail->name) : QString();
}

// Reads 0 until the detail is in. The count is taken afresh on each call, which is why
// itemsChanged has to render again.
int SetDetailView::collected() const {
    return m_detail ? SetRow::collectedIn(*m_env.context->model(), m_detail->id) : 0;
}

std::vector<CardSummary> SetDetailView::visibleCards() const {
    if (!m_ownedOnly) return m_cards;
    std::vector<CardSummary> owned;
    const AppModel& model = *m_env.context->model();
    for (const CardSummary& card : m_cards) {
        // A card whose owned count is unknown is treated as not owned.
        if (model.owned(card.id).value_or(0) > 0) owned.push_back(card);
    }
    return owned;
}

void SetDetailView::setSort(const std::string& sort) {
    if (sort == m_sort) return;
    m_sort = sort;
    loadCards();
}

void SetDetailView::toggleRarity(const std::string& code) {
    // erase returns how many codes it removed: 1 means the rarity was selected and is now off, 0
    // means it was not and gets inserted.
    if (!m_rarities.erase(code)) m_rarities.insert(code);
    // Rendering before the load lets the chip change at once, while the grid keeps the old cards
    // until the answer comes.
    render();
    loadCards();
}

void SetDetailView::setOwnedOnly(bool on) {
    // Filters the loaded cards; nothing is fetched.
    if (on == m_ownedOnly) return;
    m_ownedOnly = on;
    showCards();
}

void SetDetailView::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimised window is
    // restored, and do not count as an appearance.
    if (event->spontaneous()) return;
    loadDetail();
    loadCards();
}

void SetDetailView::loadDetail() {
    if (m_detail) return;
    // The key is constant because the page has one set for its whole life. The request captures
    // copies of what it needs instead of the page.
    m_detailLoad.start(
        0, this,
        [api = m_env.context->model()->api(), id = m_setId](std::stop_token stop) {
            return api->fetchSetDetail(id, stop);
        },
        [this](Result<SetDetail> result) {
            // A failed detail falls back silently.
            if (!result.ok()) return;
            m_detail = std::move(result).value();
            render();
        });
}

// Sends the selected rarities in the order the detail lists them, then the codes it does not list.
// With rare, common in the detail and common, promo, rare selected, the request carries rare,
// common, promo. The key keeps its own ascending order, so a detail that arrives meanwhile does
// not change it.
void SetDetailView::loadCards() {
    AppModel* model = m_env.context->model();
    // The set's own order of rarities, where the detail knows it.
    std::vector<std::string> rarities;
    if (m_detail) {
        for (const RarityCount& rarity : m_detail->rarities) {
            if (m_rarities.count(rarity.code)) rarities.push_back(rarity.code);
        }
    }
    for (const std::string& code : m_rarities) {
        if (std::find(rarities.begin(), rarities.end(), code) == rarities.end()) {
            rarities.push_back(code);
        }
    }
    m_cardLoad.start(
        cardsKey(), this,
        [api = model->api(), id = m_setId, rarities, sort = m_sort,
         market = model->market()](std::stop_token stop) {
            // The 1 is the page number: just the first page of cards is fetched.
            return api->fetchSetCards(id, rarities, sort, market, 1, stop);
        },
        [this](Result<CardList> result) {
            // A success clears an earlier failure. A failure leaves m_cards and the grid as they
            // were, so old cards stay below the message, and a cancelled request changes neither
            // the cards nor the failure.
            if (result.ok()) {
                m_cards = std::move(result).value().items;
                m_failure.reset();
                showCards();
            } else if (!result.failure().isCancellation()) {
                m_failure = LoadFailure::from(result.failure().error(),
                                              m_env.context->model()->clock()->steadyNow())
                                .reported("set");
            }
            render();
        });
}

void SetDetailView::showCards() {
    m_grid->setCards(visibleCards());
}

void SetDetailView::render() {
    setWindowTitle(title());
    // Takes the old header, chips and failure view with it as children; on the first call the
    // pointer is null and nothing happens. Code running inside one of those widgets must therefore
    // not call render directly.
    delete m_top;
    m_top = new QWidget;
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(16);
    // Index 0 keeps this part above the grid, which is already in the column.
    m_column->insertWidget(0, m_top);
    if (m_detail) {
        auto* tiles = new QWidget;
        auto* row = new QHBoxLayout(tiles);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(countTile(QStringLiteral("cards"), QString::number(m_detail->cards)));
        if (const auto secret = secretCount(*m_detail)) {
            row->addWidget(countTile(QStringLiteral("secret"), QStringLiteral("+%1").arg(*secret)));
        }
        row->addWidget(countTile(QStringLiteral("collected"), QString::number(collected())));
        auto* header = new QWidget;
        auto* column = new QVBoxLayout(header);
        column->setContentsMargins(24, 0, 24, 0);
        column->setSpacing(10);
        column->addWidget(new SignHeader(QString::fromStdString(m_detail->name),
                                         QStringLiteral("セット"), Theme::accent(), tiles));
        QStringList line;
        // Absent parts are skipped before joining, so a set without an abbreviation reads series ·
        // date with a single dot.
        for (const auto& part : {m_detail->series, m_detail->abbreviation, m_detail->releaseDate}) {
            if (part) line.append(QString::fromStdString(*part));
        }
        column->addWidget(monoLabel(line.join(QStringLiteral(" · ")), 12, FontWeight::regular,
                                    Theme::secondary()));
        top->addWidget(header);
        if (!m_detail->rarities.empty()) {
            // The chips hold a guarded pointer because the queued toggle runs later, when the page
            // may already be gone.
            QPointer<SetDetailView> self(this);
            top->addWidget(ChipRow::of(m_detail->rarities, [&](const RarityCount& rarity) {
                return new Chip(
                    QString::fromStdString(rarity.name) + QStringLiteral(" · %1").arg(rarity.cards),
                    m_rarities.count(rarity.code) > 0, [self, code = rarity.code] {
                        // Rebuilding inside the chip's own click would delete it.
                        QMetaObject::invokeMethod(
                            self,
                            [self, code] {
                                if (self) self->toggleRarity(code);
                            },
                            Qt::QueuedConnection);
                    });
            }));
        }
    }
    if (m_failure) {
        if (m_failure->isCooldown()) {
            QPointer<SetDetailView> self(this);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(24, 24, 24, 0);
            layout->addWidget(new CooldownView(m_env.context->model()->clock(), m_failure->until(),
                                               m_failure->seconds(), std::nullopt, [self] {
                                                   // Starts both loads, as an appearance does;
                                                   // loadDetail returns at once when the detail is
                                                   // already there.
                                                   if (!self) return;
                                                   self->loadDetail();
                                                   self->loadCards();
                                               }));
            top->addWidget(box);
        } else {
            top->addWidget(new EmptyState(QStringLiteral("Couldn't load this set"),
                                          QString::fromStdString(m_failure->message()),
                                          QStringLiteral("wifi.exclamationmark")));
        }
    }
}

}  // namespace marrowby
