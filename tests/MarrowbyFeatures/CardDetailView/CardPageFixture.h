// The card page over the real model and the live client against the loopback fake of the
// service, in a window state of its own, with the manual scheduler for the re-poll's wait.
#pragma once

#include "../RootView/PageFixture.h"
#include "qt/RecordingUrlOpener.h"

#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/CardDetailView/CardDetailView.h"
#include "MarrowbyFeatures/RootView/PlaceholderPages.h"
#include "MarrowbyFeatures/RootView/WindowState.h"

#include <QUrl>

namespace marrowby::test {

// The price is given in minor units, so 1850 means 18.50, and its currency follows the market
// through defaultCurrency. The seven-day change is set to the same 40 on each quote, so a row
// built from one has a change to show.
inline PriceQuote rawQuote(std::int64_t series, std::optional<std::string> condition,
                           std::string metric, std::int64_t minor, Market market = Market::us) {
    PriceQuote q;
    q.seriesId = series;
    q.source = "justtcg";
    q.market = market;
    q.kind = "raw";
    q.condition = std::move(condition);
    q.metric = std::move(metric);
    q.price = Money{minor, std::string(defaultCurrency(market))};
    q.change7d = 40;
    return q;
}

// A card with three printings, the second the default, priced in US and EU.
inline CardDetail sampleCard(std::int64_t id, std::string name = "Emberwing") {
    CardDetail card;
    card.id = id;
    card.game = "pokemon";
    card.setId = 1;
    card.setName = "Ember Tide";
    card.number = "24";
    card.printedTotal = 30;
    card.name = std::move(name);
    card.rarity = "Rare";
    for (std::int64_t i = 0; i < 3; ++i) {
        Printing printing;
        // Printing ids derive from the card id and series ids from the printing id: card 7 gets
        // printings 70, 71 and 72, and printing 70 gets series 701 to 704. Two sample cards with
        // different ids therefore share neither.
        printing.id = id * 10 + i;
        printing.label = i == 0 ? "Normal" : i == 1 ? "Holo" : "Reverse Holo";
        printing.isDefault = i == 1;
        // US has two conditions and a low quote, EU a single NM trend, and JP nothing, so
        // switching market also reaches the state without a price.
        printing.prices = {rawQuote(printing.id * 10 + 1, "NM", "market", 1850),
                           rawQuote(printing.id * 10 + 2, "LP", "market", 1480),
                           rawQuote(printing.id * 10 + 3, "NM", "low", 1690),
                           rawQuote(printing.id * 10 + 4, "NM", "trend", 1550, Market::eu)};
        card.printings.push_back(printing);
    }
    card.buyLinks = {{"tcgplayer", "https://tcg.example/card"}};
    card.attribution = {"Prices from TCG market data."};
    return card;
}

inline PriceHistory sampleHistory(std::int64_t printingId, std::int64_t points = 12) {
    PriceHistory history;
    history.printingId = printingId;
    history.currency = "USD";
    history.market = Market::us;
    history.range = "3m";
    for (std::int64_t i = 0; i < points; ++i) {
        // The day is padded to two digits, giving 2026-11-01 up to 2026-11-12 by default. Keep
        // points at 30 or below, since November has no later day.
        history.points.push_back(
            {"2026-11-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1), 1000 + i});
    }
    history.low = 1000;
    history.high = 1000 + points;
    return history;
}

inline testsupport::FakeResponse json(const std::string& body, int status = 200) {
    return jsonResponse(body, status);
}

// Returns the first value under the name. A parameter that was not sent and one sent empty look
// the same to the caller.
inline std::string query(const testsupport::FakeRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.query) {
        if (key == name) return value;
    }
    return {};
}

class CardPageFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        installStyle();
    }

    void TearDown() override {
        // The pages hold pointers to the context, the window state and the undo manager, so they
        // go before the base class takes its own state down.
        pages.clear();
        PageFixture::TearDown();
    }

    // Serves `card` (and its printings' histories) unless a test routes them itself.
    void serve(const CardDetail& card) {
        service.on("GET", "/v1/cards/" + std::to_string(card.id), json(JSON::encode(card)));
        for (const Printing& printing : card.printings) {
            service.on("GET", "/v1/printings/" + std::to_string(printing.id) + "/history",
                       json(JSON::encode(sampleHistory(printing.id))));
        }
    }

    // The context is started once, on the first call, and later calls return it as it is. signedIn
    // therefore counts only the first time: open(…, true) after a plain shell() stays signed out.
    AppContext& shell(bool signedIn = false) {
        return context ? *context
                       : startContext(signedIn, nullptr, &urls, &delays, placeholderPages());
    }

    // A shown page of the card, `width` wide.
    CardDetailView& open(std::int64_t cardId, int width = 1000, bool signedIn = false) {
        auto* page = new CardDetailView(PageEnv{&shell(signedIn), &window, &undo}, cardId);
        // The vector owns the page from here on. It holds pointers, so the reference returned
        // stays valid when further pages are opened, until TearDown clears them.
        pages.emplace_back(page);
        page->resize(width, 800);
        page->show();
        return *page;
    }

    // Runs the event loop until the card has arrived, and gives false after ten seconds without
    // one. It does not wait for the price history.
    static bool loaded(CardDetailView& page) {
        return QTest::qWaitFor([&] { return page.card().has_value(); }, 10'000);
    }

    std::size_t count(std::string_view path) const { return requests("GET", path).size(); }

    // Gives one entry per matching event, so the size of the result is how often the event was
    // sent.
    std::vector<std::string> events(std::string_view name) const {
        std::vector<std::string> found;
        for (const auto& sent : sink->sent()) {
            if (sent.name == name) found.push_back(sent.name);
        }
        return found;
    }

    ManualScheduler delays;
    RecordingUrlOpener urls;
    WindowState window{AppTab::explore};
    UndoManager undo;
    // Declared last, so it is destroyed before the window state and undo manager its pages point
    // to.
    std::vector<std::unique_ptr<CardDetailView>> pages;
};

}  // namespace marrowby::test
