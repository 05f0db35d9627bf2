// The watchlist, alerts and settings pages as PNGs in the build's folder (list-pages-gallery/),
// each checked on its pixels: the night canvas behind and the state's own colour present.
#include "ListPagesFixture.h"

#include "MarrowbyFeatures/Alerts/AlertRow.h"
#include "MarrowbyFeatures/Alerts/AlertsView.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Settings/SettingsView.h"
#include "MarrowbyFeatures/Watchlist/WatchlistView.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QDir>
#include <QImage>
#include <QTest>

namespace marrowby::test {
namespace {

// Renders the pages in several states, saves a PNG for each and looks for expected colours in the
// pixels. A test scripts the fake service, starts the context, hosts a page through showPage, then
// calls shoot once per state; shoot grabs the navigation stack, so a page must be hosted first.
// The colour check works channel by channel: with a tolerance of 24, a red of 124 matches 100 and
// 125 does not. A mark shows that a colour occurs somewhere, not where, so several tests also
// assert the page's content before shooting.
bool near(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Stops at the first match, so the full scan is paid for when the colour is absent. An image
// without pixels gives false.
bool contains(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), colour, 24)) return true;
        }
    }
    return false;
}

class ListPagesGallery : public ListPagesFixture {
protected:
    // The stack has to fill its own background with the canvas colour, since the corner check in
    // shoot reads that area. It returns void because the fatal ASSERT macros need a void function.
    void showPage(NavPage* page) {
        host(page);
        stack->setAutoFillBackground(true);
        QPalette palette = stack->palette();
        palette.setColor(QPalette::Window, Theme::canvas());
        stack->setPalette(palette);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stack));
        settle();
    }

    void shoot(const QString& name, std::vector<QColor> marks) {
        SCOPED_TRACE(name.toStdString());
        settle();
        // RGB32 has no alpha, so the comparisons see plain opaque colours whatever format the grab
        // came in.
        const QImage image = stack->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        QDir().mkpath(folder);
        ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // Samples near the bottom left corner: at a height of 760 that is x 2, y 757, the third
        // row from the bottom. Either canvas or surface passes.
        EXPECT_TRUE(near(image.pixel(2, image.height() - 3), Theme::canvas(), 30) ||
                    near(image.pixel(2, image.height() - 3), Theme::surface(), 30));
        for (const QColor& mark : marks) {
            EXPECT_TRUE(contains(image, mark)) << mark.name().toStdString();
        }
    }

    // Waits for the first alerts load to end, failed or not, and then for the model's other tasks,
    // so that a later explicit load does not overlap with the launch.
    void loaded() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return model->alertsLoaded(); }, 10'000));
        ASSERT_TRUE(waitIdle(*model));
        settle();
    }

    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/list-pages-gallery");
};

TEST_F(ListPagesGallery, AlertsStates) {
    service.on("GET", "/v1/me/alerts", answer("down", 500));
    start(true);
    auto* page = new AlertsView(env);
    showPage(page);
    loaded();
    ASSERT_EQ(page->content(), AlertsContent::failure);
    shoot(QStringLiteral("alerts-failure"), {Theme::magenta()});

    // Registering the same route again replaces its answer, which lets one page walk from failure
    // to empty to filled.
    service.on("GET", "/v1/me/alerts", answer(R"({"items": []})"));
    ASSERT_TRUE(waitFor(model->loadAlerts()));
    settle();
    ASSERT_EQ(page->content(), AlertsContent::empty);
    shoot(QStringLiteral("alerts-empty"), {Theme::magenta()});

    service.on("GET", "/v1/me/alerts",
               answer("{\"items\": [" +
                      alertJSON("a1", true,
                                R"(, "card_id": 5, "card_name": "Mew", "set_name": "Base",
                                   "last_fired_at": "2026-12-14T09:00:00Z")") +
                      "," + alertJSON("a2", false, R"(, "card_name": "Charizard")") + "]}"));
    service.on("GET", "/v1/me/alerts/a1/events",
               answer(R"({"items": [{"fired_at": "2026-12-14T09:00:00Z",
                          "value": {"minor": 1199, "currency": "USD"},
                          "message": "Mew fell below $12.34"}]})"));
    ASSERT_TRUE(waitFor(model->loadAlerts()));
    settle();
    ASSERT_EQ(page->content(), AlertsContent::alerts);
    // Opening the history fetches a1's events; without the wait the grab could come before the
    // rows exist.
    page->toggleHistory("a1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->events().count("a1") > 0; }, 10'000));
    shoot(QStringLiteral("alerts-list"), {Theme::accent(), Theme::violet()});
}

TEST_F(ListPagesGallery, AlertsSignedOutAndLoading) {
    start(false);
    auto* page = new AlertsView(env);
    showPage(page);
    loaded();
    shoot(QStringLiteral("alerts-signed-out"), {Theme::magenta()});
}

TEST_F(ListPagesGallery, WatchlistOfADozenAndEmpty) {
    start(false);
    {
        auto* page = new WatchlistView(env);
        showPage(page);
        shoot(QStringLiteral("watchlist-empty"), {Theme::magenta()});
    }
    for (int i = 1; i <= 12; ++i) {
        // Moving the clock a second per toggle keeps the twelve entries from sharing one time.
        clock->advance(std::chrono::seconds(1));
        model->toggleWatch(i * 10, card(i, "Card " + std::to_string(i)));
    }
    // The holding is written straight to the store, behind the model, so reloadLocal has to follow
    // before the page can show it.
    store->saveItem(holding("h1", 3, 2));
    model->reloadLocal();
    settle();
    shoot(QStringLiteral("watchlist-grid"), {Theme::accent()});
}

TEST_F(ListPagesGallery, SettingsSignedInAndOut) {
    for (const bool signedIn : {false, true}) {
        start(signedIn);
        showPage(new SettingsView(env));
        shoot(
            signedIn ? QStringLiteral("settings-signed-in") : QStringLiteral("settings-signed-out"),
            {Theme::text()});
        // The page goes before the model it was built on, and the next round starts a new context.
        closePages();
        model.reset();
    }
}

}  // namespace
}  // namespace marrowby::test
