/*
 * Drives a collection page with its model, local store and toasts, checking what the user would
 * see and what ends up in files and in the store. Tests seed the store, then open() reloads the
 * model, shows the page and waits for its rows, which are built on the model's runner; later
 * changes need a reload and a settle() before the page is checked. Gates hold the runner or a
 * mocked service call, so that states lasting a moment can be inspected without racing. File
 * dialogs, the undo stack and the disk sync are passed in, which lets a test script a cancelled
 * save or a failing disk. TearDown takes things apart in dependency order: sheets, page, running
 * work, context, model.
 */
#include "../AppModel/ModelFixture.h"
#include "../RootView/PageFixture.h"
#include "FakeService.h"
#include "MockMarrowbyAPI.h"
#include "ScopedEnv.h"

#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/Collection/CollectionBreakdowns.h"
#include "MarrowbyFeatures/Collection/CollectionDialogs.h"
#include "MarrowbyFeatures/Collection/CollectionHero.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyFeatures/Collection/CollectionSetsProgress.h"
#include "MarrowbyFeatures/Collection/CollectionView.h"
#include "MarrowbyFeatures/Collection/HoldingsTable.h"
#include "MarrowbyFeatures/Components/ProgressMeter.h"
#include "MarrowbyFeatures/Editing/HoldingSheet.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>

namespace marrowby::test {
namespace {

// Hands out the paths a test sets instead of showing dialogs.
class ScriptedDialogs final : public FileDialogs {
public:
    // Keeps the suggested name and answers with the scripted path. While a test has not set one
    // the answer is nullopt, which the page takes as a cancelled dialog.
    std::optional<QString> savePath(QWidget*, const QString& proposed) override {
        proposedName = proposed;
        return save;
    }
    std::optional<QString> openPath(QWidget*) override { return open; }
    std::optional<QString> save, open;
    QString proposedName;
};

// The sheets on screen.
int shownSheets() {
    int count = 0;
    // Sheets are top-level QDialogs. One that exists but is hidden is not counted, so the result
    // tells whether the user has a sheet in front of them.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget) && widget->isVisible()) ++count;
    return count;
}

// Owns what a page needs for one test. The page is a parentless widget held by a raw pointer,
// while env points into the context and the undo stack, so the page has to be gone before they
// are.
class CollectionPageTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // The expected texts group digits as "1,200", so the default locale is pinned rather than
        // taken from the machine the tests run on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The virtual call is made here and not in a constructor, so a derived fixture's override
        // is reached. The model comes first because the context is built over it.
        makeModel(serviceAPI());
        context = pageContext(*model, &images, nullptr, &scheduler);
        env.context = context.get();
        env.undo = &undo;
    }

    // The demo catalogue unless a test's fixture scripts the service.
    virtual std::shared_ptr<MarrowbyAPI> serviceAPI() { return nullptr; }

    void TearDown() override {
        // Sheets are built over the model, so those a test left open go before it. Deleting a
        // widget also takes it out of its parent, so one owned by the page is not deleted again
        // with the page.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget)) delete widget;
        delete page;
        // Work on the runner may still be using the model, so it is let finish before the context
        // and then the model are released.
        waitIdle(*model);
        context.reset();
        model.reset();
    }

    // Caches the card and saves one copy of it straight to the store. The model does not learn of
    // it here: open() reloads by itself, while a test whose page is already open calls
    // reloadLocal() after this.
    void hold(const std::string& id, std::int64_t cardId, std::string name,
              std::optional<std::string> binder = std::nullopt, std::string game = "pokemon") {
        CardSummary summary = card(cardId, std::move(name));
        summary.game = std::move(game);
        store->cacheCard(summary);
        store->saveItem(holding(id, cardId, 1, std::move(binder)));
    }

    CollectionPage& open() {
        // Reads the seeded holdings into the model before the page exists, so that its first build
        // already has them. The size set below is also the starting point of the test on table
        // heights.
        model->reloadLocal();
        page = new CollectionPage(env, dialogs);
        page->resize(1200, 900);
        page->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(built());
        return *page;
    }

    // The page's rows, built on the runner, are in.
    bool built() {
        // With no page there is nothing to wait for, so settle() also works in tests that show
        // another widget. A build that does not finish in ten seconds gives false instead of
        // hanging the run.
        return QTest::qWaitFor([&] { return !page || !page->isBuilding(); }, 10'000);
    }

    // Lets queued work run; then, unless told not to, waits for the page's rows.
    void settle(bool waitForRows = true) {
        QCoreApplication::processEvents();
        // The second pass picks up work that the first one queued.
        QCoreApplication::processEvents();
        // A test that holds the runner with a gate passes false, because the rows cannot arrive
        // and the wait would run into its timeout.
        if (waitForRows) {
            EXPECT_TRUE(built());
        }
    }

    // Ids come in the order of the rows on screen, so comparing them checks the sort as well as
    // the filter.
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& row : page->rows()) ids.push_back(row.id);
        return ids;
    }

    QString writeFile(const QString& name, const std::string& bytes) {
        const QString path = QString::fromStdString((dir / name.toStdString()).string());
        // Binary mode keeps line ends and odd bytes as given. The stream is a temporary, so it is
        // flushed and closed at the end of this statement, before the path is handed to a reader.
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }

    ImageLoader images{ImageLoader::Options{}};
    UndoManager undo;
    std::unique_ptr<AppContext> context;
    PageEnv env;
    // Shared with the page, so a test can change the scripted answers after the page has been
    // built.
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Null until open() or the test itself creates the page; TearDown deletes it, which does
    // nothing when it is still null.
    CollectionPage* page = nullptr;
};

TEST_F(CollectionPageTest, EmptyStateNeedsNoHoldingsEvenWithBinders) {
    model->addBinder("Trade");
    CollectionPage& p = open();
    EXPECT_TRUE(p.showsEmptyState());
    EXPECT_FALSE(p.exportAction()->isEnabled());
    // The page is already open, so this also shows the empty state and the export action following
    // the model after a reload.
    hold("a", 1, "Pikachu");
    model->reloadLocal();
    settle();
    EXPECT_FALSE(p.showsEmptyState());
    EXPECT_TRUE(p.exportAction()->isEnabled());
}

TEST_F(CollectionPageTest, AHiddenPageRebuildsOnceWhenShownAgain) {
    hold("a", 1, "Pikachu");
    CollectionPage& p = open();
    // A rebuild queued by the page's own refresh, still waiting as it is hidden, waits too.
    AppModelTestPeer::setValuation(*model, Valuation{});
    // Hidden before the event loop runs again, so the refresh queued by the valuation has had no
    // chance to start.
    p.hide();
    // Gets the row count at each rebuild from here on. It stays empty while the page is hidden,
    // and its first entry tells what the first build after showing contained.
    std::vector<std::size_t> built;
    QObject::connect(&p, &CollectionPage::rebuilt, [&] { built.push_back(p.rows().size()); });
    // Changes nobody sees: the rows wait for the page to come back.
    hold("b", 2, "Eevee");
    model->reloadLocal();
    EXPECT_TRUE(waitIdle(*model));
    settle();
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a"}));
    // Shown again: one build has both (the valuation's refresh on showing may revalue after).
    p.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !built.empty(); }, 10'000));
    settle();
    // A build made for "a" plus a second for "b" would not start at two. The first entry is
    // checked and not the number of builds, because a revaluation may add another.
    EXPECT_EQ(built.front(), 2u);
    // Shown, a change rebuilds as before.
    hold("c", 3, "Mew");
    model->reloadLocal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.rows().size() == 3; }, 10'000));
}

// Holds every thread of the model's runner until released, so that the next call waits queued.
class RunnerGate {
public:
    // Queues one waiting task per thread of the pool, so work handed to the runner afterwards
    // finds no free thread. The tasks share one future and each keeps its own copy; they ignore
    // their stop token, so release() is what lets them end.
    explicit RunnerGate(TaskRunner& runner) {
        const auto open = m_open.get_future().share();
        for (int i = 0; i < runner.pool()->maxThreadCount(); ++i)
            (void)runner.run([open](std::stop_token) { open.wait(); });
    }
    // Opens the gate when a failed ASSERT leaves the test early as well, otherwise the pool's
    // threads would stay blocked while the fixture is taken down.
    ~RunnerGate() { release(); }
    void release() {
        // A promise can be set once and a second set_value() throws. A test that has released the
        // gate still runs the destructor, so the flag makes the repeated call harmless.
        if (!m_released) m_open.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_open;
    bool m_released = false;
};

TEST_F(CollectionPageTest, UntilItsFirstRowsAreInThePageSaysItIsReading) {
    hold("a", 1, "Pikachu");
    model->reloadLocal();
    // Taken before the page exists, so that its very first build is the one that has to wait.
    RunnerGate gate(*model->runner());
    // Built by hand and not through open(), which waits for the rows this test is holding back.
    page = new CollectionPage(env, dialogs);
    page->resize(1200, 900);
    page->show();
    settle(false);
    // The holdings are read but not yet made into rows: neither an empty collection nor a table.
    EXPECT_TRUE(page->isBuilding());
    EXPECT_TRUE(page->showsReadingState());
    EXPECT_FALSE(page->showsEmptyState());
    gate.release();
    ASSERT_TRUE(built());
    EXPECT_FALSE(page->showsReadingState());
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a"}));
}

TEST_F(CollectionPageTest, ChangesDuringABuildBuildAgainOnceItIsIn) {
    hold("a", 1, "Pikachu");
    CollectionPage& p = open();
    std::vector<std::size_t> built;
    QObject::connect(&p, &CollectionPage::rebuilt, [&] { built.push_back(p.rows().size()); });
    // Closed after open(), so the page already shows "a" and the next build is the one that gets
    // stuck.
    RunnerGate gate(*model->runner());
    hold("b", 2, "Eevee");
    model->reloadLocal();
    settle(false);
    ASSERT_TRUE(p.isBuilding());
    // The first build has started with two holdings; the third comes while it waits.
    hold("c", 3, "Mew");
    model->reloadLocal();
    settle(false);
    EXPECT_TRUE(built.empty());
    // While a build waits, the page goes on showing the rows of the last finished one.
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a"}));
    gate.release();
    // Two builds are expected in turn: the one that had started with two holdings, then another
    // for the change that came meanwhile. Waiting for the last entry to be 3 covers both, and the
    // first entry is checked below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !built.empty() && built.back() == 3; }, 10'000));
    EXPECT_EQ(built.front(), 2u);
    EXPECT_EQ(p.rows().size(), 3u);
}

TEST_F(CollectionPageTest, BinderChipsCountAllHoldingsAndRemovingTheSelectedBinderFallsBack) {
    const Portfolio trade = model->addBinder("Trade");
    hold("a", 1, "A", trade.id);
    hold("b", 2, "B");
    CollectionPage& p = open();
    // The button that manages a binder is there while that binder is the filter, and gone again
    // once the filter is cleared.
    EXPECT_EQ(p.binderMenuButton(), nullptr);
    model->setBinderFilter(trade.id);
    settle();
    ASSERT_NE(p.binderMenuButton(), nullptr);
    // The second number counts the holdings in the chosen binder, not the whole collection: two
    // are held, but one is in Trade.
    EXPECT_EQ(p.rowCountLine(), QStringLiteral("1 of 1 · US"));
    p.removeBinder(trade);
    settle();
    EXPECT_EQ(model->binderFilter(), std::nullopt);
    // Removing a binder drops the grouping and not the cards in it, so both holdings remain and
    // the view goes back to the whole collection.
    EXPECT_EQ(model->items().size(), 2u);
    EXPECT_EQ(p.rowCountLine(), QStringLiteral("2 of 2 · US"));
    EXPECT_EQ(p.binderMenuButton(), nullptr);
}

TEST_F(CollectionPageTest, ABigCollectionsCountsAreGroupedByTheLocale) {
    const Portfolio trade = model->addBinder("Trade");
    // One cached card serves all the holdings: the counts here are of holdings, not of different
    // cards.
    store->cacheCard(card(1, "Pikachu"));
    // Numbers 0 to 1,099 go into Trade and the last hundred into no binder, so the two chips must
    // show different counts, both above a thousand and so both grouped.
    std::vector<CollectionItem> items;
    for (int i = 0; i < 1200; ++i)
        items.push_back(holding("h" + std::to_string(i), 1, 1,
                                i < 1100 ? std::optional(trade.id) : std::nullopt));
    (void)store->saveItems(items);
    CollectionPage& p = open();
    EXPECT_EQ(p.rowCountLine(), QStringLiteral("1,200 of 1,200 · US"));
    QStringList chips;
    for (const Chip* chip : p.findChildren<Chip*>()) chips << chip->text();
    EXPECT_TRUE(chips.contains(QStringLiteral("All cards · 1,200")))
        << chips.join(" | ").toStdString();
    EXPECT_TRUE(chips.contains(QStringLiteral("Trade · 1,100"))) << chips.join(" | ").toStdString();
}

TEST_F(CollectionPageTest, DeleteRemovesTheSelectionWithOneUndo) {
    for (int i = 1; i <= 4; ++i) hold("h" + std::to_string(i), i, "Card" + std::to_string(i));
    CollectionPage& p = open();
    // Fixes the rows as h1 to h4, so that the row numbers passed to contextIds() below are known.
    p.setSortOrder({{HoldingColumn::name, true}});
    p.setSelection({"h1", "h2", "h4"});
    // Row 0 is "h1", which is selected, so the command covers the whole selection. Row 2 is "h3",
    // which is not, so it covers that row alone.
    EXPECT_EQ(p.contextIds(0), (std::vector<std::string>{"h1", "h2", "h4"}));
    EXPECT_EQ(p.contextIds(2), (std::vector<std::string>{"h3"}));
    p.deleteAction()->trigger();
    settle();
    EXPECT_TRUE(p.selection().empty());
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"h3"}));
    // One toast for the command, naming the count, with one Undo.
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Removed 3 holdings")});
    EXPECT_TRUE(model->toasts()->items().front().hasUndo);
    // A single step restores the three holdings, and the stack is empty afterwards: the deletion
    // was recorded as one command and not as three.
    undo.undo();
    settle();
    EXPECT_EQ(model->items().size(), 4u);
    EXPECT_TRUE(toastTexts().empty());  // undone, its toast goes with it
    EXPECT_FALSE(undo.canUndo());

    // The toast's own Undo brings every holding back as well.
    p.setSelection({"h2", "h3"});
    p.deleteAction()->trigger();
    settle();
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Removed 2 holdings")});
    // Goes through the toast's id instead of the undo stack, the other way a user can take the
    // deletion back.
    model->toasts()->undo(model->toasts()->items().front().id);
    settle();
    EXPECT_EQ(model->items().size(), 4u);
}

TEST(ExportFolder, StartsInTheLastFolderUsedElseDocumentsNeverTheWorkingFolder) {
    testsupport::TempDir home;
    // Both variables point into the temporary folder. With HOME alone, a user-dirs.dirs file in
    // the real configuration folder could still name another Documents folder.
    const testsupport::ScopedEnv homeVar("HOME", home.path().string());
    const testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home / ".config").string());
    const QString documents = QString::fromStdString((home / "Documents").string());
    const QString exports = QString::fromStdString((home / "exports").string());
    const QString homePath = QString::fromStdString(home.path().string());
    struct Case {
        const char* name;
        bool documentsExist;
        bool exportsExist;
        QString lastUsed;
        QString expected;
    };
    const Case cases[] = {
        {"last folder used", true, true, exports, exports},
        {"nothing used yet", true, true, QString(), documents},
        {"last folder since removed", true, false, exports, documents},
        {"no Documents folder", false, false, QString(), homePath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the two folders, so what the last one created is cleared before this one
        // makes what it needs.
        QDir(documents).removeRecursively();
        QDir(exports).removeRecursively();
        if (c.documentsExist) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        if (c.exportsExist) {
            ASSERT_TRUE(QDir().mkpath(exports));
        }
        EXPECT_EQ(FileDialogs::exportFolder(c.lastUsed), c.expected);
        // Holds for each case, the one without Documents included, where the home folder is the
        // last resort.
        EXPECT_NE(FileDialogs::exportFolder(c.lastUsed), QDir::currentPath());
    }
}

TEST_F(CollectionPageTest, SelectionSurvivesResortAndDropsHiddenRows) {
    hold("a", 1, "Alpha");
    hold("b", 2, "Beta");
    hold("c", 3, "Gamma");
    CollectionPage& p = open();
    p.setSelection({"a", "c"});
    // The first click on a column sorts it ascending and the second turns it round, which puts "c"
    // on top.
    p.clickHeader(0);  // Card ascending
    p.clickHeader(0);  // descending
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(p.selection(), (std::set<std::string>{"a", "c"}));
    // The page's set of ids and the table's own selection are separate, and sorting moves the
    // rows, so both are checked to still have two.
    EXPECT_EQ(p.table()->selectionModel()->selectedRows().size(), 2);
    // Matching ignores case, so "alp" finds "Alpha" and hides "c". A hidden row leaves the
    // selection at once, which keeps the deletion below from removing something the user cannot
    // see.
    p.setQuery(QStringLiteral("alp"));
    EXPECT_EQ(p.selection(), (std::set<std::string>{"a"}));
    p.deleteSelection();
    settle();
    EXPECT_EQ(model->items().size(), 2u);  // the hidden "c" stays
}

TEST_F(CollectionPageTest, ContextMenuTextsAndTheEditRule) {
    hold("a", 1, "A");
    hold("b", 2, "B");
    hold("c", 3, "C");
    CollectionPage& p = open();
    auto texts = [&](const std::vector<std::string>& ids) {
        // The caller owns the menu it gets, so it is held in a unique_ptr; the texts are copied
        // out before the menu and its actions go.
        std::unique_ptr<QMenu> menu(p.contextMenu(ids));
        QStringList out;
        for (QAction* action : menu->actions()) out << action->text();
        return out;
    };
    EXPECT_EQ(texts({"a"}),
              (QStringList{QStringLiteral("Edit…"), QStringLiteral("Remove from Collection")}));
    // An id that is no longer held can still be asked to be removed, but there is nothing to edit.
    // Several ids have no Edit entry either, and the removal names their number.
    EXPECT_EQ(texts({"gone"}), QStringList{QStringLiteral("Remove from Collection")});
    EXPECT_EQ(texts({"a", "b", "c"}), QStringList{QStringLiteral("Remove 3 from Collection")});
}

TEST_F(CollectionPageTest, RightPressKeepsTheSelection) {
    hold("a", 1, "A");
    hold("b", 2, "B");
    CollectionPage& p = open();
    p.setSelection({"a", "b"});
    // A cell of the first row, which is part of the selection. Context commands act on the
    // selection, so the press that opens the menu must not shrink it to the row under the pointer.
    const QRect cell = p.table()->visualRect(p.tableModel()->index(0, 1));
    QTest::mousePress(p.table()->viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(p.selection(), (std::set<std::string>{"a", "b"}));
}

TEST_F(CollectionPageTest, GameChipsNeedTwoGamesAndTheFilterOutlivesThem) {
    hold("a", 1, "A", std::nullopt, "pokemon");
    hold("b", 2, "B", std::nullopt, "mtg");
    CollectionPage& p = open();
    EXPECT_TRUE(p.gameChips()->isVisible());
    EXPECT_EQ(p.gamesInView(), (std::vector<std::string>{"pokemon", "mtg"}));
    p.setGame(std::string("mtg"));
    EXPECT_EQ(shownIds(), std::vector<std::string>{"b"});
    // Leaves the mtg holding alone. With one game there is nothing to choose between, so the chips
    // hide.
    model->remove(model->items().front(), nullptr, false);
    settle();
    EXPECT_FALSE(p.gameChips()->isVisible());
    EXPECT_EQ(shownIds(), std::vector<std::string>{"b"});
}

TEST_F(CollectionPageTest, CardCellsTagTheGameOnlyWithTwoGamesInView) {
    hold("a", 1, "A", std::nullopt, "pokemon");
    hold("b", 2, "B", std::nullopt, "pokemon");
    CollectionPage& p = open();
    // The tag's tube is drawn in the game's line colour.
    auto tubePixels = [&](std::string_view slug) {
        const QColor tube = GameSign::of(slug).tube();
        const QImage shot = p.table()->viewport()->grab().toImage();
        int found = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) found += shot.pixelColor(x, y) == tube;
        return found;
    };
    // Two holdings of one game: the tag would say the same on each row, so it is left out.
    EXPECT_EQ(tubePixels("pokemon"), 0);
    hold("c", 3, "C", std::nullopt, "mtg");
    model->reloadLocal();
    settle();
    EXPECT_GT(tubePixels("pokemon"), 0);
    EXPECT_GT(tubePixels("mtg"), 0);
}

TEST_F(CollectionPageTest, RowsCarryTheCardImageResolvedByTheModelsClient) {
    CardSummary relative = card(1, "Relative");
    // The three cards cover the three outcomes: a relative path is completed by the client, a full
    // address is left as it is, and a card without an image stays without one.
    relative.image = "img/1.png";
    CardSummary absolute = card(2, "Absolute");
    absolute.image = "https://cdn.example/2.png";
    for (const CardSummary& summary : {relative, absolute, card(3, "None")})
        store->cacheCard(summary);
    for (int i = 1; i <= 3; ++i) store->saveItem(holding("h" + std::to_string(i), i));
    CollectionPage& p = open();
    std::map<std::string, std::optional<std::string>> images;
    for (const HoldingRowData& row : p.rows()) images[row.id] = row.card->image;
    // The expected address comes from the model's own client, so the test does not depend on which
    // base address that client uses.
    const auto resolved = model->api()->resolveURL(std::string("img/1.png"));
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->starts_with("http")) << *resolved;
    EXPECT_EQ(images["h1"], resolved);
    EXPECT_EQ(images["h2"], std::optional<std::string>("https://cdn.example/2.png"));
    EXPECT_EQ(images["h3"], std::nullopt);
}

TEST_F(CollectionPageTest, ExportNamesTheUTCDayAndWritesTheBytesAsTheyAre) {
    const Date lateUTC = toDate(std::chrono::sys_days{std::chrono::year{2026} / 3 / 8}) +
                         std::chrono::hours(22) + std::chrono::minutes(30);
    // 22:30 UTC on the 8th is already the 9th by this clock, so a name built from the local date
    // would end in 2026-03-09. Zones of the Etc/GMT form have their sign reversed, hence the minus
    // for a zone ahead of UTC.
    qputenv("TZ", "Etc/GMT-2");  // two hours ahead: 00:30 local on the 9th
    EXPECT_EQ(CollectionPage::exportFileName(lateUTC),
              QStringLiteral("Tesmira collection 2026-03-08.csv"));
    qunsetenv("TZ");
    // One holding takes the singular, and digits are grouped by the locale passed in and not by
    // the default one: the same 100,000 is written with a point in German.
    const struct {
        std::size_t count;
        QString text;
        const char* locale;
    } toasts[] = {{1, QStringLiteral("Exported 1 holding as CSV"), "en_US"},
                  {3, QStringLiteral("Exported 3 holdings as CSV"), "en_US"},
                  {100'000, QStringLiteral("Exported 100,000 holdings as CSV"), "en_US"},
                  {100'000, QStringLiteral("Exported 100.000 holdings as CSV"), "de_DE"}};
    for (const auto& t : toasts) EXPECT_EQ(CollectionPage::exportToast(t.count, t.locale), t.text);

    const Portfolio trade = model->addBinder("Trade");
    hold("a", 1, "A", trade.id);
    hold("b", 2, "B");
    CollectionPage& p = open();
    // The filter narrows what the page shows but not what is exported: one row is in view, while
    // the file and its toast cover both holdings.
    model->setBinderFilter(trade.id);
    settle();
    p.exportCSV();  // cancelled: nothing
    EXPECT_TRUE(toastTexts().empty());
    dialogs->save = QString::fromStdString((dir / "out.csv").string());
    p.exportCSV();
    QFile file(*dialogs->save);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), model->exportCSV());
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Exported 2 holdings as CSV")});
}

// While alive, a write that would take a file of this process past `bytes` fails (EFBIG) instead
// of ending the process: a disk that fills up in the middle of a write.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. It is ignored before the limit is lowered, so no
        // write can meet the limit while the signal is still deadly.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers the soft limit and keeps the hard one, because a process without privileges may
        // raise its soft limit again only up to the hard one.
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // Put back after the limit has been lifted, the reverse of the constructor's order, for
        // the same reason.
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler twice, the first time while the other object
    // still counts on them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// A failed export says so with the system's reason, and leaves the folder as it was: no file
// half written, no temporary left behind, and a file that was at the target keeps its bytes.
TEST_F(CollectionPageTest, AFailedExportSaysWhyAndKeepsTheFileThatWasThere) {
    hold("a", 1, "A");
    CollectionPage& p = open();
    // Differs from what the page would export, so a target that was overwritten cannot pass for
    // one that was kept.
    const std::string before = "card_id\r\n42\r\n";
    const QString existing = writeFile(QStringLiteral("existing.csv"), before);
    // A plain file used as if it were a folder, which makes the system answer with "Not a
    // directory".
    const QString notAFolder = writeFile(QStringLiteral("plain"), "x");
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    // Taken once both files exist. Comparing against it after each failure finds temporary files
    // left behind as well as files that have gone.
    const std::set<std::string> folder = entries();
    const struct {
        const char* name;
        QString path;
        QString reason;  // empty: any
        bool fullDisk;
        int syncError = 0;  // what syncing the written file meets
    } cases[] = {
        {"missing folder", QString::fromStdString((dir / "missing" / "out.csv").string()),
         QStringLiteral("No such file or directory"), false},
        {"a file in the folder's place", notAFolder + QStringLiteral("/out.csv"),
         QStringLiteral("Not a directory"), false},
        {"a full disk", existing, QString(), true},
        // A network or FUSE mount may report these only when the file is synced.
        {"a full disk met at sync", existing, QStringLiteral("No space left on device"), false,
         ENOSPC},
        {"an I/O error met at sync", existing, QStringLiteral("Input/output error"), false, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->save = c.path;
        // Starts from the real sync in each case, so an error set for one case does not carry over
        // to the next. The line below replaces the file step alone and leaves the folder step
        // real.
        DiskSync sync = DiskSync::system();
        if (c.syncError != 0) sync.file = [error = c.syncError](int) { return error; };
        p.setDiskSync(std::move(sync));
        {
            // The limit covers the whole process, so it lives in this inner block and is lifted
            // before the files are read back. Eight bytes are fewer than the export needs.
            std::optional<FileSizeLimit> full;
            if (c.fullDisk) full.emplace(8);
            p.exportCSV();
        }
        ASSERT_FALSE(model->toasts()->items().empty());
        const ToastCenter::Toast& toast = model->toasts()->items().back();
        EXPECT_TRUE(toast.warn);
        const QString prefix = QStringLiteral("That file couldn't be saved (");
        EXPECT_TRUE(toast.text.startsWith(prefix)) << toast.text.toStdString();
        EXPECT_TRUE(toast.text.endsWith(QStringLiteral(")."))) << toast.text.toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(toast.text, prefix + c.reason + QStringLiteral(")."));
        } else {
            // With no fixed text to compare, the message must still hold a reason: the 2 stands
            // for the closing bracket and full stop, so anything longer has words between them.
            EXPECT_GT(toast.text.size(), prefix.size() + 2);
        }
        EXPECT_EQ(entries(), folder);
        QFile kept(existing);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll().toStdString(), before);
    }
    // The same export where it can be written replaces the file whole.
    p.setDiskSync(DiskSync::system());
    dialogs->save = existing;
    p.exportCSV();
    QFile written(existing);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), model->exportCSV());
    EXPECT_EQ(model->toasts()->items().back().text, QStringLiteral("Exported 1 holding as CSV"));
}

// An export is on the disk before the toast says so: the whole written file is synced while the
// old one is still in place, and the folder once the new one has taken its name.
TEST_F(CollectionPageTest, AnExportIsSyncedBeforeItReplacesTheFileAndItsFolderAfter) {
    hold("a", 1, "A");
    CollectionPage& p = open();
    const QString target = writeFile(QStringLiteral("out.csv"), "old");
    const std::string text = model->exportCSV();
    std::vector<std::string> log;
    // The first hook gets the written file before it takes the target's name, the second the
    // folder afterwards. Each logs what the target holds at that moment, so the log proves both
    // the order and the contents.
    p.setDiskSync({[&](int fd) {
                       struct stat info {};
                       ::fstat(fd, &info);
                       log.push_back("file of " + std::to_string(info.st_size) +
                                     " bytes; target: " + bytesOf(target.toStdString()));
                       // Zero reports success; an errno value here would make the export fail.
                       return 0;
                   },
                   [&](const QString& folder) {
                       log.push_back("folder " + folder.toStdString() +
                                     "; target: " + bytesOf(target.toStdString()));
                   }});
    dialogs->save = target;
    p.exportCSV();
    // The size at the file step equals the whole export, so nothing was still to be written when
    // it was synced. The target reads "old" then and the new text by the time its folder is
    // synced.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "file of " + std::to_string(text.size()) + " bytes; target: old",
                       "folder " + dir.path().string() + "; target: " + text}));
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Exported 1 holding as CSV")});
}

TEST_F(CollectionPageTest, ImportReadsUpToTheLimitAndRefusesTheRest) {
    CollectionPage& p = open();
    // The limit itself is refused: 19,999,999 bytes are read and 20,000,000 are not. The last size
    // does not fit in 32 bits.
    const struct {
        const char* name;
        qint64 size;
        bool read;
    } cases[] = {{"small.csv", 19'999'999, true},
                 {"big.csv", 20'000'000, false},
                 {"huge.csv", 5'000'000'000, false}};
    for (const auto& c : cases) {
        const QString path = writeFile(QString::fromLatin1(c.name), "");
        ASSERT_TRUE(QFile::resize(path, c.size));  // sparse
        const bool before = p.preview() != nullptr;
        // An earlier case may have left a preview, so its mere presence proves nothing. A changed
        // id shows that this file was read.
        const QUuid last = before ? p.preview()->id : QUuid();
        const std::size_t toasts = toastTexts().size();
        p.importCSV(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isReadingFile(); }, 10'000));
        if (c.read) {
            ASSERT_TRUE(p.preview());
            EXPECT_NE(p.preview()->id, last);
            EXPECT_EQ(p.preview()->fileName, QString::fromLatin1(c.name));
        } else {
            EXPECT_EQ(toastTexts().size(), toasts + 1) << c.name;
            EXPECT_EQ(toastTexts().back(), QStringLiteral("That file couldn't be read."));
        }
    }
}

TEST_F(CollectionPageTest, AFifoNamedCsvIsRefusedWithoutBlocking) {
    CollectionPage& p = open();
    const std::string fifo = (dir / "pipe.csv").string();
    // Opening a FIFO for reading normally waits for a writer, and nobody opens the other end here.
    // A page that simply tried to read it would still be reading when the wait below runs out.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    p.importCSV(QString::fromStdString(fifo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isReadingFile(); }, 10'000));
    EXPECT_FALSE(p.preview());
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("That file couldn't be read.")});
}

TEST_F(CollectionPageTest, InvalidUtf8IsReadAndEveryReadMakesANewPreview) {
    CollectionPage& p = open();
    // A UTF-8 byte order mark, a header, and the byte FF, which cannot occur in valid UTF-8.
    const QString path = writeFile(QStringLiteral("bad.csv"), "\xEF\xBB\xBFname\xFF\n");
    p.importCSV(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isReadingFile(); }, 10'000));
    ASSERT_TRUE(p.preview());
    const QUuid first = p.preview()->id;
    p.importCSV(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isReadingFile(); }, 10'000));
    ASSERT_TRUE(p.preview());
    EXPECT_NE(p.preview()->id, first);
    // The file has a header line and nothing under it, so the preview exists but has nothing to
    // import.
    EXPECT_TRUE(p.preview()->result.holdings.empty());
}

TEST_F(CollectionPageTest, DropsTakeTheFirstLocalCsv) {
    CollectionPage& p = open();
    const QString notes = writeFile(QStringLiteral("notes.txt"), "x");
    const QString upper = writeFile(QStringLiteral("Collection.CSV"), "x");
    const QString second = writeFile(QStringLiteral("second.csv"), "x");
    // Text files and web links are passed over. In the last case the first file is not a CSV, the
    // second is one in spite of its capitals, and the third is left alone because one has already
    // been found.
    const struct {
        QList<QUrl> urls;
        std::optional<QString> taken;
    } cases[] = {
        {{}, std::nullopt},
        {{QUrl::fromLocalFile(notes)}, std::nullopt},
        {{QUrl(QStringLiteral("https://example.com/a.csv"))}, std::nullopt},
        {{QUrl::fromLocalFile(notes), QUrl::fromLocalFile(upper), QUrl::fromLocalFile(second)},
         QStringLiteral("Collection.CSV")},
    };
    for (const auto& c : cases) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget)) delete widget;
        // Drag events keep a plain pointer to the mime data, so it stays alive until both events
        // have been handled and is deleted by hand.
        auto* mime = new QMimeData;
        mime->setUrls(c.urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(&p, &enter);
        // The drop overlay appears for local files of whatever type: notes.txt brings it up
        // although the drop itself is then not accepted.
        EXPECT_EQ(p.dropping(), std::any_of(c.urls.begin(), c.urls.end(),
                                            [](const QUrl& u) { return u.isLocalFile(); }));
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(&p, &drop);
        EXPECT_FALSE(p.dropping());
        EXPECT_EQ(drop.isAccepted(), c.taken.has_value());
        if (c.taken) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isReadingFile(); }, 10'000));
            ASSERT_TRUE(p.preview());
            EXPECT_EQ(p.preview()->fileName, *c.taken);
        }
        delete mime;
    }
}

TEST_F(CollectionPageTest, BinderSheetGuardsBlankNamesAndSelectsTheNewBinder) {
    // A name of nothing but white space counts as blank, line breaks included, while spaces around
    // real text do no harm.
    const struct {
        QString name;
        bool accepted;
    } cases[] = {{QString(), false},
                 {QStringLiteral(" \t "), false},
                 {QStringLiteral("\n"), false},
                 {QStringLiteral(" Trade "), true}};
    for (const auto& c : cases) EXPECT_EQ(BinderSheet::acceptsName(c.name), c.accepted);
    BinderSheet create(*model, BinderSheet::Mode::create());
    create.nameField()->setText(QStringLiteral("Trade"));
    create.save();
    ASSERT_EQ(model->portfolios().size(), 1u);
    // Saving also makes the new binder the filter, so the user lands in it.
    EXPECT_EQ(model->binderFilter(), model->portfolios().front().id);
    BinderSheet rename(*model, BinderSheet::Mode::rename(model->portfolios().front()));
    EXPECT_EQ(rename.nameField()->text(), QStringLiteral("Trade"));
    EXPECT_EQ(rename.confirmButton()->text(), QStringLiteral("Rename"));
}

TEST_F(CollectionPageTest, ImportPreviewTextsAndToast) {
    CSVPreview preview{QUuid::createUuid(), QStringLiteral("x.csv"), {}};
    for (int i = 0; i < 12; ++i) preview.result.skipped.push_back({i + 2, "no card id"});
    ImportPreviewSheet sheet(*model, preview);
    // With no holdings to store there is nothing to confirm, so the button is off while still
    // giving the count.
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    EXPECT_EQ(sheet.importButton()->text(), QStringLiteral("Import 0"));
    EXPECT_TRUE(sheet.bodyText().contains(QStringLiteral("line 9: no card id")));
    EXPECT_FALSE(sheet.bodyText().contains(QStringLiteral("line 10:")));
    EXPECT_TRUE(sheet.bodyText().contains(QStringLiteral("and 4 more")));
    EXPECT_FALSE(sheet.bodyText().contains(QStringLiteral("Binders: ")));
    // The skipped part appears once at least one line was skipped, and an import that stored
    // nothing still reports its zero.
    const struct {
        int stored, skipped;
        QString text;
    } cases[] = {{1, 0, QStringLiteral("Imported 1 holding")},
                 {2, 3, QStringLiteral("Imported 2 holdings · 3 skipped")},
                 {0, 4, QStringLiteral("Imported 0 holdings · 4 skipped")},
                 {100'000, 12'345, QStringLiteral("Imported 100,000 holdings · 12,345 skipped")}};
    for (const auto& c : cases)
        EXPECT_EQ(ImportPreviewSheet::toastText(c.stored, c.skipped, "en_US"), c.text);
}

TEST_F(CollectionPageTest, ThePreviewListsAScreenfulOfBindersAndGroupsItsCounts) {
    // Twenty names fit. The 21st turns the end into "and 1 more", and 100,000 names leave 100,000
    // - 20 = 99,980.
    const struct {
        std::size_t binders;
        QString line;  // the end of the "Binders: " line
    } cases[] = {{3, QStringLiteral("Binders: B0, B1, B2")},
                 {20, QStringLiteral(", B18, B19")},
                 {21, QStringLiteral(", B19 and 1 more")},
                 {100'000, QStringLiteral(", B19 and 99,980 more")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binders);
        CSVPreview preview{QUuid::createUuid(), QStringLiteral("x.csv"), {}};
        preview.result.holdings.assign(1234, holding("n", 1));
        for (std::size_t i = 0; i < c.binders; ++i)
            preview.result.binderNames.push_back("B" + std::to_string(i));
        // Eight of the 1,008 skipped lines are listed, which leaves the round 1,000 looked for
        // below.
        for (int i = 0; i < 1008; ++i) preview.result.skipped.push_back({i + 2, "no card id"});
        ImportPreviewSheet sheet(*model, preview);
        const QStringList lines = sheet.bodyText().split(QLatin1Char('\n'));
        const auto binderLine = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("Binders: "));
        });
        ASSERT_NE(binderLine, lines.end());
        EXPECT_TRUE(binderLine->endsWith(c.line)) << binderLine->toStdString();
        // Twenty names have 19 commas between them and "99,980" brings one of its own. A line
        // naming every binder would have thousands.
        EXPECT_LE(binderLine->count(QLatin1Char(',')), int(ImportFigures::listedBinders) + 1);
        EXPECT_TRUE(lines.contains(QStringLiteral("and 1,000 more")));
        EXPECT_EQ(sheet.findChild<NeonLabel*>(QStringLiteral("ready"))->text(),
                  QStringLiteral("1,234"));
        EXPECT_EQ(sheet.findChild<NeonLabel*>(QStringLiteral("skipped"))->text(),
                  QStringLiteral("1,008"));
        EXPECT_EQ(sheet.findChild<NeonLabel*>(QStringLiteral("binders"))->text(),
                  groupedCount(c.binders, "en_US"));
        EXPECT_EQ(sheet.importButton()->text(), QStringLiteral("Import 1,234"));
    }
    EXPECT_EQ(groupedCount(100'000, "en_US"), QStringLiteral("100,000"));
}

// A holding whose card is not cached never opens an empty editor: the card is fetched first,
// and a card the catalogue does not know opens nothing.
TEST_F(CollectionPageTest, TheEditorNeverOpensEmptyForACardThatNeverArrives) {
    hold("a", 1, "Cached");
    store->saveItem(holding("u", 987654321));
    CollectionPage& p = open();
    p.openEditor("u");  // a card the catalogue doesn't have
    EXPECT_EQ(shownSheets(), 0);
    // The holding counts as being edited while its card is fetched. When the catalogue has no such
    // card this is cleared, and no sheet has appeared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.editing(); }, 10'000));
    EXPECT_EQ(shownSheets(), 0);
    p.openEditor("a");
    // This card is cached, so the sheet opens within the call and no waiting is needed.
    EXPECT_EQ(p.editing(), std::optional<std::string>("a"));
    EXPECT_EQ(shownSheets(), 1);
}

TEST_F(CollectionPageTest, StatusKeyAndCountLines) {
    hold("a", 1, "Alpha");
    store->saveItem(holding("u", 4242));  // not cached: counted, named by its id
    CollectionPage& p = open();
    EXPECT_TRUE(p.statusLine().startsWith(
        QStringLiteral("Saved on this computer. Sign in to sync it with ")));
    EXPECT_TRUE(p.statusLine().endsWith(QStringLiteral(" and your other devices.")));
    p.setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(p.rowCountLine(), QStringLiteral("0 of 2 · US"));
    // The query is trimmed and matched without regard to case. It finds the uncached holding
    // through the name made from its card id.
    p.setQuery(QStringLiteral(" CARD 4242 "));
    EXPECT_EQ(p.rowCountLine(), QStringLiteral("1 of 2 · US"));
    model->setRange(ChartRange::m3);
    model->setMode("actual");
    model->setCurrency("USD");
    // Range, mode, market and currency are joined with bars. The market was not set here, so "US"
    // is what the model starts with.
    EXPECT_EQ(CollectionPage::valuationKey(*model), QStringLiteral("3m|actual|US|USD|"));
}

// A card-shaped picture: a frame around a panel in a colour of its own.
QByteArray artBytes(int seed) {
    QImage image(QSize(126, 176), QImage::Format_RGB32);
    // Steps of 47 degrees keep neighbouring seeds apart, and the panel takes the opposite hue.
    // Seed 20 gives 940 % 360 = 220 for the frame and 40 for the panel.
    image.fill(QColor::fromHsv((seed * 47) % 360, 90, 70));
    QPainter painter(&image);
    painter.fillRect(QRect(10, 14, 106, 78), QColor::fromHsv((seed * 47 + 180) % 360, 160, 230));
    // The image is saved below while the painter is still in scope, so painting has to be finished
    // first.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One PNG per state in the build's collection-gallery/ folder, each checked for drawn content.
TEST_F(CollectionPageTest, GalleryShots) {
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/collection-gallery");
    QDir().mkpath(folder);
    // Lets the widget settle, grabs it and saves the picture. A failed ASSERT in here leaves the
    // lambda and not the test, so the remaining pictures are still taken.
    auto shoot = [&](QWidget* widget, const QString& name) {
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Theme::canvas());
        widget->setPalette(palette);
        settle();
        const QImage image = widget->grab().toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // Samples every seventh pixel both ways, enough to tell a drawn page from a blank or
        // nearly blank one without reading the whole image.
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << name.toStdString();
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    CollectionPage& p = open();
    shoot(&p, QStringLiteral("empty"));
    const Portfolio trade = model->addBinder("Trade");
    const char* games[] = {"pokemon", "mtg", "onepiece"};
    // Artwork for all but every tenth card, which shows the placeholder.
    testsupport::FakeService artwork;
    // The remainders mix the states a row can have. Card 7 is an mtg card at 875 minor units, up
    // 70, held twice, in no binder and for trade; card 20 is a onepiece card in Trade, without a
    // weekly change, a cost or artwork.
    for (int i = 1; i <= 20; ++i) {
        CardSummary summary = card(i, "Card " + std::to_string(i));
        summary.game = games[i % 3];
        summary.marketPrice = Money{i * 125, "USD"};
        if (i % 4) summary.change7d = (i % 2 ? 1 : -1) * i * 10;
        if (i % 10) {
            const std::string path = "/art/" + std::to_string(i) + ".png";
            artwork.on("GET", path,
                       testsupport::FakeResponse{
                           200, {{"Content-Type", "image/png"}}, artBytes(i).toStdString(), {}});
            summary.image = artwork.baseURL() + path.substr(1);
        }
        store->cacheCard(summary);
        CollectionItem item = holding("h" + std::to_string(i), i, 1 + i % 3,
                                      i % 5 ? std::nullopt : std::optional(trade.id));
        if (i % 3 == 0) {
            item.costMinor = i * 100;
            item.costCurrency = "USD";
        }
        item.forTrade = i % 7 == 0;
        store->saveItem(item);
    }
    Valuation valuation;
    valuation.currency = "USD";
    valuation.mode = "actual";
    for (int i = 1; i <= 20; ++i)
        valuation.items.push_back(
            {"h" + std::to_string(i), Money{i * 250, "USD"}, {}, {}, i % 6 == 0, i % 9 == 0, {}});
    // Agrees with the rows above: 250 times the sum of 1 to 20, which is 210, makes 52,500.
    valuation.current = Money{52500, "USD"};
    valuation.costBasis = Money{21000, "USD"};
    valuation.change1d = 340;
    valuation.points = {
        {"2026-03-01", 50000, 21000}, {"2026-03-05", 51000, 21000}, {"2026-03-09", 52500, 21000}};
    AppModelTestPeer::setValuation(*model, valuation);
    model->reloadLocal();
    settle();
    p.resize(1280, 2000);
    settle();
    // Artwork arrives over HTTP from the local fake service. Without this wait the pictures could
    // show placeholders for cards that do have art.
    ASSERT_TRUE(QTest::qWaitFor([&] { return images.isIdle(); }, 10'000));
    shoot(&p, QStringLiteral("holdings-tall"));
    p.resize(1280, 700);
    shoot(&p, QStringLiteral("holdings-short"));
    p.setTab(1);
    // Taken before the wait below, so it may catch the view while it is still loading.
    shoot(&p, QStringLiteral("sets"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.setsProgress()->isLoading(); }, 10'000));
    // The meters' first growth ends before the picture.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A meter grows from its start to owned over total. One still short of that fraction
            // keeps the wait going.
            for (const auto* meter : p.setsProgress()->findChildren<ProgressMeter*>())
                if (meter->displayedFraction() <
                    ProgressMeter::fraction(meter->owned(), meter->total()))
                    return false;
            return true;
        },
        10'000));
    shoot(p.setsProgress(), QStringLiteral("sets-panels"));
    p.setTab(0);
    p.resize(1280, 900);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.csv"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(&p, &enter);
    shoot(&p, QStringLiteral("drop-overlay"));
    QDragLeaveEvent leave;
    // Ends the drag, and with it the overlay, before the mime data the events point to is deleted.
    QApplication::sendEvent(&p, &leave);
    delete mime;
    BinderSheet binder(*model, BinderSheet::Mode::rename(trade));
    binder.resize(440, 360);
    shoot(&binder, QStringLiteral("binder-sheet"));
    CSVPreview preview{
        QUuid::createUuid(), QStringLiteral("Tesmira collection 2026-03-09.csv"), {}};
    preview.result.holdings = {holding("n1", 1), holding("n2", 2)};
    preview.result.binderNames = {"Trade", "Graded"};
    for (int i = 0; i < 10; ++i) preview.result.skipped.push_back({i + 4, "unknown card"});
    ImportPreviewSheet sheet(*model, preview);
    sheet.resize(500, 560);
    shoot(&sheet, QStringLiteral("import-sheet"));
    // A file whose every row names its own binder: a screenful of names and a grouped rest.
    CSVPreview many{QUuid::createUuid(), QStringLiteral("every row its own binder.csv"), {}};
    many.result.holdings.assign(100'000, holding("n1", 1));
    for (int i = 0; i < 100'000; ++i)
        many.result.binderNames.push_back("Binder " + std::to_string(i));
    ImportPreviewSheet manySheet(*model, many);
    manySheet.resize(500, 420);
    shoot(&manySheet, QStringLiteral("import-sheet-many"));
}

TEST_F(CollectionPageTest, TheSetsViewTakesTheTablesPlace) {
    hold("a", 1, "Pikachu");
    open();
    ASSERT_NE(page->setsProgress(), nullptr);
    EXPECT_FALSE(page->setsProgress()->isVisible());
    page->setTab(1);
    EXPECT_TRUE(page->setsProgress()->isVisible());
    EXPECT_FALSE(page->table()->isVisible());
    // The one holding belongs to one set, so there is one panel.
    EXPECT_EQ(page->setsProgress()->panels().size(), 1u);
    page->setTab(0);
    EXPECT_FALSE(page->setsProgress()->isVisible());
    EXPECT_TRUE(page->table()->isVisible());
}

// A service whose valuation for one market answers only when the test lets it.
class CollectionPageValuationTest : public CollectionPageTest {
protected:
    // Called from the base SetUp(). The mock is kept in a member so that tests can script it once
    // the model already uses it; NiceMock keeps calls without an expectation from printing
    // warnings.
    std::shared_ptr<MarrowbyAPI> serviceAPI() override {
        api = std::make_shared<::testing::NiceMock<testsupport::MockMarrowbyAPI>>();
        return api;
    }

    void TearDown() override {
        // Comes before the base TearDown(), which waits for the model to be idle: a service call
        // still blocked on the gate would hold that up.
        release();
        CollectionPageTest::TearDown();
    }

    void release() {
        // Both a test and TearDown() may call this, and setting a promise twice throws.
        if (!released) gate.set_value();
        released = true;
    }

    std::shared_ptr<::testing::NiceMock<testsupport::MockMarrowbyAPI>> api;
    std::promise<void> gate;
    // Initialised from the promise above, so the two must stay declared in this order. It is
    // shared because several service calls may wait on the one gate.
    std::shared_future<void> opened = gate.get_future().share();
    bool released = false;
};

TEST_F(CollectionPageValuationTest, ASlowOldMarketValuationIsNeverShownAfterASwitch) {
    hold("a", 1, "Pikachu");
    auto answer = [](std::int64_t minor) {
        Valuation valuation;
        valuation.currency = "USD";
        valuation.current = Money{minor, "USD"};
        return valuation;
    };
    // Atomic because the service is called away from the test's thread, which polls the counter
    // below.
    std::atomic<int> usAsked = 0;
    ON_CALL(*api, fetchValuation(::testing::_, ::testing::_))
        .WillByDefault([&](const ValuationRequest& request, std::stop_token) {
            if (request.market == Market::us) {
                ++usAsked;
                // Waits without looking at the stop token, so the US answer still arrives after
                // the page has moved on, as a slow server's would.
                opened.wait();
                return answer(11100);
            }
            return answer(22200);
        });
    open();
    // Makes sure the US request is under way before the switch. Otherwise there might be no old
    // answer to arrive late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return usAsked > 0; }, 10'000));
    model->setMarket(Market::eu);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->valuation() && model->valuation()->current.minor == 22200; }, 10'000));
    // Now the old market's answer comes in, after the new one is already shown. Once the model is
    // idle it has been dealt with, and the value must still be the European one.
    release();
    ASSERT_TRUE(waitIdle(*model));
    settle();
    ASSERT_TRUE(model->valuation() != nullptr);
    EXPECT_EQ(model->valuation()->current.minor, 22200);
    // The old amount, 11100 minor units, would be written as 111 dollars, and 22200 has no such
    // digits.
    EXPECT_FALSE(page->hero()->text().contains(QStringLiteral("111")));
}

TEST_F(CollectionPageValuationTest, TheEditorWaitsForAnUncachedCardThenOpens) {
    store->saveItem(holding("u", 99));
    ON_CALL(*api, fetchCards(::testing::_, ::testing::_, ::testing::_))
        .WillByDefault([&](const std::vector<std::int64_t>& ids, Market, std::stop_token) {
            opened.wait();
            std::vector<CardWithPrintings> cards;
            for (std::int64_t id : ids) {
                CardWithPrintings found;
                // Fills the summary part of the record and leaves the printings at their default.
                static_cast<CardSummary&>(found) = card(id, "Late");
                cards.push_back(found);
            }
            return cards;
        });
    CollectionPage& p = open();
    p.openEditor("u");
    // The holding is marked as being edited at once, while the sheet waits for the card: the fetch
    // is held by the gate.
    EXPECT_EQ(p.editing(), std::optional<std::string>("u"));
    EXPECT_EQ(shownSheets(), 0);
    release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownSheets() == 1; }, 10'000));
    EXPECT_EQ(p.editing(), std::optional<std::string>("u"));
}

}  // namespace
}  // namespace marrowby::test

namespace marrowby::test {
namespace {

class CollectionPageActionsTest : public CollectionPageTest {
protected:
    // Like hold(), but the card also has a price and a change over the week, which the movers and
    // the change column work from. The model needs a reload afterwards here too.
    void moving(const std::string& id, std::int64_t cardId, std::string name, std::int64_t change,
                std::string game = "pokemon") {
        CardSummary summary = card(cardId, std::move(name));
        summary.game = std::move(game);
        summary.change7d = change;
        summary.marketPrice = Money{1000, "USD"};
        store->cacheCard(summary);
        store->saveItem(holding(id, cardId));
    }
};

TEST_F(CollectionPageActionsTest, BreakdownsStandSideBySideUntilTheyNoLongerFit) {
    moving("a", 1, "Alpha", 500, "pokemon");
    moving("b", 2, "A card with a rather long name to widen the movers", -900, "mtg");
    model->reloadLocal();
    // Built directly over the model's data without a page, so settle() below has no rows to wait
    // for.
    CollectionBreakdowns panels(*model);
    panels.render(breakdowns(model->valuedItems(), model->cards(), nullptr, ItemValueIndex(),
                             model->currency()));
    panels.resize(1200, 400);
    panels.show();
    settle();
    EXPECT_TRUE(panels.sideBySide());
    EXPECT_EQ(panels.byGame()->y(), panels.moversPanel()->y());
    // An odd width cannot be halved evenly, hence the pixel of tolerance.
    EXPECT_NEAR(panels.byGame()->width(), panels.moversPanel()->width(), 1);

    // Narrower than the two natural widths: "By game" above the movers.
    panels.resize(panels.moversPanel()->sizeHint().width() + 40, 600);
    settle();
    EXPECT_FALSE(panels.sideBySide());
    EXPECT_LT(panels.byGame()->y(), panels.moversPanel()->y());

    // Wide again: the stacking must be undone and not stick once it has happened.
    panels.resize(1200, 400);
    settle();
    EXPECT_TRUE(panels.sideBySide());
}

TEST_F(CollectionPageActionsTest, TheEmptyStatesImportOpensTheDialogAndShowsThePreview) {
    dialogs->open = writeFile(QStringLiteral("mine.csv"), "card_id,qty\n5,2\n");
    CollectionPage& p = open();
    ASSERT_TRUE(p.showsEmptyState());
    QPushButton* import = nullptr;
    // The button is found by its label and has to be visible, since a hidden part of the page
    // could carry the same text.
    for (auto* button : p.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Import CSV…") && button->isVisible()) import = button;
    ASSERT_NE(import, nullptr);
    import->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.preview() != nullptr; }, 10'000));
    EXPECT_EQ(p.preview()->fileName, QStringLiteral("mine.csv"));
}

TEST_F(CollectionPageActionsTest, AMoverOpensItsCardInThePagesStack) {
    moving("a", 7, "Mover", 300);
    model->reloadLocal();
    // The page lives inside the view here and the fixture's own pointer stays null, so settle()
    // just lets events run.
    auto* view = new CollectionView(env, dialogs);
    NavStack stack(view);
    // The stack needs a way to make a page for a card route; a blank one will do, because the path
    // is what is checked.
    stack.registerDestination([](const CardRoute&) { return new NavPage; });
    stack.resize(1200, 900);
    stack.show();
    settle();
    QWidget* row = nullptr;
    for (QWidget* child : view->page()->breakdowns()->moversPanel()->findChildren<QWidget*>())
        if (child->accessibleName() == QStringLiteral("Mover")) row = child;
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    // The route carries the card's id, 7, and not the holding's id, "a".
    EXPECT_EQ(stack.path(), std::vector<NavRoute>{CardRoute{7}});
}

TEST_F(CollectionPageActionsTest, SortMenuDoubleClickAndTheWeeksMove) {
    moving("up", 1, "Up", 300);
    moving("down", 2, "Down", -500);
    moving("flat", 3, "Flat", 0);
    CollectionPage& p = open();
    // Descending: 300, then 0, then -500, so a card that did not move stands between the risers
    // and the fallers.
    p.setSortOrder({{HoldingColumn::change7d, false}});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"up", "flat", "down"}));
    p.setSortOrder({{HoldingColumn::name, true}});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"down", "flat", "up"}));

    // Double-click opens the row under the pointer, not the first selected one.
    p.setSelection({"down"});
    // Sorted by name, row 2 is "up", while the selection is "down", so opening the selected row
    // would show up as the wrong id.
    const QRect cell = p.table()->visualRect(p.tableModel()->index(2, 1));
    QSignalSpy clicks(p.table(), &QAbstractItemView::doubleClicked);
    QTest::mousePress(p.table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(p.table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(p.table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(p.editing(), std::optional<std::string>("up"));
}

TEST_F(CollectionPageActionsTest, AContextRemovalKeepsTheSelectionWhileDeleteClearsIt) {
    hold("a", 1, "A");
    hold("b", 2, "B");
    hold("c", 3, "C");
    CollectionPage& p = open();
    p.setSortOrder({{HoldingColumn::name, true}});
    p.setSelection({"a", "b"});
    // Row 2 is "c", outside the selection, so the menu is made for it alone and removing it leaves
    // the other two selected.
    std::unique_ptr<QMenu> menu(p.contextMenu(p.contextIds(2)));
    menu->actions().back()->trigger();  // "Remove from Collection" on the unselected "c"
    settle();
    EXPECT_EQ(p.selection(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CollectionPageActionsTest, TheEditorGetsTheHoldingsPrintingAndTheMarketsCurrency) {
    hold("a", 1, "Alpha");
    // The currency chosen for display and the market's own are made to differ. The editor must
    // take EUR from the European market and not JPY.
    model->setCurrency("JPY");
    model->setMarket(Market::eu);
    CollectionPage& p = open();
    p.openEditor("a");
    HoldingSheet* sheet = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<HoldingSheet*>(widget)) sheet = found;
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form().printings.size(), 1u);
    EXPECT_EQ(sheet->form().currency, "EUR");
}

TEST_F(CollectionPageActionsTest, TheValuationRefreshesOnAKeyChangeOnlyWhileShown) {
    hold("a", 1, "Alpha");
    std::vector<std::string> calls;
    // The probe writes into a vector on this test's stack, so it has to be taken off again before
    // the test returns.
    AppModelTestPeer::recordCalls(*model, calls);
    CollectionPage& p = open();
    auto valuations = [&] { return std::count(calls.begin(), calls.end(), "refreshValuation"); };
    EXPECT_EQ(valuations(), 1);  // the appearance
    model->setRange(ChartRange::y1);
    EXPECT_EQ(valuations(), 2);
    model->setRange(ChartRange::y1);  // no change
    EXPECT_EQ(valuations(), 2);
    p.hide();
    model->setCurrency("EUR");
    // Hidden, the change of currency is noted but not acted on; showing the page brings the one
    // refresh that is due.
    EXPECT_EQ(valuations(), 2);
    p.show();
    EXPECT_EQ(valuations(), 3);
    // Running work may still report calls, so it ends before the probe is cleared. The model
    // outlives this test body and would otherwise write into a vector that is gone.
    waitIdle(*model);
    AppModelTestPeer::setProbe(*model, {});
}

TEST_F(CollectionPageActionsTest, ThePagesHeightCapsTheTableAndShortensTheHero) {
    // Thirty rows want more room than the table gets, so the page's height decides: 680 in a page
    // 900 high, 420 in one of 700.
    for (int i = 1; i <= 30; ++i) hold("h" + std::to_string(i), i, "Card");
    CollectionPage& p = open();
    EXPECT_EQ(p.table()->height(), 680);
    EXPECT_FALSE(p.hero()->isShort());
    p.resize(1200, 700);
    settle();
    EXPECT_EQ(p.table()->height(), 420);
    EXPECT_TRUE(p.hero()->isShort());
}

TEST_F(CollectionPageValuationTest, RowsFollowEachNewValuation) {
    // Nothing has to wait in this test, so the gate is open from the start.
    release();
    hold("a", 1, "Pikachu");
    ON_CALL(*api, fetchValuation(::testing::_, ::testing::_))
        .WillByDefault([](const ValuationRequest& request, std::stop_token) {
            Valuation valuation;
            valuation.currency = "USD";
            const std::int64_t minor = request.market == Market::us ? 111 : 222;
            // The item's id is the holding's, which is how the value finds its row.
            valuation.items = {{"a", Money{minor, "USD"}, {}, {}, false, false, {}}};
            return valuation;
        });
    open();
    // open() has already waited for the first build, so row 0 exists. Its value may still be on
    // its way, hence the polling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().at(0).valueMinor == 111; }, 10'000));
    model->setMarket(Market::eu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().at(0).valueMinor == 222; }, 10'000));
    ASSERT_TRUE(waitIdle(*model));
    settle();
    // Checked again once the model is idle, so a late answer or rebuild for the old market would
    // be noticed.
    EXPECT_EQ(page->rows().at(0).valueMinor, 222);
}

}  // namespace
}  // namespace marrowby::test
