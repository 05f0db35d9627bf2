// The station panel: shelf cards at once, other stations through the cache, its texts and the
// keys that keep one station's cards off another.
#include "HomeViewFixture.h"

#include "MarrowbyFeatures/Home/StationPanel.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby::test {
namespace {

using testsupport::FakeResponse;
using testsupport::HomeCatalogue;

// Exercises StationPanel by itself: a station that comes with a shelf shows the shelf's cards at
// once, any other goes through the cache to the fake service. The helper show turns a set id from
// the catalogue into the station, set and optional shelf that setStation takes, and settled waits
// until the panel leaves its waiting state. The market belongs to the station key, so cards are
// shown only for the market and set they were loaded for. Request counts prove where the cards
// came from.
class StationPanelTest : public HomeViewFixture {
protected:
    StationPanel* makePanel() {
        auto* panel = keep(new StationPanel(model.get(), nullptr, &cache));
        panel->resize(900, 700);
        panel->show();
        return panel;
    }
    // Searches every game's plans for the id. An unknown id gives an empty slug and a default
    // plan, not an error, so tests must use ids from the catalogue.
    std::pair<std::string, HomeCatalogue::SetPlan> plan(std::int64_t id) const {
        for (const auto& [slug, plans] : catalogue.games)
            for (const auto& p : plans)
                if (p.id == id) return {slug, p};
        return {};
    }
    void show(StationPanel* panel, std::int64_t id, bool asShelf = false) {
        const auto [slug, p] = plan(id);
        const CardSet s = HomeCatalogue::makeSet(slug, p);
        std::optional<Home::Shelf> shelf;
        if (asShelf) {
            // One threshold drives both the shelf's priced flag and the kind of cards it holds, so
            // the two cannot disagree. Twelve cards are handed over although the panel shows
            // eight, which lets a test see the cut.
            shelf = Home::Shelf{
                slug, s, p.priced >= 8, HomeCatalogue::cards(p, p.priced >= 8, 12).items, {}};
        }
        panel->setStation({slug, id}, s, shelf);
    }
    // A problem ends the wait just as cards do, so a test must still check content() afterwards.
    static bool settled(StationPanel* panel) {
        return QTest::qWaitFor([&] { return panel->content() != StationPanel::Content::waiting; },
                               10'000);
    }
};

TEST_F(StationPanelTest, AShelfStationShowsItsFirstEightCardsWithoutARequest) {
    StationPanel* panel = makePanel();
    show(panel, 101, true);
    EXPECT_EQ(panel->content(), StationPanel::Content::cards);
    EXPECT_EQ(panel->shownCards().size(), 8u);
    EXPECT_EQ(panel->shownCards().front().id, 10101);
    EXPECT_EQ(panel->kanaText(), QStringLiteral("高額"));
    EXPECT_EQ(panel->subtitleText(), QStringLiteral("Most valuable · US market · 7-day change"));
    EXPECT_EQ(panel->titleText(), QStringLiteral("Édition Spéciale"));
    // Draining first gives a wrongly started request time to arrive; only then does a count of
    // zero prove anything.
    ASSERT_TRUE(waitDrained(*model));
    EXPECT_EQ(cardRequests(), 0u);
}

TEST_F(StationPanelTest, AnotherStationWaitsThenShowsItsCardsUnpricedWording) {
    StationPanel* panel = makePanel();
    show(panel, 401);  // no prices: the second, numbered page
    // No event loop has run since the call to show, so the answer cannot be in yet and the waiting
    // state is certain to be seen.
    EXPECT_EQ(panel->content(), StationPanel::Content::waiting);
    EXPECT_TRUE(panel->isPriced());  // while waiting
    EXPECT_EQ(panel->kanaText(), QStringLiteral("高額"));
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->content(), StationPanel::Content::cards);
    EXPECT_FALSE(panel->isPriced());
    EXPECT_EQ(panel->kanaText(), QStringLiteral("新着"));
    EXPECT_EQ(panel->subtitleText(), QStringLiteral("No US prices yet · newest cards"));
    EXPECT_EQ(cardRequests(), 2u);
}

TEST_F(StationPanelTest, FailuresShowTheirText) {
    struct Case {
        FakeResponse response;
        const char* text;
    };
    // Both cases ask for set 203 through the same cache. The second text can appear only if the
    // first failure was not kept as that set's answer.
    const std::vector<Case> cases{
        {{429, {{"Retry-After", "30"}}, R"({"error": "rate_limited"})"},
         "Too many requests just now. Pick the station again in a moment."},
        {{400, {}, R"({"error": "bad"})"}, "This set didn't load. Open the set to see its cards."},
    };
    for (const auto& c : cases) {
        service.on("GET", "/v1/sets/203/cards", c.response);
        StationPanel* panel = makePanel();
        show(panel, 203);
        ASSERT_TRUE(settled(panel));
        EXPECT_EQ(panel->content(), StationPanel::Content::problem);
        EXPECT_EQ(panel->problem(), c.text);
        // Even the 429 logs nothing here, unlike on the page, where a cooldown sends an event.
        EXPECT_TRUE(sink->sent().empty());
        clock->advance(std::chrono::seconds(31));  // past the service's wait
    }
}

TEST_F(StationPanelTest, AnotherMarketAndBackShowsTheFirstCardsWithoutARequest) {
    StationPanel* panel = makePanel();
    show(panel, 203);
    ASSERT_TRUE(settled(panel));
    const auto us = panel->shownCards();
    // The count is taken after the US cards have settled, so it covers every request they needed
    // and the difference at the end belongs to the later steps.
    const auto asked = cardRequests();
    model->setMarket(Market::eu);
    // The key changes within setMarket itself, before any answer arrives. That is what empties the
    // shown cards on the next line.
    EXPECT_EQ(panel->stationKey(), "EU:203");
    EXPECT_TRUE(panel->shownCards().empty());  // the US cards no longer match
    ASSERT_TRUE(settled(panel));
    model->setMarket(Market::us);
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->shownCards(), us);
    EXPECT_EQ(cardRequests(), asked + 1);  // only the EU page
}

TEST_F(StationPanelTest, AStationThatStopsBeingAShelfLoadsItsCards) {
    // New shelves of the same market no longer feature the set: its cards come from the cache.
    StationPanel* panel = makePanel();
    show(panel, 101, true);
    EXPECT_EQ(cardRequests(), 0u);
    // Same station, same set, only the shelf is gone. The panel must not treat an equal key as
    // nothing to do, or it would have no source for its cards.
    show(panel, 101, false);
    ASSERT_TRUE(settled(panel));
    EXPECT_EQ(panel->content(), StationPanel::Content::cards);
    EXPECT_EQ(cardRequests(), 1u);
}

TEST_F(StationPanelTest, PriceLabelsFollowTheCardsMarketAndNote) {
    StationPanel* panel = makePanel();
    // The other cards are copies of this one with a single field changed, so each row below shows
    // the effect of one condition.
    CardSummary eu;
    eu.marketPrice = Money{100, "EUR"};
    eu.priceMarket = Market::eu;
    eu.priceNote = "converted";
    CardSummary noNote = eu;
    noNote.priceNote.reset();
    CardSummary noPrice = eu;
    noPrice.marketPrice.reset();
    CardSummary sameMarket = eu;
    sameMarket.priceMarket = Market::us;
    struct Case {
        const char* name;
        CardSummary card;
        QString hero;
        std::optional<QString> row;
    };
    // The foreign label needs all three: a price, a market other than the panel's US, and a note.
    // If one is missing, the hero falls back to "US market" and the row gets no label.
    const std::vector<Case> cases{
        {"another market with a note", eu, "EU price", QStringLiteral("EU")},
        {"without a note", noNote, "US market", std::nullopt},
        {"without a price", noPrice, "US market", std::nullopt},
        {"the same market", sameMarket, "US market", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel->heroLabel(c.card), c.hero) << c.name;
        EXPECT_EQ(panel->rowLabel(c.card), c.row) << c.name;
    }
}

TEST_F(StationPanelTest, ASlowLoadForAnEarlierStationChangesNothing) {
    // Set 203 answers late; by then the user chose 204, whose cards are shown.
    service.on("GET", "/v1/sets/203/cards",
               FakeResponse{400, {}, R"({"error": "bad"})", std::chrono::milliseconds(600)});
    StationPanel* panel = makePanel();
    show(panel, 203);
    // The request for 203 has to be under way before the station changes. Otherwise its load might
    // never start, and there would be no late answer to ignore.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardRequests() == 1; }, 10'000));
    show(panel, 204);
    ASSERT_TRUE(settled(panel));
    const auto shown = panel->shownCards();
    ASSERT_TRUE(waitDrained(*model));  // the answer for 203 is in and dropped
    EXPECT_EQ(panel->content(), StationPanel::Content::cards);
    // The late answer is an error on purpose: if it reached the panel, it would replace the cards
    // of 204 with a problem text.
    EXPECT_FALSE(panel->problem());
    EXPECT_EQ(panel->shownCards(), shown);
    EXPECT_EQ(panel->stationKey(), "US:204");
}

TEST_F(StationPanelTest, RanksRunFromTwoToEightAndTheBlockWrapsWhenNarrow) {
    // Collects the labels whose whole text is an integer. toInt clears the flag for anything else,
    // such as a name or a price with a currency sign, so what remains are the ranks. The first
    // card is the hero and has none, so eight cards give 2 to 8.
    const auto ranks = [](StationPanel* p) {
        QStringList out;
        for (QLabel* label : p->cardBlock()->findChildren<QLabel*>()) {
            bool number = false;
            label->text().toInt(&number);
            if (number) out.append(label->text());
        }
        return out;
    };
    StationPanel* panel = makePanel();
    show(panel, 101, true);
    EXPECT_EQ(ranks(panel), (QStringList{"2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_TRUE(panel->isWide());
    panel->resize(380, 900);
    // The switch may follow the resize with a delay, so it is waited for and not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isWide(); }, 10'000));
    panel->resize(900, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isWide(); }, 10'000));

    // One card: the hero alone.
    const auto [slug, p] = plan(101);
    const CardSet s = HomeCatalogue::makeSet(slug, p);
    panel->setStation({slug, 101}, s,
                      Home::Shelf{slug, s, true, {HomeCatalogue::cards(p, true, 1).items}, {}});
    // The seven rank labels of the previous cards must no longer be found under the card block.
    EXPECT_TRUE(ranks(panel).isEmpty());
    EXPECT_EQ(panel->shownCards().size(), 1u);
}

}  // namespace
}  // namespace marrowby::test
