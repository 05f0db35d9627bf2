// A scripted catalogue for the home page on the loopback fake: six games of four sets, the two
// Pokémon lines ending in one release in two languages, some sets priced and some not.
#pragma once

#include "FakeService.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/CardSummary.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace marrowby::testsupport {

// Stands in for a card service with fixed data, so that home page tests get the same games, sets
// and cards on each run. The plans in `games` are the one source: `serve` walks them, registers a
// route for each game's sets and each set's cards, and adds the game list last. Game and set
// answers are encoded at registration, while a card page is built per request from the query's
// sort and page size. A test that wants other data has to change `games` before it calls `serve`.
struct HomeCatalogue {
    struct SetPlan {
        std::int64_t id;
        std::string name;
        std::string date;
        int priced;  // cards with a price and an image on the "price" page
        int imaged;  // more cards with an image only
    };
    // Sets stand newest first within each game. The first sets of the two Pokémon lines share a
    // date, and their names differ only in accents.
    std::map<std::string, std::vector<SetPlan>> games{
        {"pokemon-jp",
         {{101, "Édition Spéciale", "2026-11-28", 12, 0},
          {102, "Nuit Noire", "2026-10-10", 12, 0},
          {103, "Ciel Clair", "2026-08-01", 12, 0},
          {104, "Mer Calme", "2026-06-01", 12, 0}}},
        {"pokemon",
         {{201, "Edition Speciale", "2026-11-28", 3, 9},
          {202, "Black Night", "2026-10-10", 12, 0},
          {203, "Clear Sky", "2026-08-01", 12, 0},
          {204, "Calm Sea", "2026-06-01", 12, 0}}},
        {"onepiece",
         {{301, "Royal Blood", "2026-11-07", 2, 2},
          {302, "Emperors in the New World", "2026-09-12", 4, 4},
          {303, "Wings of the Captain", "2026-07-05", 5, 0},
          {304, "Two Legends", "2026-05-01", 12, 0}}},
        {"mtg",
         {{401, "Aetherdrift", "2026-11-14", 0, 12},
          {402, "Tarkir: Dragonstorm", "2026-09-01", 0, 12},
          {403, "Final Fantasy", "2026-06-13", 0, 12},
          {404, "Edge of Eternities", "2026-04-01", 0, 12}}},
        {"lorcana",
         {{501, "Archazia's Island", "2026-11-21", 12, 0},
          {502, "Reign of Jafar", "2026-08-29", 12, 0},
          {503, "Fabled", "2026-05-30", 12, 0},
          {504, "Whispers in the Well", "2026-02-14", 12, 0}}},
        {"yugioh",
         {{601, "Justice Hunters", "2026-11-01", 1, 11},
          {602, "Alliance Insight", "2026-08-08", 10, 2},
          {603, "Doom of Dimensions", "2026-05-01", 12, 0},
          {604, "Supreme Darkness", "2026-02-01", 12, 0}}},
    };

    static CardSet makeSet(const std::string& game, const SetPlan& plan) {
        CardSet set;
        set.id = plan.id;
        set.game = game;
        set.code = "S" + std::to_string(plan.id);
        set.name = plan.name;
        set.releaseDate = plan.date;
        set.cards = 150;
        return set;
    }

    // Builds one page in which the plan decides what each card carries. For Royal Blood (2 priced,
    // 2 imaged) a price page of 12 has two cards with price and image, two with an image only and
    // eight with neither.
    static CardList cards(const SetPlan& plan, bool priceSort, std::int64_t perPage) {
        static const char* names[] = {"Charizard ex", "Pikachu",   "Mewtwo",   "Umbreon VMAX",
                                      "Gengar",       "Rayquaza",  "Lugia",    "Eevee",
                                      "Snorlax",      "Dragonite", "Gyarados", "Blastoise"};
        CardList list;
        const int total = plan.priced + plan.imaged;
        // The list is filled up to twelve cards even when the plan covers fewer; `perPage` can cut
        // it shorter, and zero gives an empty list.
        for (int i = 0; i < std::min<int>(static_cast<int>(perPage), std::max(total, 12)); ++i) {
            CardSummary card;
            // Set 101 yields 10101, 10102 and so on, so ids of different sets stay apart for pages
            // of up to 100 cards.
            card.id = plan.id * 100 + i + 1;
            card.setId = plan.id;
            card.name = names[i % 12];
            card.number = std::to_string(i + 1) + "/150";
            card.rarity = i < 3 ? "Special Art Rare" : "Rare";
            // Prices appear only under the price sort, while images do not depend on the sort.
            const bool priced = priceSort && i < plan.priced;
            if (i < total) card.image = "/img/" + std::to_string(card.id) + ".png";
            if (priced) {
                // Amounts fall with the index, from 22599 for the first card to 1974 for the
                // twelfth, so the page is already in descending price order.
                card.marketPrice = Money{(12 - i) * 1875 + 99, "USD"};
                // Every third card rises and the others fall: 150, -190, -230, 270.
                card.change7d = (i % 3 == 0 ? 1 : -1) * (150 + 40 * i);
            }
            list.items.push_back(card);
        }
        list.page = {static_cast<std::int64_t>(list.items.size()), 1, perPage};
        return list;
    }

    // Returns the first value under that name, or an empty string when the request has none.
    static std::string query(const FakeRequest& request, const std::string& name) {
        for (const auto& [k, v] : request.query) {
            if (k == name) return v;
        }
        return {};
    }

    // Games, their sets and every set's card pages; images are left to the caller.
    void serve(FakeService& service) const {
        std::vector<Game> list;
        // The map iterates in slug order, so the game list starts with lorcana and ends with
        // yugioh.
        for (const auto& [slug, sets] : games) {
            Game game;
            game.slug = slug;
            game.name = slug;
            game.shortName = slug;
            game.sets = static_cast<std::int64_t>(sets.size());
            game.cards = 1000;
            list.push_back(game);
            std::vector<CardSet> records;
            for (const auto& plan : sets) records.push_back(makeSet(slug, plan));
            service.on("GET", "/v1/games/" + slug + "/sets",
                       FakeResponse{200, {}, JSON::encode(records)});
            for (const auto& plan : sets) {
                // The handler holds its own copy of the plan, so it does not depend on this
                // catalogue staying alive.
                service.on(
                    "GET", "/v1/sets/" + std::to_string(plan.id) + "/cards",
                    [plan](const FakeRequest& request) {
                        const bool price = query(request, "sort") == "price";
                        // Requests must carry a numeric per_page, because `std::stoll` throws on
                        // an empty string.
                        const auto perPage = std::stoll(query(request, "per_page"));
                        return FakeResponse{200, {}, JSON::encode(cards(plan, price, perPage))};
                    });
            }
        }
        service.on("GET", "/v1/games", FakeResponse{200, {}, JSON::encode(list)});
    }
};

}  // namespace marrowby::testsupport
