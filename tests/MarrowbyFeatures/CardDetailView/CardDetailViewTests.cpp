/*
 * Drives the card page against scripted service answers and reads back its content state,
 * requests, telemetry, published window actions and widgets. Opening a page requests the card;
 * once that has come, a printing is chosen and its history is requested, so waiting for the
 * history also waits for the card. Tests about slow answers hold a handler at a Gate and open it
 * after the page has moved on. Widgets lag behind the page's state, so refreshNow() is called
 * before a test looks into body().
 */
#include "CardPageFixture.h"
#include "Gate.h"

#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Browse/Routes.h"
#include "MarrowbyFeatures/CardDetailView/CardSections.h"
#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ChromeButton.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Prices/PriceTag.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>

namespace marrowby::test {
namespace {

using CardPage = CardPageFixture;
using testsupport::Gate;

TEST_F(CardPage, ShowsProgressThenTheCardAndLoadsTheDefaultPrintingsHistory) {
    const CardDetail card = sampleCard(7);
    serve(card);
    CardDetailView& page = open(7);
    // Holds because the event loop has not run yet, so no answer can have been taken in.
    EXPECT_EQ(page.content(), CardDetailView::Content::progress);
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page.content(), CardDetailView::Content::card);
    EXPECT_EQ(page.printingId(), 71);
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Emberwing"));
    // The history is a request of its own, sent after the card, so it needs a separate wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history().has_value(); }, 10'000));
    const auto history = requests("GET", "/v1/printings/71/history");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(query(history[0], "range"), "3m");
    EXPECT_EQ(query(history[0], "condition"), "NM");
    EXPECT_EQ(query(history[0], "market"), "US");
    // Only the chosen printing's history may be asked for, not that of its neighbour.
    EXPECT_EQ(count("/v1/printings/70/history"), 0u);
    EXPECT_EQ(events("card_view").size(), 1u);
}

TEST_F(CardPage, FailedLoadsShowTheirOwnState) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        CardDetailView::Content content;
        std::size_t cooldowns;
    };
    const std::vector<Case> cases{
        {"a login wall", 403, R"({"error": "login_required", "reason": "account"})",
         CardDetailView::Content::signIn, 0},
        {"a server failure", 500, R"({"error": "boom"})", CardDetailView::Content::message, 0},
        // Last: the refusal closes the service's bucket for the cards that follow.
        {"too many requests", 429, R"({"error": "rate_limited", "retry_after": 120})",
         CardDetailView::Content::cooldown, 1},
    };
    std::int64_t id = 100;
    for (const Case& c : cases) {
        // A new sink for each case, so the event counts below start at zero.
        sink = testsupport::RecordingTelemetrySink::install();
        // Each case gets an id of its own, from 101 on, and with it its own answer.
        service.on("GET", "/v1/cards/" + std::to_string(++id), json(c.body, c.status));
        CardDetailView& page = open(id);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page.content() != CardDetailView::Content::progress; }, 10'000))
            << c.name;
        EXPECT_EQ(page.content(), c.content) << c.name;
        // A login wall and a failure exclude each other: the 403 sets only the wall, the other
        // cases only the failure.
        EXPECT_EQ(page.wall().has_value(), c.status == 403) << c.name;
        EXPECT_EQ(page.failure().has_value(), c.status != 403) << c.name;
        EXPECT_EQ(events("cooldown_shown").size(), c.cooldowns) << c.name;
        EXPECT_TRUE(events("card_view").empty()) << c.name;
        if (c.status == 429) {
            const auto sent = sink->sent();
            // The cooldown event is the last one sent and names the screen that met it.
            EXPECT_EQ(sent.back().parameters.at("screen").text(), "card");
            // The content state changes before the widgets do, so the body is rebuilt here before
            // the search for the cooldown view.
            page.refreshNow();
            auto* cooldown = page.body()->findChild<CooldownView*>();
            ASSERT_NE(cooldown, nullptr);
            EXPECT_EQ(cooldown->noteLabel()->text(),
                      QStringLiteral("Your collection and set lists are never limited."));
        }
        if (c.status == 403) {
            page.refreshNow();
            QAbstractButton* signIn = nullptr;
            for (auto* button : page.body()->findChildren<QAbstractButton*>()) {
                if (button->text() == QStringLiteral("Sign in")) signIn = button;
            }
            ASSERT_NE(signIn, nullptr);
            signIn->click();
            ASSERT_TRUE(model->loginWall().has_value());
            // The button hands the page's own wall to the model; equal ids show that it is not a
            // new one.
            EXPECT_EQ(model->loginWall()->id, page.wall()->id);
        }
    }
}

TEST_F(CardPage, AMarketSwitchReloadsCardAndHistoryAndKeepsThePrinting) {
    serve(sampleCard(7));
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    // 72 is not the default printing. Keeping it after the reload is therefore a real result and
    // not the default chosen again.
    page.setPrintingId(72);
    // The first history for 72 has to be out before the switch, so that the second one can only
    // come from the new market.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("/v1/printings/72/history") == 1; }, 10'000));
    model->setMarket(Market::eu);
    // The card and its history are asked again side by side, in either order.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto history = requests("GET", "/v1/printings/72/history");
            // The size is tested first, since history[1] does not exist before the second request.
            return history.size() == 2 && query(history[1], "market") == "EU" &&
                   count("/v1/cards/7") == 2;
        },
        10'000));
    const auto cards = requests("GET", "/v1/cards/7");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(query(cards[1], "market"), "EU");
    EXPECT_EQ(page.printingId(), 72);
    // The reload for the new market is not counted as another view of the card.
    EXPECT_EQ(events("card_view").size(), 1u);
}

TEST_F(CardPage, SlowAnswersForAnEarlierMarketOrConditionAreNeverShown) {
    // A handler that waits at its gate keeps the answer back until the test opens it. The two
    // gates hold the US card and the NM history separately, so each can arrive late on its own.
    Gate usCard;
    Gate nmHistory;
    service.on("GET", "/v1/cards/7", [&](const testsupport::FakeRequest& request) {
        if (query(request, "market") == "US") {
            usCard.wait();
            return json(JSON::encode(sampleCard(7, "US answer")));
        }
        return json(JSON::encode(sampleCard(7, "EU answer")));
    });
    service.on("GET", "/v1/printings/71/history", [&](const testsupport::FakeRequest& request) {
        if (query(request, "condition") == "NM") {
            nmHistory.wait();
            return json(JSON::encode(sampleHistory(71, 2)));
        }
        // The number of points marks the answer: 2 for NM, 5 for any other condition.
        return json(JSON::encode(sampleHistory(71, 5)));
    });
    CardDetailView& page = open(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("/v1/cards/7") == 1; }, 10'000));
    // A retry for the US market is under way as well when the market changes.
    page.retry();
    // Two US requests now stand at the gate, one from opening and one from the retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("/v1/cards/7") == 2; }, 10'000));
    model->setMarket(Market::eu);
    // The EU card gets through while both US answers are still held.
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page.card()->name, "EU answer");
    usCard.open();
    // The NM history must be under way before the drain below, which is told to leave one request
    // outstanding.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("/v1/printings/71/history") >= 1; }, 10'000));
    // Both US answers arrive now and are dropped; the NM history stays held.
    ASSERT_TRUE(waitDrained(*model, 1));
    EXPECT_EQ(page.card()->name, "EU answer");

    // The LP history is answered at once and so overtakes the NM one, which was asked first.
    page.setCondition(Condition::lp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history().has_value(); }, 10'000));
    EXPECT_EQ(page.history()->points.size(), 5u);
    nmHistory.open();
    ASSERT_TRUE(waitDrained(*model));
    // Still the 5 points of LP; 2 would mean that the late NM answer had replaced them.
    EXPECT_EQ(page.history()->points.size(), 5u);
}

TEST_F(CardPage, RepollsAPendingHistoryOnceCardThenHistory) {
    CardDetail card = sampleCard(7);
    // The card's status alone makes the history pending. The history request itself is answered
    // normally, so history() has a value and the page still counts as pending.
    card.historyStatus = "loading";
    serve(card);
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history().has_value(); }, 10'000));
    EXPECT_TRUE(page.historyPending());
    EXPECT_EQ(count("/v1/cards/7"), 1u);
    // 7999 ms and then 1 ms pin the wait to exactly 8 s.
    delays.advance(std::chrono::milliseconds(7999));
    EXPECT_FALSE(page.polledHistory());
    delays.advance(std::chrono::milliseconds(1));
    // Set as soon as the wait runs out, before any answer to the new requests.
    EXPECT_TRUE(page.polledHistory());
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("/v1/printings/71/history") == 2; }, 10'000));
    EXPECT_EQ(count("/v1/cards/7"), 2u);
    // The card request of the re-poll came before its history request.
    std::vector<std::string> order;
    // The service's log keeps the order of arrival. Entries 0 and 1 belong to the first load, so
    // the re-poll is at 2 and 3.
    for (const auto& request : service.requests()) {
        if (request.path == "/v1/cards/7" || request.path == "/v1/printings/71/history") {
            order.push_back(request.path);
        }
    }
    EXPECT_EQ(order.at(2), "/v1/cards/7");
    EXPECT_EQ(order.at(3), "/v1/printings/71/history");
    // Still pending: never a second re-poll.
    delays.advance(std::chrono::seconds(60));
    // Without draining, a third request still on its way would be missed by the counts below.
    ASSERT_TRUE(waitDrained(*model));
    EXPECT_EQ(count("/v1/cards/7"), 2u);
    EXPECT_EQ(count("/v1/printings/71/history"), 2u);
}

TEST_F(CardPage, AHistoryThatStopsBeingPendingDuringTheWaitIsNotPolled) {
    CardDetail card = sampleCard(7);
    card.historyStatus = "loading";
    // The lambda owns a copy of the card, and mutable lets it set the status per request: pending
    // for the US, ready for any other market.
    service.on("GET", "/v1/cards/7", [card](const testsupport::FakeRequest& request) mutable {
        card.historyStatus = query(request, "market") == "US" ? "loading" : "ready";
        return json(JSON::encode(card));
    });
    // Every printing gets a history, whichever one the page picks.
    for (const Printing& printing : card.printings) {
        service.on("GET", "/v1/printings/" + std::to_string(printing.id) + "/history",
                   json(JSON::encode(sampleHistory(printing.id))));
    }
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    EXPECT_TRUE(page.historyPending());
    // Half of the 8 s wait, so the poll is still scheduled when the market changes.
    delays.advance(std::chrono::seconds(4));
    model->setMarket(Market::eu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.historyPending(); }, 10'000));
    // Together with the 4 s before, far past the 8 s at which a poll would have gone out.
    delays.advance(std::chrono::seconds(30));
    ASSERT_TRUE(waitDrained(*model));
    EXPECT_FALSE(page.polledHistory());
    // Two requests are the first load and the market switch; a poll would make it three.
    EXPECT_EQ(count("/v1/cards/7"), 2u);
}

TEST_F(CardPage, PublishesRepublishesAndWithdrawsOnlyItsOwnActions) {
    serve(sampleCard(7));
    serve(sampleCard(8, "Tidecaller"));
    CardDetailView& first = open(7);
    ASSERT_TRUE(loaded(first));
    // The actions are published a little after the load, so they need their own wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.card().has_value(); }, 10'000));
    EXPECT_EQ(window.card()->cardId, 7);
    EXPECT_FALSE(window.card()->watching);
    // The buy action is a callable that is empty when there is nothing to buy, so it must be
    // tested before the call.
    ASSERT_TRUE(window.card()->buy);
    window.card()->buy();
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], QUrl(QStringLiteral("https://tcg.example/card")));

    window.card()->toggleWatch();
    // The watch goes to the selected printing, 71, and not to the card id 7. The model has it at
    // once; the published action follows later.
    EXPECT_TRUE(model->isWatched(71));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.card() && window.card()->watching; }, 10'000));

    // B appears in the same window; A leaving afterwards leaves B's actions alone.
    CardDetailView& second = open(8);
    ASSERT_TRUE(loaded(second));
    // From here on the window's actions belong to the second page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.card()->cardId == 8; }, 10'000));
    // A page that hides may withdraw only what it published itself. Otherwise the menu would lose
    // the actions of the page still on screen.
    first.hide();
    ASSERT_TRUE(window.card().has_value());
    EXPECT_EQ(window.card()->cardId, 8);
    second.hide();
    EXPECT_FALSE(window.card().has_value());
    // Coming back publishes again.
    first.show();
    // No wait is needed this time: the card is already loaded, so showing the page publishes
    // during the call.
    ASSERT_TRUE(window.card().has_value());
    EXPECT_EQ(window.card()->cardId, 7);
}

TEST_F(CardPage, ACardWithoutPrintingsRequestsNoHistoryAndPublishesNothing) {
    CardDetail card = sampleCard(7);
    // With no printing there is nothing to choose, so the printing id stays empty and there is no
    // history to ask for.
    card.printings.clear();
    serve(card);
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    // Lets outstanding requests finish first, so that a late history request would be in the log
    // searched below.
    ASSERT_TRUE(waitDrained(*model));
    EXPECT_EQ(page.printingId(), std::nullopt);
    EXPECT_FALSE(window.card().has_value());
    for (const auto& request : service.requests()) {
        EXPECT_EQ(request.path.find("/history"), std::string::npos) << request.path;
    }
}

TEST_F(CardPage, AScriptBuyLinkGivesNoBuyButtonNorAction) {
    CardDetail card = sampleCard(7);
    // The first link has no web address but a script. The second is an ordinary one, yet it does
    // not take the first one's place.
    card.buyLinks = {{"tcgplayer", "javascript:alert(1)"}, {"ebay", "https://eb.example/a"}};
    serve(card);
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.card().has_value(); }, 10'000));
    // The rest of the actions are still published; only the buy callable is empty.
    EXPECT_FALSE(window.card()->buy);
    page.refreshNow();
    for (auto* button : page.body()->findChildren<ChromeButton*>()) {
        EXPECT_NE(button->text(), QStringLiteral("Buy"));
    }
    // Calling the method directly, past the missing button and menu action, opens nothing either.
    page.buy();
    EXPECT_TRUE(urls.opened.empty());
}

TEST_F(CardPage, LayoutIsWideFrom900) {
    serve(sampleCard(7));
    struct Case {
        int width;
        bool wide;
    };
    // 900 and 899 pin the limit, with 900 itself counting as wide.
    for (const Case c : {Case{900, true}, Case{899, false}, Case{1400, true}, Case{600, false}}) {
        CardDetailView& page = open(7, c.width);
        ASSERT_TRUE(loaded(page));
        page.refreshNow();
        EXPECT_EQ(page.isWide(), c.wide) << c.width;
        EXPECT_EQ(page.detailWidth(), c.width);
    }
}

TEST_F(CardPage, ARangeChangeReloadsWhileTheOldHistoryStays) {
    // Holds the answer for one year, so the time between the click and the new history can be
    // looked at.
    Gate year;
    CardDetail card = sampleCard(7);
    service.on("GET", "/v1/cards/7", json(JSON::encode(card)));
    service.on("GET", "/v1/printings/71/history", [&](const testsupport::FakeRequest& request) {
        if (query(request, "range") == "1y") {
            year.wait();
            return json(JSON::encode(sampleHistory(71, 30)));
        }
        return json(JSON::encode(sampleHistory(71, 12)));
    });
    CardDetailView& page = open(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history().has_value(); }, 10'000));
    page.refreshNow();
    CardHistoryPanel* panel = page.historyPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->chartShown());
    ASSERT_EQ(panel->rangeChips().size(), 5u);
    // The fourth of the five chips is the one for a year. The range changes with the click, before
    // any answer.
    panel->rangeChips()[3]->click();
    EXPECT_EQ(page.range(), ChartRange::y1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("/v1/printings/71/history") == 2; }, 10'000));
    // The new request is out but held, and the old 12 points must still be there; an emptied
    // history would make the chart vanish during the load.
    EXPECT_EQ(page.history()->points.size(), 12u);
    year.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history()->points.size() == 30u; }, 10'000));
}

// Scrolled down to the chart, a range change redraws the history panel alone: the page keeps
// its offset and its other sections, while the old history stays until the new one arrives.
TEST_F(CardPage, ARangeChangeKeepsTheScrollOffsetAndTheRestOfThePage) {
    // Holds the answer for one month, which gives two redraws to check: one after the click and
    // one after the new history.
    Gate month;
    CardDetail card = sampleCard(7);
    card.otherPrintings = {test::card(8, "Other")};
    service.on("GET", "/v1/cards/7", json(JSON::encode(card)));
    service.on("GET", "/v1/printings/71/history", [&](const testsupport::FakeRequest& request) {
        if (query(request, "range") == "1m") {
            month.wait();
            return json(JSON::encode(sampleHistory(71, 30)));
        }
        return json(JSON::encode(sampleHistory(71, 12)));
    });
    CardDetailView& page = open(7);
    // Only 420 high, so the content has to scroll.
    page.resize(1000, 420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history().has_value(); }, 10'000));
    page.refreshNow();
    CardHistoryPanel* panel = page.historyPanel();
    ASSERT_NE(panel, nullptr);
    QScrollArea* area = nullptr;
    // Walks up from the panel to the nearest enclosing scroll area and stops at the first one
    // found.
    for (QWidget* up = panel; up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    // The scroll range is known only after the layout has run. It must exceed 100 for the offset
    // checked below to be possible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 100; }, 10'000));
    area->ensureWidgetVisible(panel, 0, 0);
    const int offset = bar->value();
    // An offset near zero would prove little, since a page rebuilt from scratch also starts at the
    // top.
    ASSERT_GT(offset, 100);
    // The card's name, in the header above the panel.
    QPointer<NeonLabel> title;
    // The first label outside the panel is kept in a QPointer, which turns null when its widget is
    // deleted. That it still holds later shows that the section was not rebuilt.
    for (NeonLabel* label : page.findChildren<NeonLabel*>())
        if (!panel->isAncestorOf(label) && !title) title = label;
    ASSERT_TRUE(title);

    // Set up before the click, so that no redraw goes unrecorded.
    QSignalSpy refreshed(&page, &CardDetailView::refreshed);
    panel->rangeChips()[0]->click();
    ASSERT_TRUE(refreshed.wait(10'000));
    EXPECT_EQ(page.range(), ChartRange::m1);
    EXPECT_TRUE(panel->rangeChips()[0]->isSelected());
    // The chip already shows the new range while the 12 points of the old one remain.
    EXPECT_EQ(page.history()->points.size(), 12u);
    EXPECT_EQ(bar->value(), offset);
    EXPECT_TRUE(title);

    month.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history()->points.size() == 30u; }, 10'000));
    // At least one redraw from the click and one from the new history must have happened before
    // the offset is compared again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.size() >= 2; }, 10'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), offset);
    EXPECT_TRUE(title);
    // The same panel object lives through both redraws, so pointers to it stay valid.
    EXPECT_EQ(page.historyPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(CardPage, OpensOneSheetAtATimeAndForgetsItWhenItCloses) {
    serve(sampleCard(7));
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    page.openAdd();
    EXPECT_TRUE(page.showAdd());
    QPointer<QDialog> sheet = page.sheet();
    ASSERT_TRUE(sheet);
    // Ignored while a sheet is open: the alert flag stays down and the first sheet stays in place,
    // with no queue for later.
    page.openAlert();
    EXPECT_FALSE(page.showAlert());
    EXPECT_EQ(page.sheet(), sheet.data());
    // Closing from the sheet's side must clear both the flag and the page's pointer, or no further
    // sheet could open.
    sheet->reject();
    EXPECT_FALSE(page.showAdd());
    EXPECT_EQ(page.sheet(), nullptr);
    // The action published for the window's menu takes the same way as the page's own method.
    window.card()->alert();
    EXPECT_TRUE(page.showAlert());
    ASSERT_NE(page.sheet(), nullptr);
    page.sheet()->reject();
    EXPECT_FALSE(page.showAlert());
}

TEST_F(CardPage, ButtonsFollowTheWatchListTheAlertsAndTheHoldings) {
    serve(sampleCard(7));
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    // Redraws first and then lists only what is visible, so each call shows the state of that
    // moment.
    const auto texts = [&] {
        page.refreshNow();
        QStringList found;
        for (auto* button : page.body()->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(&page)) found << button->text();
        }
        return found;
    };
    // Does not redraw itself: a call must follow texts() or refreshNow() to see the latest
    // holdings. An empty string means that there is no such line.
    const auto ownedLine = [&] {
        for (auto* label : page.body()->findChildren<NeonLabel*>()) {
            if (label->text().startsWith(QStringLiteral("You own"))) return label->text();
        }
        return QString();
    };
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Watch")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Price alert")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Buy")));
    // Editing is offered only once something is held.
    EXPECT_FALSE(shown.contains(QStringLiteral("Edit")));
    EXPECT_EQ(ownedLine(), QString());

    page.toggleWatch();
    EXPECT_TRUE(texts().contains(QStringLiteral("Watching")));

    // Three copies of card 7; the quantity is the number in "You own 3".
    CollectionItem item = holding("h-1", 7, 3);
    // Ties the holding to the printing the page has selected.
    item.printingId = 71;
    model->add(item, page.cardSummary(), nullptr, false);
    page.refreshNow();
    EXPECT_EQ(ownedLine(), QStringLiteral("You own 3"));
    QAbstractButton* edit = nullptr;
    for (auto* button : page.body()->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Edit")) edit = button;
    }
    ASSERT_NE(edit, nullptr);
    edit->click();
    ASSERT_TRUE(page.editing().has_value());
    // The page keeps the item being edited for as long as the sheet is open, and closing the sheet
    // clears it.
    EXPECT_EQ(page.editing()->id, "h-1");
    ASSERT_NE(page.sheet(), nullptr);
    page.sheet()->reject();
    EXPECT_FALSE(page.editing().has_value());
}

TEST_F(CardPage, TheHeadlineStacksWhenItsRowDoesNotFit) {
    CardDetail card = sampleCard(7);
    card.attribution = {"Line one.", "Line two."};
    serve(card);
    for (const int width : {1400, 420}) {
        CardDetailView& page = open(7, width);
        ASSERT_TRUE(loaded(page));
        page.refreshNow();
        // Runs the layout, as the positions read below are not final before that.
        QApplication::processEvents();
        auto* tag = page.body()->findChild<PriceTag*>();
        QLabel* days = nullptr;
        QStringList texts;
        for (auto* label : page.body()->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("7 days")) days = label;
            texts << label->text();
        }
        ASSERT_NE(tag, nullptr);
        ASSERT_NE(days, nullptr);
        // The tag's content and the label sit in different parents, so both are mapped to the page
        // before they are compared. The content rectangle is used and not the whole widget.
        const QRect tagRect(tag->mapTo(&page, tag->contentRect().topLeft()),
                            tag->contentRect().size());
        const int daysY = days->mapTo(&page, QPoint(0, 0)).y();
        // Side by side, the "7 days" label starts above the bottom of the price; stacked, it
        // starts below it.
        if (width == 1400) {
            EXPECT_LT(daysY, tagRect.bottom()) << width;
        } else {
            EXPECT_GT(daysY, tagRect.bottom()) << width;
        }
        // The attribution lines, then the disclaimer.
        const auto one = texts.indexOf(QStringLiteral("Line one."));
        const auto two = texts.indexOf(QStringLiteral("Line two."));
        ASSERT_GE(one, 0);
        // Neighbouring places in the list show that nothing comes between the two lines.
        EXPECT_EQ(two, one + 1);
        EXPECT_TRUE(texts.at(two + 1).startsWith(QStringLiteral("Tesmira is not affiliated")));
        // No other printings: no group for them.
        EXPECT_EQ(page.body()->findChildren<CardTile*>().size(), 0);
    }
}

TEST_F(CardPage, TooltipsNameTheCardsMenuKeys) {
    serve(sampleCard(7));
    CardDetailView& page = open(7);
    ASSERT_TRUE(loaded(page));
    page.refreshNow();
    std::map<QString, QString> tips;
    for (auto* button : page.body()->findChildren<ChromeButton*>()) {
        // A button that is missing leaves no entry, and looking it up below then gives an empty
        // tooltip, which fails the comparison.
        tips[button->text()] = button->toolTip();
    }
    EXPECT_EQ(tips[QStringLiteral("Add to collection")],
              QStringLiteral("Add to Collection (Ctrl+Shift+A)"));
    EXPECT_EQ(tips[QStringLiteral("Watch")], QStringLiteral("Watch Price (Ctrl+Shift+L)"));
    EXPECT_EQ(tips[QStringLiteral("Price alert")], QStringLiteral("Price Alert… (Ctrl+Shift+P)"));
    EXPECT_EQ(tips[QStringLiteral("Buy")], QStringLiteral("Buy… (Ctrl+Shift+B)"));
}

TEST_F(CardPage, ASignedInLoadAlsoLoadsTheAlertsAndTheGamesOnce) {
    serve(sampleCard(7));
    service.on("GET", "/v1/me/alerts", json(R"({"items": []})"));
    service.on("GET", "/v1/games", json("[]"));
    CardDetailView& page = open(7, 1000, true);
    ASSERT_TRUE(loaded(page));
    // Waits until the model is idle, not just for the card, because the alerts and the games load
    // beside it.
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(count("/v1/me/alerts"), 1u);
    // The alerts must be asked for exactly once; for the games only a lower limit is checked.
    EXPECT_GE(count("/v1/games"), 1u);
}

TEST_F(CardPage, TheReadoutFollowsTheSelection) {
    serve(sampleCard(7));
    CardDetailView& page = open(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.history().has_value(); }, 10'000));
    page.refreshNow();
    CardHistoryPanel* panel = page.historyPanel();
    ASSERT_NE(panel, nullptr);
    // Without a selected day there is no readout.
    EXPECT_EQ(panel->readout(), QString());
    const Date day = *dateFromDay("2026-11-03");
    page.setSelection(day);
    EXPECT_EQ(panel->readout(), QStringLiteral("Nov 3, 2026  $10.02"));
    EXPECT_EQ(panel->chart()->selection(), day);
    // The chart reports the pointer's day; the page keeps it.
    const Date later = *dateFromDay("2026-11-05");
    // Emitting the chart's own signal takes the place of moving a pointer over it.
    emit panel->chart()->selectionChanged(later);
    EXPECT_EQ(page.selection(), later);
    EXPECT_EQ(panel->readout(), QStringLiteral("Nov 5, 2026  $10.04"));
    // Low and high cover the whole three-month range and do not follow the selected day.
    EXPECT_EQ(panel->lowHigh(), QStringLiteral("3M low $10.00 · high $10.12"));
}

TEST_F(CardPage, AnotherPrintingOpensInTheStackOrInACardWindow) {
    CardDetail card = sampleCard(7);
    card.otherPrintings = {test::card(31, "Emberwing", "Full Art")};
    serve(card);
    serve(sampleCard(31));
    AppContext& context = shell();
    auto* root = new CardDetailView(PageEnv{&context, &window, &undo}, 7);
    NavStack stack(root);
    // Must come before the click: the stack needs the registration to turn a card route into a
    // page.
    registerRouteDestinations(stack, PageEnv{&context, &window, &undo});
    stack.resize(1000, 900);
    stack.show();
    ASSERT_TRUE(loaded(*root));
    root->refreshNow();
    auto tiles = root->body()->findChildren<CardTile*>();
    // One other printing, one tile; the card on show has no tile of its own.
    ASSERT_EQ(tiles.size(), 1);
    QTest::mouseClick(tiles[0], Qt::LeftButton, {}, tiles[0]->rect().center());
    // The path leaves out the root page, so one entry is the printing just opened.
    ASSERT_EQ(stack.path().size(), 1u);
    EXPECT_EQ(std::get<CardRoute>(stack.path()[0]).id, 31);

    // A card window's page opens the other printing in a window of its own.
    CardWindow* own = context.windows()->openCard(7);
    auto* page = qobject_cast<CardDetailView*>(own->stack()->topPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(loaded(*page));
    page->refreshNow();
    tiles = page->body()->findChildren<CardTile*>();
    ASSERT_EQ(tiles.size(), 1);
    QTest::mouseClick(tiles[0], Qt::LeftButton, {}, tiles[0]->rect().center());
    EXPECT_NE(context.windows()->cardWindow(31), nullptr);
    // The new window takes the printing, and the stack of the first window is left as it was.
    EXPECT_TRUE(own->stack()->path().empty());
    // The test deletes both card windows itself, while the context that opened them still exists.
    delete context.windows()->cardWindow(31);
    delete own;
}

// The page's states as PNGs, for looking at.
TEST_F(CardPage, Screenshots) {
    // The pictures go into the build folder, so a run leaves the sources alone.
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/card-shots");
    ASSERT_TRUE(QDir().mkpath(folder));
    CardDetail pending = sampleCard(7);
    pending.historyStatus = "loading";
    pending.otherPrintings = {card(31, "Emberwing", "Full Art"), card(32, "Emberwing")};
    pending.illustrator = "Demo Studio";
    serve(pending);
    // Keeps card 8 loading until its picture is taken.
    Gate never;
    service.on("GET", "/v1/cards/8", [&](const testsupport::FakeRequest&) {
        never.wait();
        return json("{}", 500);
    });
    service.on("GET", "/v1/cards/9", json(R"({"error": "boom"})", 500));
    service.on("GET", "/v1/cards/10",
               json(R"({"error": "login_required", "reason": "account"})", 403));
    service.on("GET", "/v1/cards/11", json(R"({"error": "rate_limited", "retry_after": 90})", 429));
    struct Shot {
        const char* name;
        std::int64_t id;
        int width;
        CardDetailView::Content content;
    };
    const Shot shots[] = {
        {"card-wide", 7, 1200, CardDetailView::Content::card},
        {"card-narrow", 7, 760, CardDetailView::Content::card},
        {"card-loading", 8, 1000, CardDetailView::Content::progress},
        {"card-failure", 9, 1000, CardDetailView::Content::message},
        {"card-sign-in", 10, 1000, CardDetailView::Content::signIn},
        {"card-cooldown", 11, 1000, CardDetailView::Content::cooldown},
    };
    for (const Shot& shot : shots) {
        CardDetailView& page = open(shot.id, shot.width);
        page.resize(shot.width, 1100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.content() == shot.content; }, 10'000))
            << shot.name;
        // The card shots also wait for the history, or the chart would be missing from the
        // picture.
        if (shot.content == CardDetailView::Content::card) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.history().has_value(); }, 10'000));
        }
        page.refreshNow();
        QApplication::processEvents();
        const QImage image = page.grab().toImage();
        QSet<QRgb> colours;
        // Looks at every seventh pixel in both directions, which is enough to tell a drawn page
        // from a blank one; more than five colours must turn up.
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 5) << shot.name;
        EXPECT_TRUE(image.save(folder + "/" + shot.name + ".png")) << shot.name;
    }
    // Lets the held handler finish before the gate, a local variable it refers to, goes out of
    // scope.
    never.open();
}

}  // namespace
}  // namespace marrowby::test
