// Views at their smallest width: every text they are given shows whole, or with "…" where it may
// give way, and nothing they show overlaps.
#include "ShellFixture.h"
#include "qt/ShownTexts.h"

#include "MarrowbyCore/API/DemoCatalogue.h"
#include "MarrowbyFeatures/Collection/CollectionDialogs.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyFeatures/Collection/CollectionView.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"
#include "MarrowbyFeatures/RootView/DesktopRootView.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/Sets/DesktopSetsView.h"

#include <QDialog>

namespace marrowby::test {
namespace {

// A binder name of 80 characters with no space to wrap at.
const std::string kLongBinder =
    "GRADED_SLABS_FROM_THE_SATURDAY_LEAGUE_AND_EVERY_TRADE_WITH_MIKA_AFTER_IT_2019-24";

struct Given {
    QString text;
    bool mayElide = false;
    QString kept = {};  // what stays whole at the end when the rest gives way
};

struct Fit {
    QWidget* root = nullptr;
    std::vector<Given> texts;
};

class SmallestWidth;

struct FitCase {
    const char* name;
    Fit (SmallestWidth::*open)();
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class SmallestWidth : public ShellFixture, public ::testing::WithParamInterface<FitCase> {
public:
    // The import's sheet for a file whose one binder has a long name.
    Fit importPreview() {
        const QString binder = QString::fromStdString(kLongBinder);
        CSVPreview preview{QUuid::createUuid(), QStringLiteral("holdings.csv"), {}};
        preview.result.holdings = {holding("n1", 1, 1, kLongBinder)};
        preview.result.binderNames = {kLongBinder};
        auto* sheet = new ImportPreviewSheet(*model, preview, mainWindow());
        sheet->open();
        settle();
        return {sheet,
                {{QStringLiteral("Binders: ") + binder, true},
                 {QStringLiteral("Imported cards are added as new holdings next to what you "
                                 "already have. Cards Tesmira doesn't know are skipped.")}}};
    }

    // The holding sheet editing a holding of a card whose name has a subtitle.
    Fit editHeader() {
        CardSummary emberwing = card(124, "Emberwing", "Tideborn");
        emberwing.setName = "Ember Tide";
        emberwing.number = "24";
        CollectionItem held = holding("h1", 124, 2);
        QDialog* sheet =
            openHoldingSheet(mainWindow(), *model, emberwing, {{1240, "Holo"}, {1241, "Reverse"}},
                             held.printingId, held, "USD", nullptr);
        settle();
        return {sheet,
                {{QStringLiteral("Edit holding")},
                 {QStringLiteral("Emberwing · Tideborn · Ember Tide · 24")}}};
    }

    // The Collection page's binder chips with a binder of a long name, holding one card.
    Fit binderChips() {
        Portfolio binder;
        binder.id = "b1";
        binder.name = kLongBinder;
        store->savePortfolio(binder);
        store->saveItem(holding("h1", 1, 1, "b1"));
        model->reloadLocal();
        auto* view = openTab<CollectionView>(AppTab::collection);
        if (!view) return {};
        return {view->page()->binderRow(),
                {{QStringLiteral("All cards · 1")},
                 {QString::fromStdString(kLongBinder) + QStringLiteral(" · 1"), true,
                  QStringLiteral(" · 1")}}};
    }

    // The Sets overview of the demo catalogue's games.
    Fit setsOverview() {
        // The demo's sets are released by now.
        clock->setWall(std::chrono::system_clock::time_point(std::chrono::hours(24 * 20'800)));
        model.reset();
        makeModel(std::make_shared<DemoCatalogue>(std::string(DemoAPI::placeholderBaseURL), clock));
        auto* view = openTab<DesktopSetsView>(AppTab::sets);
        if (!view) return {};
        Fit fit{view->contentWidget(), {}};
        const std::vector<Game> games = DesktopSetsView::shownGames(model->games());
        EXPECT_GE(games.size(), 4u);
        for (const Game& game : games)
            fit.texts.push_back({DesktopSetsView::countLine(game, model->locale().name)});
        return fit;
    }

private:
    // A main window at the smallest size.
    RootView* mainWindow() {
        if (!m_main) {
            m_main = realPages().windows()->newWindow();
            m_main->resize(RootView::smallestSize);
            m_main->show();
        }
        return m_main;
    }

    // The tab's root page in the main window, once it has settled.
    template <class Page>
    Page* openTab(AppTab tab) {
        mainWindow()->setTab(tab);
        settle();
        auto* page = qobject_cast<Page*>(mainWindow()->view()->stack()->topPage());
        EXPECT_NE(page, nullptr);
        return page;
    }

    // Loads answer, layouts settle (a wrap may ask for one more pass).
    void settle() {
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_TRUE(waitDrained(*model));
            QCoreApplication::processEvents();
        }
    }

    RootView* m_main = nullptr;
};

TEST_P(SmallestWidth, TextsShowWholeOrElidedAndNothingOverlaps) {
    const FitCase& c = GetParam();
    const Fit fit = (this->*c.open)();
    ASSERT_NE(fit.root, nullptr);
    for (const Given& given : fit.texts) {
        SCOPED_TRACE(given.text.toStdString());
        const QWidget* widget = widgetGiven(fit.root, given.text);
        ASSERT_NE(widget, nullptr);
        const Shown shown = shownIn(fit.root, widget);
        const QString drawn = shownText(widget);
        if (given.mayElide) {
            EXPECT_NE(nameOf(shown), std::string(nameOf(Shown::cut))) << drawn.toStdString();
        } else {
            EXPECT_EQ(nameOf(shown), std::string(nameOf(Shown::whole))) << drawn.toStdString();
        }
        if (shown == Shown::elided) {
            EXPECT_TRUE(drawn.endsWith(QStringLiteral("…") + given.kept)) << drawn.toStdString();
        }
    }
    EXPECT_EQ(overlapsIn(fit.root).join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Views, SmallestWidth,
                         ::testing::Values(FitCase{"importPreview", &SmallestWidth::importPreview},
                                           FitCase{"editHeader", &SmallestWidth::editHeader},
                                           FitCase{"binderChips", &SmallestWidth::binderChips},
                                           FitCase{"setsOverview", &SmallestWidth::setsOverview}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marrowby::test
