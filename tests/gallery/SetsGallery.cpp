#include "SetsGallery.h"

#include "TempDir.h"
#include "qt/QtWaits.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Sets/DesktopSetDetailView.h"
#include "MarrowbyFeatures/Sets/SetCardGrid.h"
#include "MarrowbyFeatures/Sets/SetShelfList.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Images/ImageLoader.h"

#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace gallery {

using namespace marrowby;

namespace {

// A stage that owns a model over the demo catalogue and a store in a temporary folder.
class ModelStage final : public QWidget {
public:
    ModelStage() {
        store = std::make_shared<LocalStore>(dir / "gallery.sqlite");
        model = std::make_unique<AppModel>(
            std::make_shared<DemoAPI>(std::string(DemoAPI::placeholderBaseURL)), store,
            std::nullopt, nullptr, nullptr);
        if (!test::waitLoaded(*model)) std::abort();
        AppContext::Parts parts;
        parts.model = model.get();
        parts.images = &images;
        context = std::make_unique<AppContext>(std::move(parts));
        env.context = context.get();
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        canvas = new NightBackground;
        auto* inner = new QVBoxLayout(canvas);
        inner->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(canvas);
    }
    ~ModelStage() override {
        // The pages go before the model they read.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }

    testsupport::TempDir dir;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
    ImageLoader images{ImageLoader::Options{}};
    std::unique_ptr<AppContext> context;
    PageEnv env;
    NightBackground* canvas;
};

QWidget* singleGameList() {
    auto* stage = new NightBackground;
    stage->resize(980, 560);
    auto* column = new QVBoxLayout(stage);
    column->setContentsMargins(24, 24, 24, 24);
    auto* list = new SetShelfList(nullptr, {});
    std::vector<SetShelfList::Shelf> shelves(2);
    shelves[0].label = "Scarlet & Violet";
    shelves[1].label = "Sword & Shield";
    const char* names[] = {"Stellar Crown", "Twilight Masquerade", "Temporal Forces",
                           "Paldean Fates", "Paradox Rift",        "Silver Tempest",
                           "Lost Origin",   "Astral Radiance"};
    std::unordered_map<std::int64_t, int> collected{{1, 42}, {3, 7}, {6, 190}};
    for (int i = 0; i < 8; ++i) {
        CardSet set;
        set.id = i + 1;
        set.game = "pokemon";
        set.name = names[i];
        set.code = "sv" + std::to_string(8 - i);
        if (i % 3 != 2) set.abbreviation = "SV" + std::to_string(8 - i);
        if (i != 4)
            set.releaseDate = "202" + std::to_string(4 - i / 3) + "-0" + std::to_string(i + 1) +
                              "-1" + std::to_string(i);
        set.cards = 150 + 20 * i;
        shelves[i < 5 ? 0 : 1].sets.push_back(set);
    }
    list->setShelves(shelves, GameSign::of(QStringLiteral("pokemon")).tube(), collected);
    column->addWidget(list);
    column->addStretch(1);
    return stage;
}

QWidget* checkOffMode() {
    auto* stage = new ModelStage;
    stage->resize(1180, 900);
    // Two cards already held, one of them twice.
    const std::vector<CardSummary> cards =
        stage->model->api()->fetchAllSetCards(1, {}, "number", Market::us, 1, {}).items;
    for (std::size_t i : {std::size_t{1}, std::size_t{1}, std::size_t{3}}) {
        if (i >= cards.size()) continue;
        CollectionItem item(std::string("g") + std::to_string(stage->store->items().size()),
                            cards[i].printingId.value_or(cards[i].id), cards[i].id, 1,
                            Condition::nm, std::nullopt, std::nullopt, "", std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            false, "", Date{}, false);
        stage->store->cacheCard(cards[i]);
        stage->store->saveItem(item);
    }
    stage->model->reloadLocal();
    auto* page = new DesktopSetDetailView(stage->env, 1, QString());
    stage->canvas->layout()->addWidget(page);
    return stage;
}

}  // namespace

void appendSetsShots(QList<Shot>& shots) {
    shots.append({QStringLiteral("sets-single-game-list"), [] { return singleGameList(); }, {}});
    shots.append({QStringLiteral("set-page-check-off"), [] { return checkOffMode(); },
                  [](QWidget* root) {
                      auto* page = root->findChild<DesktopSetDetailView*>();
                      if (!QTest::qWaitFor([page] { return !page->cards().empty(); }, 15000) ||
                          !QTest::qWaitFor([page] { return page->detail().has_value(); }, 15000)) {
                          return;
                      }
                      page->setCheckOff(true);
                      // The pointer over the second bar shows its hover.
                      SetCardGrid* grid = page->grid();
                      const QRect bar = grid->barRect(grid->tileModel()->index(2));
                      QTest::mouseMove(grid->viewport(), bar.center());
                      settleMotion(root);
                  }});
}

}  // namespace gallery
