// The alerts page: its rules, content states, switches, deletion and firing histories.
#include "ListPagesFixture.h"

#include "MarrowbyCore/Models/PriceAlert.h"
#include "MarrowbyFeatures/Alerts/AlertRow.h"
#include "MarrowbyFeatures/Alerts/AlertRules.h"
#include "MarrowbyFeatures/Alerts/AlertsView.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyUI/Components/ChromeButton.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Effects/NeonGlow.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace marrowby::test {
namespace {

using testsupport::FakeResponse;

// The rows mostly give inputs where more than one state could apply, so the table pins the order:
// signed out wins over everything, alerts in hand win over a failure, a failure wins over loading
// and empty, and loading wins over empty. For example, "cooldownWhileEmpty" is not loaded yet and
// still expects cooldown rather than loading.
TEST(AlertRules, ContentFollowsTheFirstStateThatHolds) {
    const LoadFailure message = LoadFailure::ofMessage("down");
    // Both values are LoadFailure, so the content has to tell them apart: one made by ofMessage
    // gives the failure state, one made by ofCooldown the cooldown state.
    const LoadFailure cooldown = LoadFailure::ofCooldown({}, 30);
    struct Case {
        const char* name;
        bool signedIn;
        std::optional<LoadFailure> failure;
        bool loaded;
        bool hasAlerts;
        AlertsContent expected;
    };
    const Case cases[] = {
        {"signedOutHidesStoredAlerts", false, std::nullopt, true, true, AlertsContent::signedOut},
        {"signedOutHidesFailure", false, message, true, false, AlertsContent::signedOut},
        {"failureWhileEmpty", true, message, true, false, AlertsContent::failure},
        {"cooldownWhileEmpty", true, cooldown, false, false, AlertsContent::cooldown},
        {"failureWithAlertsIsNotShown", true, message, true, true, AlertsContent::alerts},
        {"notLoaded", true, std::nullopt, false, false, AlertsContent::loading},
        {"alerts", true, std::nullopt, true, true, AlertsContent::alerts},
        {"none", true, std::nullopt, true, false, AlertsContent::empty},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which
        // row failed.
        EXPECT_EQ(alertsContent(c.signedIn, c.failure, c.loaded, c.hasAlerts), c.expected)
            << c.name;
    }
}

TEST(AlertRules, CountShowsOnlyWhenSignedInAndLoaded) {
    EXPECT_EQ(alertCountText(true, true, 0), QStringLiteral("0 alerts"));
    EXPECT_EQ(alertCountText(true, true, 1), QStringLiteral("1 alert"));
    // The number is written without digit grouping, whatever its size: 1200 gives "1200 alerts".
    EXPECT_EQ(alertCountText(true, true, 1200), QStringLiteral("1200 alerts"));
    // No text at all differs from "0 alerts": a known zero is shown, a count that is not known or
    // not the user's to see is left out.
    EXPECT_FALSE(alertCountText(false, true, 3));
    EXPECT_FALSE(alertCountText(true, false, 3));
}

TEST(AlertRules, TitleAndDescription) {
    PriceAlert alert;
    alert.kind = PriceAlert::Kind::below;
    alert.market = "US";
    alert.threshold = Money{1234, "USD"};
    // The summary comes from the alert itself, so the cases check how title and description are
    // put together and not the summary's wording. It is taken before the card fields are set, so
    // the expectations hold only while the summary does not depend on them.
    const QString summary = QString::fromStdString(alert.summary("en_US"));
    struct Case {
        const char* name;
        std::optional<std::int64_t> cardId;
        std::optional<std::string> cardName;
        std::optional<std::string> setName;
        QString title;
        QString description;
    };
    // The title falls back from the card's name to "Card" with the id, then to plain "Card". The
    // set name goes before the summary with a middle dot and does not depend on the title:
    // "neither" has no card but still reads "Jungle", dot, summary.
    const Case cases[] = {
        {"named", 5, "Mew", "Base", "Mew", "Base \u00B7 " + summary},
        {"idWithoutName", 5, std::nullopt, std::nullopt, "Card 5", summary},
        {"neither", std::nullopt, std::nullopt, "Jungle", "Card", "Jungle \u00B7 " + summary},
        {"nameWithoutId", std::nullopt, "Mew", std::nullopt, "Mew", summary},
    };
    for (const Case& c : cases) {
        // One alert serves all the rows, so each optional field is assigned every time, nullopt
        // included; otherwise a name from an earlier row would leak into the next.
        alert.cardId = c.cardId;
        alert.cardName = c.cardName;
        alert.setName = c.setName;
        EXPECT_EQ(alertTitle(alert), c.title) << c.name;
        EXPECT_EQ(alertDescription(alert, "en_US"), c.description) << c.name;
    }
}

TEST(AlertRules, TextsUseTheDesktopKeyForm) {
    EXPECT_EQ(noAlertsMessage(QStringLiteral("Ctrl+Shift+P")),
              QStringLiteral("Open a card and choose Price Alert (Ctrl+Shift+P): falls below a "
                             "price, rises above one, or moves by a percentage within 1, 7 or 30 "
                             "days."));
    EXPECT_TRUE(
        alertsSignedOutMessage(QStringLiteral("example.test"), QStringLiteral("Ctrl+Shift+P"))
            .startsWith(QStringLiteral("Price alerts are checked on example.test after")));
    // Only the leading word is compared, which leaves the wording of the dates open.
    EXPECT_TRUE(alertFiredText(Date{std::chrono::hours(24)}, Date{std::chrono::hours(48)}, "en_US")
                    .startsWith(QStringLiteral("fired ")));
}

// Tests register the service's answers before open(), because showing the page already starts a
// load, and then call loaded() before looking at the page.
class AlertsPageTest : public ListPagesFixture {
protected:
    // The order matters: start() sets up the signed-in or signed-out state first, the view is then
    // built on env, and host() comes last.
    AlertsView* open(bool signedIn) {
        start(signedIn);
        page = new AlertsView(env);
        host(page);
        return page;
    }
    // Waits for the load the appearance started and the redraw after it.
    void loaded() {
        // A failed ASSERT leaves only this helper, not the test that called it. The signed-out and
        // the status 500 tests pass through here too, so alertsLoaded() means that loading has
        // ended, not that a list arrived.
        ASSERT_TRUE(QTest::qWaitFor([this] { return model->alertsLoaded(); }, 10'000));
        ASSERT_TRUE(waitIdle(*model));
        settle();
    }

    // Null until open() has run; the tests never delete it themselves.
    AlertsView* page = nullptr;
};

TEST_F(AlertsPageTest, SignedOutShowsTheAccountBlockWhateverTheModelHolds) {
    open(false);
    loaded();
    EXPECT_EQ(page->content(), AlertsContent::signedOut);
    EXPECT_FALSE(page->countLabel()->isVisible());
    EXPECT_TRUE(page->rows().empty());
    EXPECT_TRUE(page->contentWidget()->findChild<EmptyState*>());
    // Signed out, the load ends without a request for the alerts having been sent.
    EXPECT_TRUE(requests("GET", "/v1/me/alerts").empty());
}

TEST_F(AlertsPageTest, LoadedAlertsShowTheirRowsInTheModelsOrder) {
    // The answer puts a2 before a1, so a page that sorted by id would fail. Only a1 gets extra
    // fields of its own, a set name without a card, which gives the second row its plain title.
    service.on("GET", "/v1/me/alerts",
               answer("{\"items\": [" + alertJSON("a2", true) + "," +
                      alertJSON("a1", false, R"(, "set_name": "Base")") + "]}"));
    open(true);
    loaded();
    EXPECT_EQ(page->content(), AlertsContent::alerts);
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("2 alerts"));
    ASSERT_EQ(page->rows().size(), 2u);
    EXPECT_EQ(page->rows()[0]->alert().id, "a2");
    EXPECT_EQ(page->rows()[0]->toggle()->accessibleName(), QStringLiteral("Alert on"));
    EXPECT_EQ(page->rows()[1]->toggle()->accessibleName(), QStringLiteral("Alert paused"));
    EXPECT_EQ(page->rows()[0]->deleteButton()->accessibleName(), QStringLiteral("Delete alert"));
    // A card id makes the title a link; without one it is plain text.
    auto* link = qobject_cast<QAbstractButton*>(page->rows()[0]->titleWidget());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), QStringLiteral("Mew"));
    link->click();
    // The click must open exactly one card, the one whose id the alert carries.
    EXPECT_EQ(pushed, std::vector<std::int64_t>{5});
    EXPECT_TRUE(qobject_cast<QLabel*>(page->rows()[1]->titleWidget()));
    EXPECT_TRUE(
        page->rows()[1]->descriptionLabel()->text().startsWith(QStringLiteral("Base \u00B7 ")));
    EXPECT_FALSE(page->rows()[1]->firedLabel());

    // The bell of an alert that is on glows (painting it makes a blur); a paused one does not.
    for (const auto& [index, glows] : {std::pair{0, true}, std::pair{1, false}}) {
        auto* icon = page->rows()[static_cast<size_t>(index)]->findChild<QWidget*>(
            QStringLiteral("statusIcon"));
        ASSERT_TRUE(icon);
        // The cache is emptied before each grab: a blur kept from an earlier painting would be a
        // hit, misses() would not move, and the glowing bell would look like a plain one.
        NeonGlow::clearCache();
        const quint64 before = NeonGlow::misses();
        (void)icon->grab();
        EXPECT_EQ(NeonGlow::misses() > before, glows) << index;
    }
}

TEST_F(AlertsPageTest, FailuresShowOnlyWhileTheListIsEmpty) {
    service.on("GET", "/v1/me/alerts", answer("down", 500));
    open(true);
    loaded();
    EXPECT_EQ(page->content(), AlertsContent::failure);
    auto* failure = page->contentWidget();
    ASSERT_TRUE(qobject_cast<EmptyState*>(failure));
    // A plain failure offers no button, so the next load is started on the model directly.
    EXPECT_TRUE(failure->findChildren<QPushButton*>().isEmpty());

    service.on("GET", "/v1/me/alerts", FakeResponse{429, {{"Retry-After", "40"}}, "{}"});
    ASSERT_TRUE(waitFor(model->loadAlerts()));
    settle();
    ASSERT_EQ(page->content(), AlertsContent::cooldown);
    auto* cooldown = qobject_cast<CooldownView*>(page->contentWidget());
    ASSERT_TRUE(cooldown);

    // The cooldown's retry loads again once the wait is over.
    service.on("GET", "/v1/me/alerts", answer("{\"items\": [" + alertJSON("a1", true) + "]}"));
    // One second past the Retry-After of 40, on the test's own clock, so nothing really waits. The
    // clock has to move before refresh(), which lets the view see that the wait is over.
    clock->advance(std::chrono::seconds(41));
    cooldown->refresh();
    // The count is taken just before the click, so the check for one more request does not depend
    // on how many loads came earlier.
    const size_t asked = requests("GET", "/v1/me/alerts").size();
    cooldown->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->content() == AlertsContent::alerts; }, 10'000));
    EXPECT_EQ(requests("GET", "/v1/me/alerts").size(), asked + 1);
    EXPECT_EQ(page->content(), AlertsContent::alerts);
    // With one alert now held, the same status 500 that filled the empty page before must leave
    // the row in place.
    service.on("GET", "/v1/me/alerts", answer("down", 500));
    ASSERT_TRUE(waitFor(model->loadAlerts()));
    settle();
    EXPECT_EQ(page->content(), AlertsContent::alerts);
    EXPECT_EQ(page->rows().size(), 1u);
}

TEST_F(AlertsPageTest, TheSwitchMovesOnlyWithTheModel) {
    service.on("GET", "/v1/me/alerts", answer("{\"items\": [" + alertJSON("a1", true) + "]}"));
    // The answer is held back for 300 ms to leave a gap between the click and the model's change,
    // in which the switch must still read as on.
    service.on("PATCH", "/v1/me/alerts/a1",
               answer(alertJSON("a1", false), 200, std::chrono::milliseconds(300)));
    open(true);
    loaded();
    AlertRow* row = page->rows().at(0);
    row->toggle()->click();
    settle();
    EXPECT_TRUE(row->toggle()->isOn());  // the answer is still on its way
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->alerts().at(0).active; }, 10'000));
    settle();
    // The row is looked up again instead of using the earlier pointer, since a redraw after the
    // model's change may replace the row widgets.
    EXPECT_FALSE(page->rows().at(0)->toggle()->isOn());
    EXPECT_EQ(page->rows().at(0)->toggle()->accessibleName(), QStringLiteral("Alert paused"));

    // A refused change leaves the row as the model holds it, with the model's warning.
    service.on("PATCH", "/v1/me/alerts/a1", answer("down", 500));
    // The warning is recognised by the number of toasts growing, so earlier toasts do not matter.
    const size_t toasts = toastTexts().size();
    std::unique_ptr<QMenu> menu(page->rows().at(0)->contextMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Turn On"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Delete"));
    menu->actions()[0]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastTexts().size() > toasts; }, 10'000));
    settle();
    EXPECT_FALSE(page->rows().at(0)->toggle()->isOn());
    // The first click sent a PATCH too, so only the last one is compared: for a paused alert it
    // asks for active true.
    EXPECT_EQ(requests("PATCH", "/v1/me/alerts/a1").back().body, R"({"active":true})");
}

TEST_F(AlertsPageTest, DeleteFromTheButtonAndTheMenu) {
    service.on(
        "GET", "/v1/me/alerts",
        answer("{\"items\": [" + alertJSON("a1", true) + "," + alertJSON("a2", true) + "]}"));
    service.on("DELETE", "/v1/me/alerts/a1", FakeResponse{204, {}, ""});
    service.on("DELETE", "/v1/me/alerts/a2", FakeResponse{204, {}, ""});
    open(true);
    loaded();
    page->row("a1")->deleteButton()->click();
    // The wait is on the model; the page follows it only after settle().
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->alerts().size() == 1; }, 10'000));
    settle();
    EXPECT_EQ(page->rows().size(), 1u);
    // The menu is the row's child and goes with it.
    QPointer<QMenu> menu = page->row("a2")->contextMenu();
    menu->actions()[1]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->alerts().empty(); }, 10'000));
    settle();
    // An emptied list still counts as loaded, so the page shows the empty state and a count of
    // zero, not loading.
    EXPECT_EQ(page->content(), AlertsContent::empty);
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("0 alerts"));
}

TEST_F(AlertsPageTest, OneHistoryOpenAtATimeAndAFailedOneIsAskedAgain) {
    service.on(
        "GET", "/v1/me/alerts",
        answer("{\"items\": [" + alertJSON("a1", true) + "," + alertJSON("a2", true) + "]}"));
    service.on("GET", "/v1/me/alerts/a1/events", answer("down", 500));
    service.on("GET", "/v1/me/alerts/a2/events",
               answer(R"({"items": [{"fired_at": "2026-12-15T10:00:00Z",
                          "value": {"minor": 999, "currency": "USD"}, "message": "Fell"}]})"));
    open(true);
    loaded();
    page->row("a1")->historyButton()->click();
    EXPECT_TRUE(page->row("a1")->historyShown());
    // The request being seen does not mean its answer has been handled, hence the wait for the
    // model to go idle before the history is read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return requests("GET", "/v1/me/alerts/a1/events").size() == 1; }, 10'000));
    ASSERT_TRUE(waitIdle(*model));
    settle();
    // Not known is not "never fired": nothing is kept, the open history reads as empty.
    EXPECT_FALSE(page->events().count("a1"));
    // Gathers the text of every label below the widget at any depth, so the checks do not depend
    // on how the history is laid out.
    auto texts = [](QWidget* w) {
        QStringList out;
        for (QLabel* label : w->findChildren<QLabel*>()) out << label->text();
        return out;
    };
    EXPECT_TRUE(
        texts(page->row("a1")->historyWidget()).contains(QStringLiteral("It hasn't fired yet.")));

    page->row("a2")->historyButton()->click();
    // Opening a2's history closes a1's without a click on a1.
    EXPECT_FALSE(page->row("a1")->historyShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->events().count("a2") > 0; }, 10'000));
    EXPECT_TRUE(texts(page->row("a2")->historyWidget()).contains(QStringLiteral("Fell")));
    // A second click on the same button closes the history, and a third opens it again from the
    // events already kept.
    page->row("a2")->historyButton()->click();
    EXPECT_FALSE(page->openHistory());
    page->row("a2")->historyButton()->click();
    EXPECT_EQ(requests("GET", "/v1/me/alerts/a2/events").size(), 1u);  // kept

    page->row("a1")->historyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return requests("GET", "/v1/me/alerts/a1/events").size() == 2; }, 10'000));
    // The three fetches are a1's failed one, a2's, and a1's second. Reopening a2 added none,
    // because its events were kept, while a1 had nothing kept and was asked again.
    EXPECT_EQ(page->fetchesStarted(), 3);
}

TEST_F(AlertsPageTest, SigningOutMovesToTheAccountBlock) {
    service.on("GET", "/v1/me/alerts", answer("{\"items\": [" + alertJSON("a1", true) + "]}"));
    open(true);
    loaded();
    // Makes sure the alerts were on show first, so that the check after signing out proves a
    // change and not just a page that never filled.
    ASSERT_EQ(page->content(), AlertsContent::alerts);
    ASSERT_TRUE(waitFor(model->signOut()));
    settle();
    EXPECT_EQ(page->content(), AlertsContent::signedOut);
    EXPECT_TRUE(page->rows().empty());
}

}  // namespace
}  // namespace marrowby::test
