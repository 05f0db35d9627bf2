// The watchlist page: empty state against grid, uncached entries, refreshes, menus, the header.
#include "../Alerts/ListPagesFixture.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Watchlist/WatchlistGrid.h"
#include "MarrowbyFeatures/Watchlist/WatchlistView.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Components/EmptyState.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace marrowby::test {
namespace {

const std::string kBatch = R"({"items":[{"id":9,"game":"pokemon","set_id":1,"set_code":"b",
    "set_name":"Base","number":"9","name":"Mewtwo","printings":[{"id":90,"label":"Holo",
    "is_default":true}]}]})";

TEST(WatchlistCount, CountsEveryEntryWithTheMarketsCode) {
    EXPECT_EQ(WatchlistView::countText(3, Market::eu), QStringLiteral("3 watched \u00B7 EU"));
    EXPECT_EQ(WatchlistView::countText(1200, Market::us), QStringLiteral("1200 watched \u00B7 US"));
    EXPECT_EQ(WatchlistView::countText(0, Market::jp), QStringLiteral("0 watched \u00B7 JP"));
}

class WatchlistPageTest : public ListPagesFixture {
protected:
    WatchlistView* open() {
        page = new WatchlistView(env);
        host(page);
        settle();
        return page;
    }
    std::vector<std::int64_t> gridCards() const {
        std::vector<std::int64_t> ids;
        for (const CardTileItem& item : page->grid()->tileModel()->items()) {
            ids.push_back(item.card.id);
        }
        return ids;
    }

    // Each entry a second newer than the last, so the newest-first order is defined.
    void watch(std::int64_t printingId, const CardSummary& summary) {
        clock->advance(std::chrono::seconds(1));
        model->toggleWatch(printingId, summary);
    }

    WatchlistView* page = nullptr;
};

TEST_F(WatchlistPageTest, AnEmptyWatchlistHasNoHeaderNoGridAndNoRefresh) {
    start(false);
    open();
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Watchlist"));
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_FALSE(page->gridPage()->isVisible());
    EXPECT_EQ(page->grid()->refreshes(), 0);
}

TEST_F(WatchlistPageTest, AnUncachedEntryIsCountedAndDrawnOnceItsCardArrives) {
    service.on("GET", "/v1/cards", answer(kBatch));
    start(false);
    watch(50, card(5, "Mew"));
    clock->advance(std::chrono::seconds(1));
    store->toggleWatch(90, 9);  // arrived by a sync, card not cached
    watch(70, card(7, "Pikachu"));
    model->reloadLocal();
    open();
    EXPECT_FALSE(page->emptyState()->isVisible());
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("3 watched \u00B7 US"));
    EXPECT_EQ(page->grid()->refreshes(), 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return model->cards().count(9) > 0; }, 10'000));
    settle();
    // Newest first, the fetched card in its own place.
    EXPECT_EQ(gridCards(), (std::vector<std::int64_t>{7, 9, 5}));
    EXPECT_EQ(page->grid()->refreshes(), 1);
}

TEST_F(WatchlistPageTest, RefreshesOncePerAppearanceNotPerChange) {
    start(false);
    watch(50, card(5, "Mew"));
    open();
    EXPECT_EQ(page->grid()->refreshes(), 1);
    watch(70, card(7, "Pikachu"));
    settle();
    EXPECT_EQ(page->grid()->refreshes(), 1);
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(page->grid()->refreshes(), 2);
}

TEST_F(WatchlistPageTest, TheGridReplacingTheEmptyStateRefreshes) {
    start(false);
    open();
    watch(50, card(5, "Mew"));
    settle();
    EXPECT_TRUE(page->gridPage()->isVisible());
    EXPECT_EQ(page->grid()->refreshes(), 1);
}

TEST_F(WatchlistPageTest, UnwatchRemovesOnlyItsOwnPrinting) {
    start(false);
    watch(50, card(5, "Mew"));
    watch(51, card(5, "Mew"));
    open();
    ASSERT_EQ(gridCards(), (std::vector<std::int64_t>{5, 5}));
    const std::int64_t first = page->grid()->entries()[0].printingId;
    std::unique_ptr<QMenu> menu(page->grid()->menuFor(page->grid()->tileModel()->index(0)));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Open in New Window"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Unwatch"));
    menu->actions()[1]->trigger();
    settle();
    EXPECT_FALSE(model->isWatched(first));
    EXPECT_EQ(model->watch().size(), 1u);
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("1 watched \u00B7 US"));
    EXPECT_EQ(gridCards(), (std::vector<std::int64_t>{5}));
}

TEST_F(WatchlistPageTest, EachTileOffersUnwatchToAssistiveTechnology) {
    start(false);
    watch(50, card(5, "Mew"));
    watch(70, card(7, "Pikachu"));
    open();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(page->grid());
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->childCount(), 2);
    QAccessibleInterface* tile = grid->child(1);
    ASSERT_TRUE(tile && tile->actionInterface());
    const QModelIndex index = page->grid()->tileModel()->index(1);
    EXPECT_EQ(tile->text(QAccessible::Name), index.data(Qt::AccessibleTextRole).toString());
    EXPECT_EQ(tile->text(QAccessible::Description),
              index.data(Qt::AccessibleDescriptionRole).toString());
    EXPECT_TRUE(tile->actionInterface()->actionNames().contains(QStringLiteral("Unwatch")));
    tile->actionInterface()->doAction(QStringLiteral("Unwatch"));
    settle();
    EXPECT_FALSE(model->isWatched(50));
    EXPECT_TRUE(model->isWatched(70));
}

TEST_F(WatchlistPageTest, ClickOpensTheCardAndTheOwnedPlateFollowsHoldings) {
    start(false);
    watch(50, card(5, "Mew"));
    watch(70, card(7, "Pikachu"));
    store->saveItem(holding("h1", 5, 3));
    store->saveItem(holding("h2", 5, 1));
    model->reloadLocal();
    open();
    ASSERT_EQ(gridCards(), (std::vector<std::int64_t>{7, 5}));
    EXPECT_EQ(page->grid()->tileModel()->at(0).owned, 0);
    EXPECT_EQ(page->grid()->tileModel()->at(1).owned, 4);
    emit page->grid()->clicked(page->grid()->tileModel()->index(1));
    EXPECT_EQ(pushed, std::vector<std::int64_t>{5});
}

TEST_F(WatchlistPageTest, TheHeaderFollowsTheMarket) {
    start(false);
    watch(50, card(5, "Mew"));
    open();
    model->setMarket(Market::eu);
    settle();
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("1 watched \u00B7 EU"));
}

}  // namespace
}  // namespace marrowby::test
