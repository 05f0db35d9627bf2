// Every page in a main window at its smallest size: nothing reaches past the page's right edge.
#include "ShellFixture.h"

#include "MarrowbyFeatures/Browse/ExploreView.h"
#include "MarrowbyFeatures/RootView/DesktopRootView.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyUI/Components/ChipRow.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>

namespace marrowby::test {
namespace {

struct PageCase {
    const char* name;
    AppTab tab;
    std::optional<NavRoute> route;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// Its insides are the area's to clip: it scrolls sideways on purpose.
bool scrollsSideways(const QWidget* widget) {
    if (qobject_cast<const ChipRow*>(widget)) return true;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
    return area && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

QString describe(const QWidget* widget, const QRect& shown) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    QString text = widget->accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    if (!text.isEmpty()) name += QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"");
    return name + QStringLiteral(" reaches x=%1").arg(shown.right() + 1);
}

// The shown widgets of `page` whose content ends past its right edge. A glow may spill over
// the edge; the content may not.
QStringList overflowing(QWidget* page) {
    QStringList found;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page)) continue;
        bool clippedOnPurpose = false;
        for (QWidget* up = widget->parentWidget(); up && up != page; up = up->parentWidget())
            clippedOnPurpose = clippedOnPurpose || scrollsSideways(up);
        if (clippedOnPurpose) continue;
        const QRect content = widget->rect().marginsRemoved(bleedOf(widget));
        const QRect shown(widget->mapTo(page, content.topLeft()), content.size());
        if (shown.right() >= page->width()) found << describe(widget, shown);
    }
    return found;
}

class PageWidth : public ShellFixture, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        stock();
    }

    // Enough to fill every row: binders past a row's width, two games, movers with long names.
    void stock() {
        // The demo's sets are released by now.
        clock->setWall(std::chrono::system_clock::time_point(std::chrono::hours(24 * 20'800)));
        for (int i = 1; i <= 9; ++i) {
            Portfolio binder;
            binder.id = "b" + std::to_string(i);
            binder.name = "Binder number " + std::to_string(i);
            binder.sort = i;
            store->savePortfolio(binder);
        }
        for (int i = 1; i <= 6; ++i) {
            CardSummary summary =
                card(900 + i, "A card with a rather long name to widen row " + std::to_string(i));
            summary.game = i % 2 ? "pokemon" : "mtg";
            summary.change7d = (i % 2 ? 1 : -1) * 123'456 * i;
            summary.marketPrice = Money{9'876'543, "USD"};
            store->cacheCard(summary);
            store->saveItem(
                holding("h" + std::to_string(i), 900 + i, 40, "b" + std::to_string(1 + i % 9)));
        }
        model->reloadLocal();
        waitIdle(*model);
    }
};

TEST_P(PageWidth, NothingReachesPastThePageAtTheSmallestWindow) {
    const PageCase& c = GetParam();
    RootView* main = realPages().windows()->newWindow();
    main->resize(RootView::smallestSize);
    main->show();
    main->setTab(c.tab);
    if (c.route) main->view()->stack()->push(*c.route);
    // Loads answer, layouts settle (a wrap may ask for one more pass).
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(waitDrained(*model));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(main->size(), RootView::smallestSize);
    QWidget* page = main->view()->stack()->topPage();
    ASSERT_NE(page, nullptr);
    const QRect inWindow(page->mapTo(main, QPoint(0, 0)), page->size());
    EXPECT_LE(inWindow.right(), main->width() - 1);
    EXPECT_EQ(overflowing(page).join(QLatin1Char('\n')).toStdString(), "")
        << "page width " << page->width();
}

// Explore's results header at the smallest window, for a search whose title cannot fit: the title
// ends with an ellipsis, and the plate and the count keep their sizes on the page, apart.
using SmallestWindow = PageWidth;

TEST_F(SmallestWindow, ALongResultsTitleGivesWayToThePlateAndTheCount) {
    RootView* main = realPages().windows()->newWindow();
    main->resize(RootView::smallestSize);
    main->show();
    main->setTab(AppTab::explore);
    auto* explore = qobject_cast<ExploreView*>(main->view()->stack()->topPage());
    ASSERT_NE(explore, nullptr);
    // The title keeps the spaces typed after the name: too wide for the page.
    const QString query = QStringLiteral("Emberwing Champion") + QString(16, QLatin1Char(' '));
    explore->setQuery(query);
    delays.advance(ExploreView::debounce);
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(waitDrained(*model));
        QCoreApplication::processEvents();
    }
    SignHeader* header = explore->header();
    ASSERT_TRUE(header->isVisibleTo(explore));
    const QString shown = header->titleLabel()->neonText().format().text;
    const QString whole = header->titleLabel()->text().toUpper();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    const auto onPage = [&](QWidget* widget, const QRect& rect) {
        return QRect(widget->mapTo(explore, rect.topLeft()), rect.size());
    };
    const NeonLabel* title = header->titleLabel();
    const QRect titleRect = onPage(header, title->textRect().translated(title->pos()));
    const QRect plate = onPage(header, header->plateRect());
    const QRect count = onPage(header->trailing(), contentRectOf(header->trailing()));
    EXPECT_EQ(count.size(), header->trailing()->sizeHint());
    EXPECT_FALSE(plate.intersects(titleRect));
    EXPECT_FALSE(count.intersects(plate));
    for (const QRect& part : {titleRect, plate, count})
        EXPECT_LE(part.right(), explore->width() - 1) << part.x() << "+" << part.width();
}

INSTANTIATE_TEST_SUITE_P(Pages, PageWidth,
                         ::testing::Values(PageCase{"explore", AppTab::explore, std::nullopt},
                                           PageCase{"card", AppTab::explore,
                                                    NavRoute(CardRoute{124})},
                                           PageCase{"sets", AppTab::sets, std::nullopt},
                                           PageCase{"set", AppTab::sets, NavRoute(SetRoute{1, ""})},
                                           PageCase{"collection", AppTab::collection, std::nullopt},
                                           PageCase{"watchlist", AppTab::watchlist, std::nullopt},
                                           PageCase{"alerts", AppTab::alerts, std::nullopt},
                                           PageCase{"settings", AppTab::settings, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marrowby::test
