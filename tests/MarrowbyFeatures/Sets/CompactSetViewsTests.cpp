/*
 * Checks the compact sets list, the set page and the row and tile that show one set. The pure
 * parts (headings, request keys, secret counts, texts) are called directly with small tables. The
 * pages run against a fake HTTP service whose answers can be delayed, which is how a slow answer
 * is made to arrive after the user has moved on. Those tests share one pattern: wait until the
 * slow request has been sent, change the choice, drain the model's work, then look at what the
 * page kept.
 */
#include "../Browse/ExploreFixture.h"

#include "MarrowbyFeatures/Browse/CardGrid.h"
#include "MarrowbyFeatures/Sets/SetDetailView.h"
#include "MarrowbyFeatures/Sets/SetRow.h"
#include "MarrowbyFeatures/Sets/SetTile.h"
#include "MarrowbyFeatures/Sets/SetsView.h"
#include "MarrowbyUI/Cards/CardTileModel.h"
#include "MarrowbyUI/Images/ImageLoader.h"

#include <QBuffer>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;

// Code and name are derived from the id, so id 1 gives "s1" and "Set 1"; later tests expect these
// texts. The card count and artwork stay at their defaults until a test sets them.
CardSet makeSet(std::int64_t id, std::optional<std::string> series,
                std::optional<std::string> date) {
    CardSet set;
    set.id = id;
    set.code = "s" + std::to_string(id);
    set.name = "Set " + std::to_string(id);
    set.series = std::move(series);
    set.releaseDate = std::move(date);
    return set;
}

// A set's heading is its series, else the first four characters of its release date, else "Other".
// Groups stand in the order their heading first appears, and a later set joins the group already
// there: A, B, A gives A with 1 and 3, then B with 2.
TEST(SetsViewGroups, FollowFirstAppearanceOfTheirHeading) {
    struct Case {
        const char* name;
        std::vector<CardSet> sets;
        std::vector<std::pair<std::string, std::vector<std::int64_t>>> groups;
    };
    const Case cases[] = {
        {"series, year, other",
         {makeSet(1, "Scarlet", "2023-01-01"), makeSet(2, std::nullopt, "2023-05-10"),
          makeSet(3, std::nullopt, std::nullopt)},
         {{"Scarlet", {1}}, {"2023", {2}}, {"Other", {3}}}},
        {"alternating headings join",
         {makeSet(1, "A", std::nullopt), makeSet(2, "B", std::nullopt),
          makeSet(3, "A", std::nullopt)},
         {{"A", {1, 3}}, {"B", {2}}}},
        {"an empty series is a heading; a short date is whole",
         {makeSet(1, "", "2020-01-01"), makeSet(2, std::nullopt, "99")},
         {{"", {1}}, {"99", {2}}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto groups = SetsView::groups(c.sets);
        // Must be an ASSERT: the loop below indexes both lists by the same i, and unequal lengths
        // would read past the end of one.
        ASSERT_EQ(groups.size(), c.groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].heading, c.groups[i].first);
            std::vector<std::int64_t> ids;
            for (const CardSet& set : groups[i].sets) ids.push_back(set.id);
            EXPECT_EQ(ids, c.groups[i].second);
        }
    }
}

// The key joins sort, rarities and market with bars, and no rarities leave an empty middle part.
// Rarities are sorted, so "rare" then "common" gives "common,rare" and the same selection has one
// key however it was made.
TEST(SetDetailViewValues, KeysAndSecretCounts) {
    EXPECT_EQ(SetDetailView::cardsKey("number", {}, Market::us), "number||US");
    EXPECT_EQ(SetDetailView::cardsKey("number", {"rare", "common"}, Market::us),
              "number|common,rare|US");
    EXPECT_EQ(SetDetailView::cardsKey("price", {"x"}, Market::eu), "price|x|EU");
    struct Case {
        std::optional<std::int64_t> printed;
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> secret;
    };
    // Secret cards are the total less the printed total: 207 - 165 = 42. A missing total counts as
    // none, and 100 - 165 is held at 0 instead of going negative. Without a printed total there is
    // no answer at all, which differs from 0.
    for (const Case& c : {Case{165, 207, 42}, Case{165, std::nullopt, 0}, Case{165, 100, 0},
                          Case{std::nullopt, 207, std::nullopt}}) {
        SetDetail detail;
        detail.printedTotal = c.printed;
        detail.total = c.total;
        EXPECT_EQ(SetDetailView::secretCount(detail), c.secret);
    }
}

// The badge is the abbreviation, else the code, cut to three characters and put in capitals:
// "abcd" becomes "ABC", "sv" becomes "SV". The spoken text keeps the code as written.
TEST(SetRowTexts, BadgeAndAccessibleText) {
    CardSet set = makeSet(1, std::nullopt, std::nullopt);
    set.abbreviation = "abcd";
    EXPECT_EQ(SetRow::badge(set), QStringLiteral("ABC"));
    set.abbreviation.reset();
    set.code = "sv";
    EXPECT_EQ(SetRow::badge(set), QStringLiteral("SV"));
    set.cards = 230;
    // A missing date is spoken as a dash so the parts keep their places, and a collected count of
    // 0 drops its part altogether.
    EXPECT_EQ(SetRow::accessibleText(set, 0), QStringLiteral("Set 1, sv, —, 230 cards"));
    set.releaseDate = "2023-03-31";
    EXPECT_EQ(SetRow::accessibleText(set, 12),
              QStringLiteral("Set 1, sv, 2023-03-31, 230 cards, 12 of 230 collected"));
}

class CompactSetsTest : public test::ExploreFixture {
protected:
    // Hosts the page in a navigation stack with the route destinations registered, at a fixed 1000
    // by 800. It returns the page by its own type, so a test can create and show it in one
    // expression.
    template <class Page>
    Page& show(Page* page) {
        host(page, {1000, 800}, [this](NavStack& nav) { registerRouteDestinations(nav, env); });
        return *page;
    }
};

// Counts cards, not holdings or copies. Card 5 is held twice, once with quantity 3, and card 6
// once, so set 9 has 2 collected. Membership comes from the cached summary's setId, as the holding
// itself is added without one.
TEST_F(CompactSetsTest, CollectedCountsDistinctCachedCardsOfTheSet) {
    CardSummary a = test::card(5, "A");
    a.setId = 9;
    CardSummary b = test::card(6, "B");
    b.setId = 9;
    model->add(test::holding("h1", 5), a, nullptr, false);
    model->add(test::holding("h2", 5, 3), a, nullptr, false);
    model->add(test::holding("h3", 6), b, nullptr, false);
    // A holding of card 7 without a cached summary does not count.
    EXPECT_EQ(SetRow::collectedIn(*model, 9), 2);
    EXPECT_EQ(SetRow::collectedIn(*model, 10), 0);
}

// Two rules in one run: an answer is used only if its game is still the chosen one, and the picker
// leaves out a game with no sets, here "empty". Alpha takes 600 ms and Beta comes at once, so
// Alpha lands last.
TEST_F(CompactSetsTest, ListLoadsPerGameAndDropsAnAnswerForAnotherGame) {
    service.on("GET", "/v1/games",
               FakeResponse{200, json(),
                            R"([{"slug": "pokemon", "name": "Pokémon", "short_name": "PKM",
                                 "sets": 2, "cards": 10, "images_enabled": false},
                                {"slug": "empty", "name": "Empty", "short_name": "EMP",
                                 "sets": 0, "cards": 0, "images_enabled": false},
                                {"slug": "lorcana", "name": "Lorcana", "short_name": "LOR",
                                 "sets": 1, "cards": 5, "images_enabled": false}])"});
    service.on("GET", "/v1/games/pokemon/sets",
               FakeResponse{200, json(),
                            R"([{"id": 1, "game": "pokemon", "code": "a", "name": "Alpha",
                                 "series": "S", "cards": 3}])",
                            600ms});
    service.on("GET", "/v1/games/lorcana/sets",
               FakeResponse{200, json(),
                            R"([{"id": 2, "game": "lorcana", "code": "b", "name": "Beta",
                                 "cards": 4}])"});
    SetsView& page = show(new SetsView(env, "pokemon"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->games().size() == 3; }, 10'000));
    // The slow pokémon list is asked; lorcana is chosen before it lands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("GET", "/v1/games/pokemon/sets").empty(); },
                                10'000));
    // Changing the game before the wait above would risk that the pokémon request was never sent,
    // and the test would pass without a stale answer to drop.
    page.setGame("lorcana");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.sets().empty(); }, 10'000));
    ASSERT_TRUE(test::waitDrained(*model));  // the pokémon answer is in and dropped
    ASSERT_EQ(page.sets().size(), 1u);
    EXPECT_EQ(page.sets()[0].name, "Beta");
    EXPECT_EQ(page.pickerSlugs(), (std::vector<std::string>{"pokemon", "lorcana"}));
    ASSERT_NE(page.picker(), nullptr);
    EXPECT_EQ(page.picker()->count(), 2);
    // The picker shows the game's short name, while pickerSlugs holds the slugs in the service's
    // order.
    EXPECT_EQ(page.picker()->currentText(), QStringLiteral("LOR"));
}

// A 429 with Retry-After becomes a cooldown, not a general failure. The page must also report it
// once shown, under the screen name "sets".
TEST_F(CompactSetsTest, ARateLimitedListShowsTheCooldownAndIsLogged) {
    service.on("GET", "/v1/games/pokemon/sets",
               FakeResponse{429, {{"Retry-After", "700"}}, R"({"error": "rate_limited"})"});
    SetsView& page = show(new SetsView(env, "pokemon"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.failure().has_value(); }, 10'000));
    EXPECT_TRUE(page.failure()->isCooldown());
    EXPECT_EQ(page.picker(), nullptr);  // the failure view replaces the list, picker and all
    bool logged = false;
    for (const auto& event : sink->sent()) {
        // The name is tested first on purpose: at() throws when a parameter is absent, and other
        // events need not carry "screen".
        logged = logged || (event.name == "cooldown_shown" &&
                            event.parameters.at("screen") == TelemetryValue::string("sets"));
    }
    EXPECT_TRUE(logged);
}

// Follows one page through a sort change, two rarity toggles and the owned filter, each building
// on the state the last one left. The order of the steps matters, because the later request counts
// include the earlier requests.
TEST_F(CompactSetsTest, SetPageAsksPageOneByKeyAndDropsStaleAnswers) {
    service.on("GET", "/v1/sets/7",
               FakeResponse{200, json(),
                            R"({"id": 7, "game": "pokemon", "code": "emt", "name": "Ember Tide",
                                "printed_total": 165, "total": 207, "cards": 207,
                                "rarities": [{"code": "rare", "name": "Rare", "rank": 1,
                                              "tier": "mid", "cards": 10},
                                             {"code": "common", "name": "Common", "rank": 2,
                                              "tier": "base", "cards": 100}]})"});
    // The two sorts answer with different numbers of cards, 3 and 2, so the row count alone shows
    // whose answer the page kept.
    service.on("GET", "/v1/sets/7/cards", [](const testsupport::FakeRequest& request) {
        std::string sort;
        for (const auto& [k, v] : request.query) {
            if (k == "sort") sort = v;
        }
        // The "number" answer is slow: a sort chosen meanwhile must win.
        if (sort == "number") {
            return FakeResponse{200, json(), test::cardListJSON({1, 2, 3}, 3), 600ms};
        }
        return FakeResponse{200, json(), test::cardListJSON({4, 5}, 2)};
    });
    SetDetailView& page = show(new SetDetailView(env, 7, QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.detail().has_value(); }, 10'000));
    EXPECT_EQ(page.title(), QStringLiteral("Ember Tide"));
    EXPECT_EQ(page.cardsKey(), "number||US");
    // The slow request must be under way before the sort changes; otherwise nothing stale would
    // ever arrive.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requests("GET", "/v1/sets/7/cards").size() == 1; }, 10'000));
    page.setSort("price");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.cards().size() == 2; }, 10'000));
    ASSERT_TRUE(test::waitDrained(*model));  // the "number" answer is in and dropped
    EXPECT_EQ(page.cards().size(), 2u);
    EXPECT_EQ(page.grid()->tileModel()->rowCount(), 2);

    const auto asked = requests("GET", "/v1/sets/7/cards");
    ASSERT_GE(asked.size(), 2u);
    // The last request is the one for the new sort. It starts again at page 1 and carries the
    // market that is also part of the key.
    EXPECT_EQ(param(asked.back(), "page"), "1");
    EXPECT_EQ(param(asked.back(), "per_page"), "120");
    EXPECT_EQ(param(asked.back(), "market"), "US");

    // Rarities go in the set's own order; the key sorts them.
    page.toggleRarity("common");
    // Chosen in the order common, rare. The service lists rare before common, so the request is
    // expected as rare, common, while the key has them alphabetically.
    page.toggleRarity("rare");
    EXPECT_EQ(page.cardsKey(), "price|common,rare|US");
    std::vector<std::string> rarities;
    // Two requests leave almost together on the runner's threads and may reach the service in
    // either order: look for the one that names both.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& request : requests("GET", "/v1/sets/7/cards")) {
                // Cleared for each request, so values from two requests never add up to a false
                // pair. The list is captured by reference and keeps the matching request's values
                // for the check after the wait.
                rarities.clear();
                for (const auto& [k, v] : request.query) {
                    // A rarity is sent as a repeated query item, not as one joined value, so each
                    // occurrence is collected.
                    if (k == "rarity") rarities.push_back(v);
                }
                if (rarities.size() == 2) return true;
            }
            return false;
        },
        10'000));
    EXPECT_EQ(rarities, (std::vector<std::string>{"rare", "common"}));
    EXPECT_EQ(requests("GET", "/v1/sets/7").size(), 1u);  // the detail loads once

    // "Owned only" filters locally and asks nothing.
    ASSERT_TRUE(test::waitDrained(*model));
    // Taken after the drain, so that a request still on its way from the toggles isn't blamed on
    // the filter.
    const size_t before = requests("GET", "/v1/sets/7/cards").size();
    page.setOwnedOnly(true);
    // No holdings were added, so the owned filter leaves nothing. The page applies it at once,
    // without waiting for the event loop.
    EXPECT_TRUE(page.visibleCards().empty());
    EXPECT_EQ(page.grid()->tileModel()->rowCount(), 0);
    ASSERT_TRUE(test::waitDrained(*model));
    EXPECT_EQ(requests("GET", "/v1/sets/7/cards").size(), before);
}

}  // namespace
}  // namespace marrowby

namespace marrowby {
namespace {

// The code box stands in for a missing logo: it shows without one and hides when the set names
// one. Its text is the abbreviation, else the code, which is how the second row comes to "s1". The
// details line gives the year before the card count and leaves it out when there is no date.
TEST_F(CompactSetsTest, SetTileDetailsAndCodeBox) {
    struct Case {
        std::optional<std::string> logo;
        std::optional<std::string> abbreviation;
        std::optional<std::string> date;
        QString code;
        bool showsCode;
        QString details;
    };
    const Case cases[] = {
        {std::nullopt, "sv4", "2023-03-31", "sv4", true, "2023 · 230 cards"},
        {std::nullopt, std::nullopt, std::nullopt, "s1", true, "230 cards"},
        {"/logos/1.png", "obf", "2023-08-11", "obf", false, "2023 · 230 cards"},
    };
    for (const Case& c : cases) {
        CardSet set = makeSet(1, std::nullopt, c.date);
        set.cards = 230;
        set.logo = c.logo;
        set.abbreviation = c.abbreviation;
        // Built without an image loader, so the tile's decisions are tested from the set's fields
        // alone and no picture is fetched.
        SetTile tile(*model, nullptr, set);
        EXPECT_EQ(tile.codeText(), c.code);
        EXPECT_EQ(tile.showsCode(), c.showsCode);
        EXPECT_EQ(SetTile::details(set), c.details);
        // Only service addresses, resolved by the client, are ever loaded.
        if (c.logo) {
            ASSERT_TRUE(tile.logoURL().has_value());
            EXPECT_TRUE(
                tile.logoURL()->toString().startsWith(QString::fromStdString(service.baseURL())));
        }
    }
}

}  // namespace
}  // namespace marrowby

namespace marrowby {
namespace {

// Encodes a small red square in memory, so the test needs no image file. The format is named
// because a buffer has no file suffix to take it from.
QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The badge is the fallback for each way a symbol can be unavailable: none given, a failed
// download, or an address that is not a web one. Both the row's own answer and the painted pixels
// are checked, since either could be wrong alone.
TEST_F(CompactSetsTest, SetRowShowsItsSymbolElseTheBadge) {
    service.on("GET", "/symbols/ok.png", [](const testsupport::FakeRequest&) {
        const QByteArray png = pngBytes();
        return FakeResponse{200, {{"Content-Type", "image/png"}}, png.toStdString()};
    });
    service.on("GET", "/symbols/gone.png", [](const testsupport::FakeRequest&) {
        return FakeResponse{404, {}, ""};
    });
    ImageLoader images(ImageLoader::Options{});
    struct Case {
        const char* name;
        std::optional<std::string> symbol;
        bool badge;
    };
    const Case cases[] = {
        {"a symbol that loads", "/symbols/ok.png", false},
        {"a symbol that fails", "/symbols/gone.png", true},
        {"no symbol", std::nullopt, true},
        {"an address that is not the web", "file:///etc/passwd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardSet set = makeSet(1, std::nullopt, std::nullopt);
        set.symbol = c.symbol;
        SetRow row(*model, &images, set);
        row.resize(640, 42);
        row.show();
        // Idle says the loader has finished, not that the row has heard of it. Processing events
        // afterwards lets queued deliveries reach the row before it is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return images.isIdle(); }, 10'000));
        QCoreApplication::processEvents();
        EXPECT_EQ(row.showsBadge(), c.badge);
        // The frame holds the symbol's red, never while the badge shows (its magenta is red
        // too, but not without blue).
        const QColor centre = row.grab().toImage().pixelColor(25, 21);
        // Compares two truths, so it fails both when the symbol is missing and when red shows
        // through beside the badge. The sampled point is halfway down the 42-pixel row.
        EXPECT_EQ(centre.red() > 200 && centre.blue() < 60, !c.badge);
    }
}

}  // namespace
}  // namespace marrowby
