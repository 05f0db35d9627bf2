#include "HomeGallery.h"

#include "../MarrowbyFeatures/Home/HomeCatalogue.h"
#include "FakeService.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Home/HomeCache.h"
#include "MarrowbyFeatures/Home/HomeView.h"
#include "MarrowbyFeatures/Home/MapLegend.h"
#include "MarrowbyFeatures/Home/RouteMap.h"
#include "MarrowbyFeatures/Home/StationPanel.h"
#include "MarrowbyFeatures/Home/StripMap.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "TempDir.h"
#include "TestDoubles.h"
#include "qt/QtWaits.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace gallery {

using namespace marrowby;
using testsupport::FakeRequest;
using testsupport::FakeResponse;

namespace {

QByteArray paintArtwork(std::int64_t id) {
    QImage image(126, 176, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor a = QColor::fromHsv(static_cast<int>(id * 37 % 360), 160, 200);
    QLinearGradient g(0, 0, 126, 176);
    g.setColorAt(0, a);
    g.setColorAt(1, a.darker(260));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QPointF(63, 80), 34, 34);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Encoded once for the run: every stage serves the same artwork.
const QByteArray& artwork(std::int64_t id) {
    static std::map<std::int64_t, QByteArray> encoded;
    auto [it, added] = encoded.try_emplace(id);
    if (added) it->second = paintArtwork(id);
    return it->second;
}

enum class Trouble { none, loading, failed, cooldown };

// The service, the model and the cache behind one stage, gone after the stage's widgets.
struct Rig {
    explicit Rig(Trouble trouble) {
        testsupport::HomeCatalogue().serve(service);
        if (trouble == Trouble::loading) {
            service.on("GET", "/v1/games",
                       FakeResponse{200, {}, "[]", std::chrono::milliseconds(60'000)});
        }
        if (trouble == Trouble::failed) {
            service.on("GET", "/v1/games/mtg/sets",
                       FakeResponse{400, {}, R"({"error": "bad_request", "message": "Bad"})"});
        }
        if (trouble == Trouble::cooldown) {
            service.on("GET", "/v1/games/mtg/sets",
                       FakeResponse{429, {{"Retry-After", "42"}}, R"({"error": "rate_limited"})"});
        }
        service.on("GET", "/img", FakeResponse{404, {}, ""});
        for (const auto& [slug, sets] : testsupport::HomeCatalogue().games) {
            for (const auto& plan : sets) {
                for (int i = 1; i <= 12; ++i) {
                    const auto id = plan.id * 100 + i;
                    service.on(
                        "GET", "/img/" + std::to_string(id) + ".png",
                        FakeResponse{
                            200, {{"Content-Type", "image/png"}}, artwork(id).toStdString()});
                }
            }
        }
        api = std::make_shared<LiveAPI>(service.baseURL(), std::make_shared<CurlHttpClient>(),
                                        std::make_shared<testsupport::ScriptedTokenSource>("tok"),
                                        std::make_shared<testsupport::MemoryHTTPCache>());
        store = std::make_shared<LocalStore>(dir / "home.sqlite",
                                             LocalStore::Seams{Clock::system(), {}, {}});
        AppModel::Seams seams;
        seams.clock = Clock::system();
        seams.locale = AppLocale::named("en_US");
        model = std::make_unique<AppModel>(api, store, std::nullopt, nullptr, nullptr, seams);
        if (!test::waitLoaded(*model)) std::abort();
        images = std::make_unique<ImageLoader>(ImageLoader::Options{});
    }

    testsupport::FakeService service;
    testsupport::TempDir dir;
    std::shared_ptr<LiveAPI> api;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ImageLoader> images;
    HomeCache cache{Clock::system()};
};

// A stage that owns its rig and lets its widgets go first.
class RigStage final : public QWidget {
public:
    explicit RigStage(Trouble trouble) : rig(std::make_unique<Rig>(trouble)) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::canvas());
        setPalette(palette);
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
    }
    ~RigStage() override {
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        rig->model.reset();
    }
    std::unique_ptr<Rig> rig;
    QVBoxLayout* layout;
};

HomeView* homeOf(QWidget* root) {
    return root->findChild<HomeView*>();
}

// Every card's artwork in or failed, and the stage's motion run out.
void settleArt(QWidget* root) {
    if (auto* stage = dynamic_cast<RigStage*>(root)) {
        (void)QTest::qWaitFor([stage] { return stage->rig->images->isIdle(); }, 15'000);
    }
    settleMotion(root);
}

void fitHeight(QWidget* root) {
    settleArt(root);
    // As tall as the page asks, as Explore's scrolling column gives it.
    root->setFixedHeight(std::max(600, root->minimumSizeHint().height()));
    settleArt(root);
}

void waitForMap(QWidget* root) {
    HomeView* view = homeOf(root);
    (void)QTest::qWaitFor([&] { return !view->shelves().empty() || view->failure(); }, 15'000);
    fitHeight(root);
}

QWidget* homePage(int width, Trouble trouble) {
    auto* stage = new RigStage(trouble);
    stage->layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new HomeView({stage->rig->model.get(), stage->rig->images.get(),
                               &stage->rig->cache, [](const QString&) {}},
                              stage);
    stage->layout->addWidget(view);
    stage->setFixedSize(width, 900);
    return stage;
}

std::vector<Home::Line> sampleLines() {
    // Six lines of up to four stops, as the catalogue's shelves make them.
    testsupport::HomeCatalogue catalogue;
    std::vector<Home::Floor> floors;
    std::vector<Home::Shelf> shelves;
    for (const auto& [slug, plans] : catalogue.games) {
        Home::Floor floor;
        floor.game.slug = slug;
        for (const auto& plan : plans) floor.newest.push_back(catalogue.makeSet(slug, plan));
        floors.push_back(floor);
    }
    // The map keeps the slugs' order: lorcana, mtg, onepiece, pokemon, pokemon-jp, yugioh.
    shelves.push_back({"pokemon-jp", floors[4].newest[0], true, {}, {}});
    shelves.push_back({"pokemon", floors[3].newest[1], true, {}, {201}});
    shelves.push_back({"onepiece", floors[2].newest[3], true, {}, {301, 302, 303}});
    shelves.push_back({"mtg", floors[1].newest[0], false, {}, {}});
    return Home::lines(floors, shelves);
}

QWidget* routeMap(bool focus) {
    auto* stage = new RigStage(Trouble::none);
    auto* panel = new HUDPanel(Theme::violet(), Theme::surface(), stage);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(12, 8, 12, 8);
    auto* map = new RouteMap([](const Home::Station&) {}, panel);
    map->setLines(sampleLines());
    map->setSelected(Home::Station{"pokemon", 202});
    if (focus) map->setFocusLine("onepiece");
    box->addWidget(map);
    stage->layout->addWidget(panel);
    stage->setFixedWidth(1200);
    return stage;
}

QWidget* stripMap() {
    auto* stage = new RigStage(Trouble::none);
    auto* panel =
        new HUDPanel(GameSign::of(std::string_view("pokemon")).tube(), Theme::surface(), stage);
    panel->setPadding(2);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    auto* strip = new StripMap([](const Home::Station&) {}, [](const std::string&) {}, panel);
    strip->setState(sampleLines(), Home::Station{"pokemon", 202}, std::string("pokemon"));
    box->addWidget(strip);
    stage->layout->addWidget(panel);
    stage->setFixedWidth(560);
    return stage;
}

QWidget* legend(int width) {
    auto* stage = new RigStage(Trouble::none);
    stage->layout->addWidget(new MapLegend(stage));
    stage->setFixedWidth(width);
    return stage;
}

QWidget* stationPanel(std::int64_t setId, Trouble trouble, bool shelf) {
    auto* stage = new RigStage(trouble);
    auto& rig = *stage->rig;
    if (trouble == Trouble::failed) {
        rig.service.on("GET", "/v1/sets/" + std::to_string(setId) + "/cards",
                       FakeResponse{400, {}, R"({"error": "bad"})"});
    }
    if (trouble == Trouble::loading) {
        rig.service.on("GET", "/v1/sets/" + std::to_string(setId) + "/cards",
                       FakeResponse{200, {}, "{}", std::chrono::milliseconds(60'000)});
    }
    auto* panel = new StationPanel(rig.model.get(), rig.images.get(), &rig.cache, stage);
    testsupport::HomeCatalogue catalogue;
    for (const auto& [slug, plans] : catalogue.games) {
        for (const auto& plan : plans) {
            if (plan.id != setId) continue;
            const CardSet set = catalogue.makeSet(slug, plan);
            std::optional<Home::Shelf> s;
            if (shelf) {
                s = Home::Shelf{slug,
                                set,
                                plan.priced >= 8,
                                catalogue.cards(plan, plan.priced >= 8, 12).items,
                                {}};
            }
            panel->setStation(Home::Station{slug, setId}, set, s);
        }
    }
    stage->layout->addWidget(panel);
    stage->setFixedWidth(860);
    return stage;
}

void settle(QWidget* root) {
    if (auto* panel = root->findChild<StationPanel*>()) {
        (void)QTest::qWaitFor([&] { return panel->content() != StationPanel::Content::waiting; },
                              15'000);
    }
    settleArt(root);
}

void briefly(QWidget* root) {
    settleMotion(root);
}

}  // namespace

void appendHomeShots(QList<Shot>& shots) {
    for (int width : {700, 900, 1200}) {
        shots.append({QStringLiteral("home-page-%1").arg(width),
                      [width] { return homePage(width, Trouble::none); }, waitForMap});
        shots.append({QStringLiteral("home-page-%1-loading").arg(width),
                      [width] { return homePage(width, Trouble::loading); }, fitHeight});
        shots.append({QStringLiteral("home-page-%1-failed").arg(width),
                      [width] { return homePage(width, Trouble::failed); }, waitForMap});
        shots.append({QStringLiteral("home-page-%1-cooldown").arg(width),
                      [width] { return homePage(width, Trouble::cooldown); }, waitForMap});
    }
    shots.append({QStringLiteral("home-route-map"), [] { return routeMap(false); }, briefly});
    shots.append({QStringLiteral("home-route-map-focus"), [] { return routeMap(true); }, briefly});
    shots.append({QStringLiteral("home-strip-map"), [] { return stripMap(); }, briefly});
    shots.append({QStringLiteral("home-legend-wide"), [] { return legend(900); }, briefly});
    shots.append({QStringLiteral("home-legend-wrapped"), [] { return legend(320); }, briefly});
    shots.append({QStringLiteral("home-station-priced"),
                  [] { return stationPanel(101, Trouble::none, true); }, settle});
    shots.append({QStringLiteral("home-station-unpriced"),
                  [] { return stationPanel(401, Trouble::none, false); }, settle});
    shots.append({QStringLiteral("home-station-waiting"),
                  [] { return stationPanel(203, Trouble::loading, false); }, briefly});
    shots.append({QStringLiteral("home-station-failed"),
                  [] { return stationPanel(203, Trouble::failed, false); }, settle});
}

}  // namespace gallery
