#include "CardsGallery.h"

#include "FakeService.h"
#include "MarrowbyUI/Cards/CardImage.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/CardTileDelegate.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Cards/NoScanCard.h"
#include "MarrowbyUI/Cards/OwnedPlate.h"
#include "MarrowbyUI/Cards/ShowcaseSlot.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ChipRow.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Prices/PriceText.h"
#include "MarrowbyUI/Prices/SourceLine.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace gallery {

using namespace marrowby;

namespace {

// ---- Artwork served on 127.0.0.1 ------------------------------------------------------------

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// Invented artwork: a gradient in the game's colour, rings and a title band.
QImage artwork(int index, QSize size, const QString& title) {
    QImage image(size, QImage::Format_RGB32);
    const QStringList games = GameSign::lineOrder();
    const QColor tube = GameSign::of(games.at(index % games.size())).tube();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, tube.darker(180 + (index * 37) % 120));
    sky.setColorAt(1, QColor::fromHsv((index * 47) % 360, 160, 90));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 6; ++i) {
        QColor ring = QColor::fromHsv((index * 29 + i * 40) % 360, 200, 255);
        ring.setAlpha(110);
        p.setPen(QPen(ring, 6 + i * 2));
        const qreal r = size.width() * (0.12 + 0.08 * i);
        p.drawEllipse(QPointF(size.width() * (0.3 + 0.05 * (index % 7)), size.height() * 0.42), r,
                      r);
    }
    p.fillRect(QRectF(0, size.height() * 0.78, size.width(), size.height() * 0.22),
               QColor(8, 10, 20, 200));
    QFont font = Theme::display(size.height() / 16.0, FontWeight::bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, size.height() * 0.78, size.width(), size.height() * 0.22), Qt::AlignCenter,
               title);
    return image;
}

class Images final {
public:
    static Images& shared() {
        static Images* images = new Images;  // kept for the process, like the server's threads
        return *images;
    }

    ImageLoader* loader() { return m_loader.get(); }
    [[nodiscard]] QUrl url(const QString& path) const {
        return QUrl(QString::fromStdString(m_service.baseURL()) + path.mid(1));
    }
    // Waits until every asked-for image has arrived or failed.
    void settle() {
        (void)QTest::qWaitFor([this] { return m_loader->isIdle(); }, 15000);
    }
    static constexpr int count = 36;

private:
    Images() {
        for (int i = 0; i < count; ++i) {
            const bool jpeg = i % 3 == 0;
            const QString path = QStringLiteral("/art/%1.%2").arg(i).arg(jpeg ? "jpg" : "png");
            const QByteArray body =
                encode(artwork(i, QSize(488, 680), QStringLiteral("No. %1").arg(i + 1)),
                       jpeg ? "JPG" : "PNG");
            m_service.on(
                "GET", path.toStdString(),
                testsupport::FakeResponse{200,
                                          {{"Content-Type", jpeg ? "image/jpeg" : "image/png"}},
                                          body.toStdString()});
        }
        // A panorama: fitted with the fill above and below.
        m_service.on(
            "GET", "/art/wide.png",
            testsupport::FakeResponse{
                200,
                {},
                encode(artwork(5, QSize(680, 380), QStringLiteral("Wide")), "PNG").toStdString()});
        m_service.on("GET", "/art/broken.png", testsupport::FakeResponse{404, {}, "gone"});
        // Never answers within a shot: the loading phase.
        m_service.on("GET", "/art/slow.png",
                     testsupport::FakeResponse{200, {}, "", std::chrono::milliseconds(60000)});
        ImageLoader::Options options;
        options.cacheDirectory = m_cache.path();
        m_loader = std::make_unique<ImageLoader>(options);
    }

    testsupport::FakeService m_service;
    QTemporaryDir m_cache;
    std::unique_ptr<ImageLoader> m_loader;
};

QUrl art(int index) {
    return Images::shared().url(QStringLiteral("/art/%1.%2")
                                    .arg(index % Images::count)
                                    .arg(index % 3 == 0 ? "jpg" : "png"));
}

// Every card's artwork in (or failed) and past its fade-in.
void settle(QWidget* root) {
    Images::shared().settle();
    settleMotion(root);
}

// The same for a stage whose slow card never gets its answer: the other cards' artwork in.
void settleAroundTheSlowCard(QWidget* root) {
    const QUrl slow = Images::shared().url(QStringLiteral("/art/slow.png"));
    (void)QTest::qWaitFor(
        [&] {
            const auto images = root->findChildren<CardImage*>();
            return std::all_of(images.begin(), images.end(), [&](const CardImage* image) {
                return image->phase() != ArtPhase::loading || image->url() == slow;
            });
        },
        15000);
    settleMotion(root);
}

// ---- Cards ------------------------------------------------------------------------------------

Money usd(std::int64_t minor) {
    return Money{minor, "USD"};
}

CardSummary card(const char* name, const char* set, const char* number, const char* game,
                 std::optional<Money> price, std::optional<std::int64_t> change = std::nullopt) {
    CardSummary c;
    static std::int64_t nextId = 1;
    c.id = nextId++;
    c.name = name;
    c.setName = set;
    c.number = number;
    c.game = game;
    c.marketPrice = std::move(price);
    c.change7d = change;
    return c;
}

// ---- Stages -----------------------------------------------------------------------------------

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Theme::mono(12, FontWeight::regular));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::tertiary());
    label->setPalette(palette);
    return label;
}

NightBackground* stageWith(QLayout* layout, int padding = 24) {
    auto* stage = new NightBackground;
    layout->setContentsMargins(padding, padding, padding, padding);
    stage->setLayout(layout);
    stage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return stage;
}

// Widgets side by side at fixed sizes, each captioned below.
NightBackground* row(const std::vector<std::pair<QWidget*, QString>>& items, QSize size = {}) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    int column = 0;
    for (const auto& [widget, text] : items) {
        if (size.isValid()) widget->setFixedSize(size);
        addByContent(grid, widget, 0, column, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(caption(text), 1, column, Qt::AlignLeft | Qt::AlignTop);
        ++column;
    }
    return stageWith(grid);
}

CardImage* image(std::optional<QUrl> url, const char* name, bool sheen) {
    return new CardImage(Images::shared().loader(), std::move(url), QString::fromUtf8(name), sheen);
}

QWidget* cardImages() {
    return row(
        {{image(std::nullopt, "Umbreon VMAX", false), "no URL: placeholder"},
         {image(art(1), "Charizard", false), "artwork"},
         {image(Images::shared().url("/art/wide.png"), "Panorama", false), "wide: fitted"},
         {image(Images::shared().url("/art/broken.png"), "Missing Card", false),
          "404: placeholder"},
         {image(Images::shared().url("/art/slow.png"), "Slow Card", false), "loading: fill only"}},
        QSize(180, 252));
}

QWidget* cardImageLarge(bool placeholder) {
    auto* card = placeholder ? image(std::nullopt, "Monkey D. Luffy", true)
                             : image(art(4), "Monkey D. Luffy", true);
    card->setObjectName(QStringLiteral("hero"));
    return row({{card, placeholder ? "large placeholder (card wider than 220)" : "sheen at rest"}},
               QSize(360, 503));
}

// Moves the pointer to the card's top-right quarter and lets the springs settle.
void tiltCard(QWidget* root) {
    auto* card = root->findChild<CardImage*>(QStringLiteral("hero"));
    settle(root);
    const QRectF r = card->cardRect();
    QTest::mouseMove(card, QPoint(static_cast<int>(r.left() + r.width() * 0.85),
                                  static_cast<int>(r.top() + r.height() * 0.15)));
    // Under Reduce Motion the card does not tilt: nothing to wait for.
    if (card->tiltOn()) {
        (void)QTest::qWaitFor([card] { return card->targetPose().yaw != 0; }, 15000);
    }
    (void)QTest::qWaitFor([card] { return card->pose() == card->targetPose(); }, 15000);
}

QWidget* noScans() {
    auto* big = new NoScanCard(QStringLiteral("Black Lotus"), QStringLiteral("LEA · 232"), true);
    auto* small = new NoScanCard(QStringLiteral("Dark Magician"), std::nullopt, false);
    auto* coded = new NoScanCard(QStringLiteral("Roronoa Zoro"), QStringLiteral("OP01-025"), false);
    auto* longName = new NoScanCard(
        QStringLiteral("Elsa, Spirit of Winter – Enchanted Alternate Art Full Foil Promo Edition"),
        std::nullopt, false);
    big->setFixedSize(360, 503);
    for (NoScanCard* c : {small, coded, longName}) c->setFixedSize(150, 210);
    return row({{big, "large"},
                {small, "small"},
                {coded, "small with code"},
                {longName, "long name: 3 lines"}});
}

QWidget* slotStage(bool hover) {
    std::vector<std::pair<QWidget*, QString>> items;
    auto* card = image(art(7), "Mewtwo", true);
    card->setFixedSize(190, 265);
    auto* slot = new ShowcaseSlot(false, 14, 18, card);
    slot->setObjectName(QStringLiteral("slot"));
    items.push_back({slot, "card page: padding 14, cut 18"});
    auto* small = image(std::nullopt, "Station card", false);
    small->setFixedSize(150, 210);
    items.push_back(
        {new ShowcaseSlot(hover, 10, 14, small), hover ? "hover" : "padding 10, cut 14"});
    return row(items);
}

std::vector<CardSummary> sampleCards() {
    std::vector<CardSummary> cards;
    auto eu =
        card("Charizard ex", "Obsidian Flames", "223/197", "pokemon", Money{12999, "EUR"}, 1450);
    eu.priceMarket = Market::eu;
    eu.priceNote = "trend";
    cards.push_back(eu);
    auto alt = card("Monkey D. Luffy", "Romance Dawn", "OP01-024", "onepiece", usd(4599), -320);
    alt.subtitle = "Alternate Art";
    cards.push_back(alt);
    cards.push_back(card("Black Lotus", "Limited Edition Alpha", "232", "mtg", usd(2450000), 0));
    cards.push_back(card("Elsa", "The First Chapter", "42/204", "lorcana", std::nullopt));
    cards.push_back(
        card("ピカチュウ", "拡張パック 第1弾", "025/165", "pokemon-jp", Money{3800, "JPY"}, 200));
    cards.push_back(card("Dark Magician", "Legend of Blue Eyes White Dragon and Friends Collection",
                         "LOB-005", "yugioh", usd(899), std::nullopt));
    return cards;
}

CardTile* tile(const CardSummary& c, std::optional<QUrl> url, int owned, bool showGame,
               int width = 180) {
    auto* t = new CardTile(Images::shared().loader(), c, std::move(url), owned, showGame);
    t->setFixedSize(width + 24, t->heightForWidth(width + 24));
    return t;
}

QWidget* tiles(bool hover) {
    const auto cards = sampleCards();
    std::vector<std::pair<QWidget*, QString>> items;
    items.push_back({tile(cards[0], art(0), 0, true), "EU price, up"});
    items.push_back({tile(cards[1], art(1), 2, true), "subtitle, owned 2"});
    items.push_back({tile(cards[2], art(2), 1, false), "flat, no game"});
    items.push_back({tile(cards[3], std::nullopt, 0, true), "no price, no URL"});
    items.push_back({tile(cards[4], art(4), 0, true), "Japanese"});
    items.back().first->setObjectName(QStringLiteral("japanese"));
    items.push_back(
        {tile(cards[5], Images::shared().url("/art/broken.png"), 3, true), "long set, failed art"});
    if (hover) items[1].first->setObjectName(QStringLiteral("hovered"));
    return row(items);
}

void hoverTile(QWidget* root) {
    settle(root);
    auto* t = root->findChild<CardTile*>(QStringLiteral("hovered"));
    QTest::mouseMove(t, t->contentRect().center());
    // Partway through the sweep, the lift settled: the sweep is held at a fixed point.
    QVariantAnimation* sweep = t->sweepAnimation();
    if (sweep->state() == QAbstractAnimation::Running) sweep->pause();
    (void)QTest::qWaitFor(
        [t] { return t->hoverAnimation()->state() == QAbstractAnimation::Stopped; }, 5000);
    sweep->setCurrentTime(260);
}

QWidget* narrowTiles() {
    const auto cards = sampleCards();
    return row({{tile(cards[2], art(3), 12, true, 130), "130 wide: the row stacks"},
                {tile(cards[0], art(0), 0, false, 130), "card page strip"}});
}

class GridPage final : public QWidget {
public:
    GridPage() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QListView;
        m_view->setViewMode(QListView::IconMode);
        m_view->setMovement(QListView::Static);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setUniformItemSizes(true);
        m_view->setSpacing(0);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setSelectionMode(QAbstractItemView::NoSelection);
        m_view->viewport()->setAutoFillBackground(false);
        m_view->setAutoFillBackground(false);
        auto* delegate = new CardTileDelegate(m_view, Images::shared().loader());
        delegate->setTileWidth(170);
        m_view->setItemDelegate(delegate);
        auto* model = new CardTileModel(true, m_view);
        std::vector<CardTileItem> items;
        const auto cards = sampleCards();
        for (int i = 0; i < 500; ++i) {
            CardSummary c = cards[static_cast<size_t>(i) % cards.size()];
            c.id = 1000 + i;
            c.number = std::to_string(i + 1) + "/500";
            items.push_back({c, i % 17 == 16 ? std::nullopt : std::optional<QUrl>(art(i)), i % 5});
        }
        model->setItems(std::move(items));
        m_view->setModel(model);
        layout->addWidget(m_view);
        auto* background = new NightBackground(this);
        background->lower();
        m_background = background;
        setFixedSize(1280, 820);
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_background->setGeometry(rect()); }

private:
    QListView* m_view;
    QWidget* m_background;
};

QWidget* ownedPlates() {
    return row(
        {{new OwnedPlate(1), "1"}, {new OwnedPlate(12), "12"}, {new OwnedPlate(1024), "1024"}});
}

QWidget* priceTags() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(10);
    int r = 0;
    const auto add = [&](PriceTag* tag, const QString& text) {
        addByContent(grid, tag, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(caption(text), r, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++r;
    };
    add(new PriceTag(usd(1234), PriceTag::Size::tile, std::nullopt, QStringLiteral("no price"),
                     false),
        QStringLiteral("tile"));
    add(new PriceTag(std::nullopt, PriceTag::Size::tile, std::nullopt, QStringLiteral("no price"),
                     false),
        QStringLiteral("tile, no price"));
    add(new PriceTag(Money{12999, "EUR"}, PriceTag::Size::tile, QStringLiteral("EU price"),
                     QStringLiteral("no price"), false),
        QStringLiteral("tile with label"));
    add(new PriceTag(usd(45999), PriceTag::Size::page, QStringLiteral("US market"),
                     QStringLiteral("no US price"), false),
        QStringLiteral("page with label"));
    add(new PriceTag(std::nullopt, PriceTag::Size::page, QStringLiteral("JP market"),
                     QStringLiteral("no JP price"), false),
        QStringLiteral("page, no price"));
    add(new PriceTag(Money{1284500, "JPY"}, PriceTag::Size::hero, std::nullopt,
                     QStringLiteral("no price"), false),
        QStringLiteral("hero"));
    return stageWith(grid);
}

QWidget* flickeringTag() {
    auto* tag = new PriceTag(usd(45999), PriceTag::Size::page, QStringLiteral("US market"),
                             QStringLiteral("no price"), true);
    tag->setObjectName(QStringLiteral("ignite"));
    return row({{tag, "ignite: 0.01 s into the flicker"}});
}

QWidget* changeBadges() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(8);
    struct Case {
        std::optional<std::int64_t> change;
        std::optional<std::int64_t> base;
        const char* currency;
        bool amount;
        const char* what;
    };
    const Case cases[] = {
        {300, 1300, "USD", false, "300 of 1300"},
        {54, 1054, "USD", false, "54 of 1054"},
        {-50, 950, "USD", true, "-50 of 950, amount"},
        {0, 1000, "USD", false, "unchanged"},
        {500, 500, "USD", true, "base = change"},
        {300, std::nullopt, "USD", false, "no base"},
        {-1200, 8800, "JPY", true, "yen"},
        {std::nullopt, 1000, "USD", true, "no change: nothing"},
    };
    int r = 0;
    for (const Case& c : cases) {
        addByContent(grid,
                     new ChangeBadge(c.change, c.base, QString::fromLatin1(c.currency), c.amount),
                     r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(caption(QString::fromLatin1(c.what)), r, 1);
        ++r;
    }
    return stageWith(grid);
}

QWidget* sourceLines() {
    using namespace std::chrono;
    const Date now = toDate(system_clock::now());
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(new SourceLine(QStringLiteral("cardmarket"), now - hours(2), false));
    column->addWidget(new SourceLine(QStringLiteral("justtcg"), now - hours(30), true));
    column->addWidget(new SourceLine(QStringLiteral("tcgplayer"), now - days(9), false));
    column->addWidget(new SourceLine(QStringLiteral("Cardmarket"), std::nullopt, false));
    column->addWidget(new SourceLine(std::nullopt, now - minutes(5), true));
    column->addWidget(new PriceText(usd(123456), Theme::display(20, FontWeight::semibold)));
    column->addWidget(new PriceText(std::nullopt, Theme::display(20, FontWeight::semibold)));
    return stageWith(column);
}

QWidget* chips() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const auto make = [](const char* title, bool selected, const char* name) {
        auto* chip = new Chip(QString::fromUtf8(title), selected, [] {});
        chip->setObjectName(QString::fromLatin1(name));
        return chip;
    };
    addByContent(grid, make("Near Mint", true, "selected"), 0, 0);
    addByContent(grid, make("Lightly Played", false, "rest"), 0, 1);
    addByContent(grid, make("Moderately Played", false, "hovered"), 0, 2);
    addByContent(grid, make("", false, "empty"), 0, 3);
    addByContent(grid, make("PSA 10 · Gem Mint", false, "pressed"), 0, 4);
    grid->addWidget(caption(QStringLiteral("selected")), 1, 0);
    grid->addWidget(caption(QStringLiteral("rest")), 1, 1);
    grid->addWidget(caption(QStringLiteral("hover")), 1, 2);
    grid->addWidget(caption(QStringLiteral("empty: 28 high")), 1, 3);
    grid->addWidget(caption(QStringLiteral("pressed")), 1, 4);
    return stageWith(grid);
}

void hoverAndPressChips(QWidget* root) {
    auto* hovered = root->findChild<Chip*>(QStringLiteral("hovered"));
    QTest::mouseMove(hovered, hovered->contentRect().center());
    auto* pressed = root->findChild<Chip*>(QStringLiteral("pressed"));
    QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->contentRect().center());
    QTest::mouseMove(hovered, hovered->contentRect().center());
    PressStyle* style = pressed->pressStyle();
    (void)QTest::qWaitFor([style] { return qFuzzyCompare(style->scale(), style->targetScale()); },
                          15000);
}

QWidget* chipRow() {
    const std::vector<QString> rarities{
        QStringLiteral("All"),          QStringLiteral("Common"),
        QStringLiteral("Uncommon"),     QStringLiteral("Rare"),
        QStringLiteral("Double Rare"),  QStringLiteral("Ultra Rare"),
        QStringLiteral("Illustration"), QStringLiteral("Special Illustration"),
        QStringLiteral("Hyper Rare"),   QStringLiteral("Promo")};
    auto* chipRow = ChipRow::of(
        rarities, [](const QString& r) { return new Chip(r, r == QStringLiteral("Rare"), [] {}); });
    chipRow->setFixedWidth(640);
    chipRow->setFixedHeight(chipRow->sizeHint().height());
    auto* column = new QVBoxLayout;
    column->addWidget(chipRow);
    column->addWidget(caption(QStringLiteral("640 wide: scrolls sideways, first chip 24 in")));
    return stageWith(column, 0);
}

QWidget* emptyState(QSize size, const char* title, const char* message, const char* symbol) {
    auto* background = new NightBackground;
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EmptyState(QString::fromUtf8(title), QString::fromUtf8(message),
                                     QString::fromLatin1(symbol)));
    background->setFixedSize(size);
    return background;
}

std::vector<ChartPoint> series(int count, double start, double drift, unsigned seed,
                               bool withCost = false) {
    std::vector<ChartPoint> points;
    const Date first = *dateFromDay("2015-01-01");
    double value = start;
    quint64 s = seed;
    for (int i = 0; i < count; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const double noise = static_cast<double>((s >> 33) % 1000) / 1000.0 - 0.5;
        value = std::max(50.0, value + drift + noise * start * 0.04);
        std::optional<double> cost;
        if (withCost && i % 7 != 3) cost = start * 0.9 + i * start * 0.01;
        points.push_back({first + std::chrono::days(i), std::round(value), cost});
    }
    return points;
}

PriceChart* chart(std::vector<ChartPoint> points, bool showCost, QSize size = {900, 300}) {
    auto* c = new PriceChart(std::move(points), QStringLiteral("USD"), showCost);
    c->setFixedSize(size);
    return c;
}

QWidget* charts(int which) {
    switch (which) {
        case 0:
            return row({{chart(series(30, 4200, 25, 3), false, {600, 240}), "30 days, up"},
                        {chart(series(90, 9000, -30, 5), false, {600, 240}), "90 days, down"}});
        case 1: {
            auto* c = chart(series(60, 52000, 80, 11), false);
            c->setSelection(c->points()[40].date + std::chrono::hours(5));
            return row({{c, "selected: the marker snaps to the nearest day"}});
        }
        case 2:
            return row({{chart(series(120, 180000, 400, 17, true), true),
                         "value with dashed cost (gaps skipped)"}});
        case 3:
            return row(
                {{chart({}, false, {420, 200}), "no points"},
                 {chart({{*dateFromDay("2024-03-05"), 500, std::nullopt}}, false, {420, 200}),
                  "one point of 500"}});
        default:
            return row({{chart(series(3650, 1500, 0.6, 23), false), "3,650 days"}});
    }
}

}  // namespace

void appendCardShots(QList<Shot>& list) {
    auto& appearance = Appearance::shared();
    const auto add = [&](QString name, std::function<QWidget*()> build,
                         std::function<void(QWidget*)> act = settle) {
        list.append({std::move(name), std::move(build), std::move(act)});
    };
    add(
        "card-images", [] { return cardImages(); }, settleAroundTheSlowCard);
    add("card-image-placeholder-large", [] { return cardImageLarge(true); });
    add("card-image-sheen-rest", [] { return cardImageLarge(false); });
    add(
        "card-image-sheen-tilted", [] { return cardImageLarge(false); }, tiltCard);
    add(
        "card-image-tilted-reduce-transparency",
        [&] {
            appearance.setReduceTransparency(true);
            return cardImageLarge(false);
        },
        tiltCard);
    add(
        "card-image-sheen-reduce-motion",
        [&] {
            appearance.setReduceMotion(true);
            return cardImageLarge(false);
        },
        tiltCard);
    add("no-scan-cards", [] { return noScans(); });
    add("no-scan-cards-reduce-transparency", [&] {
        appearance.setReduceTransparency(true);
        return noScans();
    });
    add("showcase-slots", [] { return slotStage(false); });
    add("showcase-slots-hover", [] { return slotStage(true); });
    add("showcase-slots-contrast", [&] {
        appearance.setIncreasedContrast(true);
        return slotStage(true);
    });
    add("card-tiles", [] { return tiles(false); });
    add(
        "card-tiles-hover", [] { return tiles(true); }, hoverTile);
    add(
        "card-tiles-hover-reduce-motion",
        [&] {
            appearance.setReduceMotion(true);
            return tiles(true);
        },
        hoverTile);
    add(
        "card-tiles-contrast",
        [&] {
            appearance.setIncreasedContrast(true);
            return tiles(true);
        },
        hoverTile);
    add("card-tiles-narrow", [] { return narrowTiles(); });
    add("card-grid-500", [] { return new GridPage; });
    add("owned-plates", [] { return ownedPlates(); });
    add("price-tags", [] { return priceTags(); });
    add("price-tags-contrast", [&] {
        appearance.setIncreasedContrast(true);
        return priceTags();
    });
    add(
        "price-tag-ignite", [] { return flickeringTag(); },
        [](QWidget* root) {
            // Just past the first keyframe: the tag at its dimmest.
            auto* tag = root->findChild<PriceTag*>(QStringLiteral("ignite"));
            tag->flickerAnimation()->pause();
            tag->flickerAnimation()->setCurrentTime(10);
        });
    add("change-badges", [] { return changeBadges(); });
    add("source-lines", [] { return sourceLines(); });
    add(
        "chips", [] { return chips(); }, hoverAndPressChips);
    add("chip-row", [] { return chipRow(); });
    add("empty-state", [] {
        return emptyState({900, 420}, "Nothing here yet",
                          "Add cards from a set or from search, and they will show up in your "
                          "collection with their prices.",
                          "rectangle.stack");
    });
    add("empty-state-narrow", [] {
        return emptyState({380, 440}, "No results",
                          "Nothing matches “charizard gx rainbow”. Check the spelling or try "
                          "fewer words.",
                          "magnifyingglass");
    });
    add("price-charts", [] { return charts(0); });
    add("price-chart-selected", [] { return charts(1); });
    add("price-chart-cost", [] { return charts(2); });
    add("price-chart-edge-cases", [] { return charts(3); });
    add("price-chart-3650", [] { return charts(4); });
    add("price-chart-contrast", [&] {
        appearance.setIncreasedContrast(true);
        return charts(1);
    });
}

void addCardSections(QVBoxLayout* column) {
    const auto section = [&](const QString& title, const QString& kana, QWidget* body) {
        addByContent(column, new SignHeader(title, kana, Theme::accent()));
        column->addWidget(body, 0, Qt::AlignLeft);
    };
    section(QStringLiteral("Card tiles"), QStringLiteral("カード"), tiles(false));
    section(QStringLiteral("Card images"), QStringLiteral("画像"), cardImages());
    section(QStringLiteral("Prices"), QStringLiteral("価格"), priceTags());
    section(QStringLiteral("Changes"), QStringLiteral("変動"), changeBadges());
    section(QStringLiteral("Chips"), QStringLiteral("チップ"), chips());
    section(QStringLiteral("Price chart"), QStringLiteral("チャート"), charts(1));
    section(QStringLiteral("Empty state"), QStringLiteral("空"),
            emptyState({900, 360}, "Nothing here yet", "Your watchlist is empty.", "heart"));
}

}  // namespace gallery
