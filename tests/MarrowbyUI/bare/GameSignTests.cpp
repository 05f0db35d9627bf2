#include "MarrowbyUI/Games/GameSign.h"

#include "MarrowbyCore/API/DemoAPI.h"
#include "MarrowbyCore/API/DemoCatalogue.h"

#include <gtest/gtest.h>

#include <stop_token>

namespace marrowby {
namespace {

TEST(GameSignTest, TableGamesHaveTheirSigns) {
    struct Case {
        const char* slug;
        const char* name;
        const char* shortName;
        const char* kana;
        quint32 tube;
    };
    const Case cases[] = {
        {"pokemon", "Pokémon", "Pokémon", "ポケモン", 0x61C0FF},
        {"pokemon-jp", "Pokémon (Japanese)", "Pokémon JP", "日本語版", 0x61C0FF},
        {"onepiece", "One Piece", "One Piece", "ワンピース", 0xFF814C},
        {"lorcana", "Disney Lorcana", "Lorcana", "ロルカナ", 0xE289F0},
        {"mtg", "Magic: The Gathering", "Magic", "マジック", 0xA9E34B},
        {"yugioh", "Yu-Gi-Oh!", "Yu-Gi-Oh!", "遊戯王", 0x90A1FF},
    };
    for (const Case& c : cases) {
        const GameSign sign = GameSign::of(QString::fromUtf8(c.slug));
        EXPECT_EQ(sign.slug, QString::fromUtf8(c.slug));
        EXPECT_EQ(sign.name, QString::fromUtf8(c.name));
        EXPECT_EQ(sign.shortName, QString::fromUtf8(c.shortName));
        EXPECT_EQ(sign.kana, QString::fromUtf8(c.kana));
        EXPECT_EQ(sign.tubeHex, c.tube) << c.slug;
    }
}

TEST(GameSignTest, OtherSlugsNameThemselvesOnAVioletLine) {
    for (const char* slug : {"Pokemon", "POKEMON", "digimon", "", "pokemon "}) {
        const GameSign sign = GameSign::of(QString::fromUtf8(slug));
        EXPECT_EQ(sign.name, QString::fromUtf8(slug));
        EXPECT_EQ(sign.shortName, QString::fromUtf8(slug));
        EXPECT_TRUE(sign.kana.isEmpty());
        EXPECT_EQ(sign.tubeHex, 0xA274FFu) << slug;
        EXPECT_EQ(sign.tube(), QColor(0xA2, 0x74, 0xFF));
    }
}

TEST(GameSignTest, PokemonEditionsShareTheLineButNotTheNames) {
    const GameSign en = GameSign::of(std::string_view("pokemon"));
    const GameSign jp = GameSign::of(std::string_view("pokemon-jp"));
    EXPECT_EQ(en.tube(), jp.tube());
    EXPECT_EQ(en.tube(), QColor(0x61, 0xC0, 0xFF));
    EXPECT_NE(en.name, jp.name);
    EXPECT_NE(en, jp);
}

TEST(GameSignTest, LineOrderListsTheSixGames) {
    EXPECT_EQ(GameSign::lineOrder(),
              QStringList({"pokemon-jp", "pokemon", "onepiece", "mtg", "lorcana", "yugioh"}));
    for (const QString& slug : GameSign::lineOrder())
        EXPECT_FALSE(GameSign::of(slug).kana.isEmpty());
}

// The demo catalogue's games are the real ones, under the names their signs show; only their sets
// and cards are invented.
TEST(GameSignTest, TheDemoCataloguesGamesCarryTheirSignsNames) {
    DemoCatalogue demo{std::string(DemoAPI::placeholderBaseURL)};
    const std::vector<Game> games = demo.fetchGames(std::stop_token());
    ASSERT_EQ(games.size(), 6u);
    for (const Game& game : games) {
        const GameSign sign = GameSign::of(game.slug);
        EXPECT_EQ(QString::fromStdString(game.name), sign.name) << game.slug;
        EXPECT_EQ(QString::fromStdString(game.shortName), sign.shortName) << game.slug;
    }
}

}  // namespace
}  // namespace marrowby
