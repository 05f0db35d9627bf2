/*
 * Shows the top cards of one station's set, taken from a shelf the owner passes in or else loaded
 * through the cache. setStation() and a market change both run load() and then refresh(): load()
 * decides whether a request is needed, and refresh() rebuilds the widgets from the current state.
 * A finished request stores its cards or a problem text and calls refresh() again. Results are
 * tied to a key of market and set and to a generation counter, so late answers for another station
 * are dropped. arrange() picks a side-by-side or stacked block from the panel's width.
 */
#include "MarrowbyFeatures/Home/StationPanel.h"

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/Home/HomeCache.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyUI/Cards/CardImage.h"
#include "MarrowbyUI/Cards/ShowcaseSlot.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// Passes the length along, because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A whole area that opens a route; its children take no clicks of their own.
class LinkArea final : public QAbstractButton {
public:
    explicit LinkArea(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
    }
    // Makes the present descendants let the mouse through to this area. Call it after the last
    // child is added; a child added later would take clicks itself.
    void seal() {
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // QAbstractButton leaves this pure virtual. The area has nothing of its own to draw, as its
    // children paint themselves.
    void paintEvent(QPaintEvent*) override {}
};

// Gives nullopt when the model has no address and for schemes other than http and https. A
// relative address has an empty scheme and is turned away as well.
std::optional<QUrl> imageURL(AppModel* model, const std::optional<std::string>& path) {
    const auto text = model->imageURL(path);
    if (!text) return std::nullopt;
    QUrl url(QString::fromStdString(*text));
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

}  // namespace

// Builds only the frame. The column stays empty until setStation() or a market change calls
// refresh().
StationPanel::StationPanel(AppModel* model, ImageLoader* images, HomeCache* cache, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_images(images),
      m_cache(cache),
      m_panel(new HUDPanel(Theme::accent(), Theme::surface(), this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    m_panel->setPadding(20);
    m_column = new QVBoxLayout(m_panel);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    // load() comes first: for a new key it clears the old problem, which refresh() would otherwise
    // show again.
    connect(m_model, &AppModel::marketChanged, this, [this] {
        load();
        refresh();
    });
}

StationPanel::~StationPanel() {
    // Tells a load still under way that its result is no longer wanted.
    m_stop.request_stop();
}

// Holds the market as well as the set, so a market change makes a new key for the same station.
std::string StationPanel::stationKey() const {
    return HomeCache::stationKey(m_model->market(), m_station.setId);
}

// The shelf goes first, cut to maxCards. Fetched cards count only while their key matches the
// current station and market, so cards of the previous station do not show up under the new title.
std::vector<CardSummary> StationPanel::shownCards() const {
    if (m_shelf) {
        const auto n = std::min(m_shelf->cards.size(), maxCards);
        return {m_shelf->cards.begin(), m_shelf->cards.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    if (m_fetched && m_fetched->key == stationKey()) return m_fetched->cards.cards;
    return {};
}

bool StationPanel::isPriced() const {
    if (m_shelf) return m_shelf->priced;
    if (m_fetched && m_fetched->key == stationKey()) return m_fetched->cards.priced;
    // While nothing is known yet the panel reads as priced, so the title and subtitle start with
    // the wording for valuable cards.
    return true;
}

// A problem outranks cards, so refresh() shows its text even if cards are at hand.
StationPanel::Content StationPanel::content() const {
    if (m_problem) return Content::problem;
    if (!shownCards().empty()) return Content::cards;
    return Content::waiting;
}

QString StationPanel::titleText() const {
    return m_set ? QString::fromStdString(m_set->name) : QStringLiteral("Set");
}

QString StationPanel::kanaText() const {
    return isPriced() ? QStringLiteral("高額") : QStringLiteral("新着");
}

QString StationPanel::subtitleText() const {
    const QString market = qs(rawValue(m_model->market()));
    return isPriced() ? QStringLiteral("Most valuable · %1 market · 7-day change").arg(market)
                      : QStringLiteral("No %1 prices yet · newest cards").arg(market);
}

// Names the price's own market only when the card has a price, a note and a market other than the
// current one. Otherwise the label is the current market, also for a card without a price.
QString StationPanel::heroLabel(const CardSummary& card) const {
    if (card.marketPrice && card.priceNote && card.priceMarket &&
        *card.priceMarket != m_model->market())
        return qs(rawValue(*card.priceMarket)) + QStringLiteral(" price");
    return qs(rawValue(m_model->market())) + QStringLiteral(" market");
}

// Same test as heroLabel(), but a row stays unlabelled when its price is from the current market.
std::optional<QString> StationPanel::rowLabel(const CardSummary& card) const {
    if (card.marketPrice && card.priceNote && card.priceMarket &&
        *card.priceMarket != m_model->market())
        return qs(rawValue(*card.priceMarket));
    return std::nullopt;
}

void StationPanel::setStation(Home::Station station, std::optional<CardSet> set,
                              std::optional<Home::Shelf> shelf) {
    // Compared before the members are overwritten below. m_loadKey is empty until the first
    // load(), so the first call goes through even if its arguments equal the default state.
    const bool same = station == m_station && set == m_set && shelf == m_shelf && m_loadKey;
    m_station = std::move(station);
    m_set = std::move(set);
    m_shelf = std::move(shelf);
    if (same) return;
    load();
    refresh();
}

// Starts a request for the current key unless the shelf already covers the station or a request
// for that key was started. A shelf counts here only if it belongs to the station's own set.
void StationPanel::load() {
    const std::string key = stationKey();
    const bool shelfStation = m_shelf && m_shelf->set.id == m_station.setId;
    // The same station again does not restart its load. It does start one when its shelf went
    // away (new shelves of a market without it): nothing else would ever bring its cards.
    if (m_loadKey == key && (shelfStation || m_loadStarted)) return;
    if (m_loadKey != key) {
        m_loadKey = key;
        m_problem.reset();
        // A new key drops whatever an older load brings: its cards or its failure would belong
        // to another station or market.
        ++m_generation;
        m_stop.request_stop();
        // A stop request cannot be taken back, so the next load needs a fresh source; the old one
        // would cancel it from the start.
        m_stop = std::stop_source{};
        m_loadStarted = false;
    }
    if (shelfStation) return;
    m_loadStarted = true;
    // The callback keeps the number current at this moment. If a load starts at generation 1 and
    // the user picks another station, the counter becomes 2 and the first answer is ignored when
    // it arrives.
    const std::uint64_t generation = m_generation;
    QPointer<StationPanel> self(this);
    TaskRunner* runner = m_model->runner();
    auto cards =
        m_cache->cards(*runner, m_model->api(), m_station.setId, m_model->market(), m_stop);
    runner->later(cards, this, [self, generation, key](Result<Home::StationCards> result) {
        // The panel may be gone or may have moved on to another key by the time the answer
        // arrives.
        if (!self || self->m_generation != generation) return;
        if (result.ok()) {
            // Stored under the key it was requested for, which shownCards() and isPriced() compare
            // with the current one.
            self->m_fetched = Fetched{key, std::move(result).value()};
        } else {
            const LoadFailure failure =
                LoadFailure::from(result.failure().error(), self->m_model->clock()->steadyNow());
            self->m_problem =
                failure.isCooldown()
                    ? "Too many requests just now. Pick the station again in a moment."
                    : "This set didn't load. Open the set to see its cards.";
        }
        self->refresh();
    });
}

// Replaces the header, the subtitle and the content on each call, so no old label can keep a text
// of the previous station. The frame and the column stay.
void StationPanel::refresh() {
    // Header and subtitle are rebuilt: their texts follow the station and the priced flag.
    if (m_header) m_header->deleteLater();
    if (m_subtitle) m_subtitle->deleteLater();
    // The old widgets live on until control returns to the event loop. The loop below frees only
    // the layout items, which do not own their widgets.
    if (m_content) m_content->deleteLater();
    // These four pointed into the old content. Cleared, they make arrange() and isWide() do
    // nothing for a panel that shows a problem or a spinner.
    m_block = nullptr;
    m_blockLayout = nullptr;
    m_hero = nullptr;
    m_ranked = nullptr;
    while (m_column->count() > 0) delete m_column->takeAt(0);

    auto* open = new LinkArea(m_panel);
    auto* openRow = new QHBoxLayout(open);
    openRow->setContentsMargins(0, 0, 0, 0);
    openRow->setSpacing(4);
    openRow->addWidget(textLabel(QStringLiteral("Open set"), Theme::mono(12, FontWeight::semibold),
                                 Theme::accent(), open));
    auto* chevron = new QLabel(open);
    chevron->setPixmap(Symbols::pixmap(u"chevron.right", 10, Theme::accent(), devicePixelRatioF()));
    openRow->addWidget(chevron);
    // Both the label and the chevron are in place by now, so clicks on either reach the link.
    open->seal();
    open->setAccessibleName(QStringLiteral("Open set"));
    connect(open, &QAbstractButton::clicked, this, &StationPanel::openSet);
    m_header = new SignHeader(titleText(), kanaText(), Theme::accent(), open, m_panel);
    m_column->addWidget(m_header);

    m_subtitle = new QWidget(m_panel);
    auto* sub = new QHBoxLayout(m_subtitle);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(10);
    sub->addWidget(new GameTag(QString::fromStdString(m_station.game), true, m_subtitle));
    sub->addWidget(textLabel(subtitleText(), Theme::mono(12, FontWeight::regular),
                             Theme::secondary(), m_subtitle));
    sub->addStretch(1);
    m_column->addWidget(m_subtitle);

    switch (content()) {
        case Content::problem: {
            m_content = new QWidget(m_panel);
            auto* row = new QHBoxLayout(m_content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto* icon = new QLabel(m_content);
            icon->setPixmap(Symbols::pixmap(u"exclamationmark.triangle", 12, Theme::warn(),
                                            devicePixelRatioF()));
            row->addWidget(icon);
            row->addWidget(
                textLabel(QString::fromStdString(*m_problem), Theme::mono(12, FontWeight::regular),
                          Theme::warn(), m_content),
                1);
            break;
        }
        case Content::cards:
            m_content = buildBlock(shownCards());
            break;
        case Content::waiting: {
            m_content = new QWidget(m_panel);
            // Holds room open for the cards, so the panel does not shrink to the height of the
            // thin bar.
            m_content->setMinimumHeight(200);
            auto* box = new QVBoxLayout(m_content);
            auto* spinner = new QProgressBar(m_content);
            // An empty range turns the bar into a busy indicator without a percentage.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(80, 4);
            spinner->setAccessibleName(QStringLiteral("Loading"));
            box->addWidget(spinner, 0, Qt::AlignCenter);
            break;
        }
    }
    m_column->addWidget(m_content);
    // Emitted once the new content is in the column, so listeners find the finished panel.
    emit contentChanged();
}

// Builds the first card as a large hero and the others as a ranked list beside or below it. The
// list must not be empty, because front() is read at once; refresh() calls this only when
// content() has found cards.
QWidget* StationPanel::buildBlock(const std::vector<CardSummary>& cards) {
    const QString market = qs(rawValue(m_model->market()));
    m_block = new QWidget(m_panel);
    // The block chooses its arrangement from the width it gets; the wide one must not make the
    // page wider.
    m_block->setMinimumWidth(1);
    m_blockLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_block);
    m_blockLayout->setContentsMargins(0, 0, 0, 0);

    const CardSummary& first = cards.front();
    auto* hero = new LinkArea(m_block);
    // arrange() counts on the same 240 when it works out the width of the wide form, so change
    // both together.
    hero->setFixedWidth(240);
    auto* heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(0, 0, 0, 0);
    heroColumn->setSpacing(12);
    auto* image = new CardImage(m_images, imageURL(m_model, first.image),
                                QString::fromStdString(first.name), true);
    heroColumn->addWidget(new ShowcaseSlot(false, 10, 14, image, hero));
    heroColumn->addWidget(new PriceTag(first.marketPrice, PriceTag::Size::page, heroLabel(first),
                                       QStringLiteral("no %1 price yet").arg(market), true, hero),
                          0, Qt::AlignLeft);
    // The badge needs the price's amount and currency, so a card without a price gets none.
    if (first.marketPrice) {
        heroColumn->addWidget(
            new ChangeBadge(first.change7d, first.marketPrice->minor,
                            QString::fromStdString(first.marketPrice->currency), true, hero),
            0, Qt::AlignLeft);
    }
    auto* name = textLabel(QString::fromStdString(first.displayName()),
                           Theme::display(15, FontWeight::semibold), Theme::text(), hero);
    name->setWordWrap(true);
    heroColumn->addWidget(name);
    QString number = QString::fromStdString(first.number);
    if (isPriced()) number += QStringLiteral(" · most valuable in set");
    heroColumn->addWidget(
        textLabel(number, Theme::mono(12, FontWeight::regular), Theme::secondary(), hero));
    hero->seal();
    hero->setAccessibleName(QString::fromStdString(first.displayName()));
    // The id is copied into the handler, since the card list passed in does not outlive the call
    // from refresh().
    connect(hero, &QAbstractButton::clicked, this, [this, id = first.id] { openCard(id); });
    m_hero = hero;

    m_ranked = new QWidget(m_block);
    auto* grid = new QGridLayout(m_ranked);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    const std::size_t count = std::min(cards.size(), maxCards);
    // The hero is card 0 and has no row. Card j goes into row j - 1 with rank j + 1, so the second
    // card stands in row 0 and is numbered 2.
    for (std::size_t j = 1; j < count; ++j) {
        const CardSummary& card = cards[j];
        const int row = static_cast<int>(j - 1);
        grid->addWidget(textLabel(QString::number(j + 1), Theme::mono(12, FontWeight::semibold),
                                  Theme::tertiary(), m_ranked),
                        row, 0);
        auto* link = new LinkArea(m_ranked);
        auto* linkRow = new QHBoxLayout(link);
        linkRow->setContentsMargins(0, 0, 0, 0);
        linkRow->setSpacing(10);
        auto* thumb = new CardImage(m_images, imageURL(m_model, card.image),
                                    QString::fromStdString(card.name), false, link);
        // The width is fixed at 34 and the height comes from the image widget, which keeps the
        // card's proportions.
        thumb->setFixedSize(34, thumb->heightForWidth(34));
        linkRow->addWidget(thumb);
        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        names->addWidget(textLabel(QString::fromStdString(card.displayName()),
                                   Theme::display(13, FontWeight::semibold), Theme::text(), link));
        QString detail = QString::fromStdString(card.number);
        if (card.rarity) detail += QStringLiteral(" · ") + QString::fromStdString(*card.rarity);
        names->addWidget(
            textLabel(detail, Theme::mono(12, FontWeight::regular), Theme::secondary(), link));
        linkRow->addLayout(names);
        link->seal();
        link->setAccessibleName(QString::fromStdString(card.displayName()));
        connect(link, &QAbstractButton::clicked, this, [this, id = card.id] { openCard(id); });
        grid->addWidget(link, row, 1, Qt::AlignLeft);
        grid->addWidget(new PriceTag(card.marketPrice, PriceTag::Size::tile, rowLabel(card),
                                     QStringLiteral("no price"), false, m_ranked),
                        row, 2);
        // Column 3 stays blank for a card without a price, and the other rows keep their
        // alignment.
        if (card.marketPrice) {
            grid->addWidget(new ChangeBadge(card.change7d, card.marketPrice->minor,
                                            QString::fromStdString(card.marketPrice->currency),
                                            false, m_ranked),
                            row, 3);
        }
    }
    // Column 4 holds no widget. It takes the spare width, so the four real columns stay packed to
    // the left.
    grid->setColumnStretch(4, 1);
    m_blockLayout->addWidget(m_hero, 0, Qt::AlignTop);
    m_blockLayout->addWidget(m_ranked, 1, Qt::AlignTop);
    // Needs both parts in the layout, because it measures the ranked list and sets its alignment
    // there.
    arrange();
    return m_block;
}

// Read from the layout's direction, so it gives the arrangement last applied, and false when no
// block is shown.
bool StationPanel::isWide() const {
    return m_blockLayout && m_blockLayout->direction() == QBoxLayout::LeftToRight;
}

// The wide form needs the hero's 240, a gap of 28 and the list's preferred width. If the list asks
// for 400 that is 668, so with margins of 20 on each side the panel turns wide at a width of 708.
// Below that the list goes under the hero.
void StationPanel::arrange() {
    if (!m_blockLayout) return;
    // Wide when the block's width reaches what the side-by-side arrangement asks for.
    const int wideWidth = 240 + 28 + (m_ranked ? m_ranked->sizeHint().width() : 0);
    // Read from this widget: the panel inside gets its new size only at the next layout pass.
    const QMargins margins = m_panel->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    const bool wide = available >= wideWidth;
    m_blockLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_blockLayout->setSpacing(wide ? 28 : 20);
    // Stacked, the list stays at the left with its preferred width; side by side it may fill the
    // width that remains.
    m_blockLayout->setAlignment(m_ranked, wide ? Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
}

void StationPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width may have crossed the limit between the two arrangements.
    arrange();
}

void StationPanel::openSet() {
    // The route carries the name along with the id; the name is empty while the set is not known.
    NavStack::pushFrom(this, SetRoute{m_station.setId, m_set ? m_set->name : std::string()});
}

void StationPanel::openCard(std::int64_t id) {
    NavStack::pushFrom(this, CardRoute{id});
}

}  // namespace marrowby
