/*
 * Turns a few constant tables and one seed into a complete invented card catalogue, then answers
 * price questions about it by calculation. The build makes the games first, then walks the set
 * table and draws each card's rarity, name and base US price from a hash of its id. Ids are
 * arithmetic on table positions, so lookups compute an index instead of searching. A card stores
 * one US price; printing, market, condition, grade and history figures are worked out from that
 * price and the card's seed when asked for. Repeating a question therefore gives the same answer,
 * and the pricing functions change nothing in the catalogue.
 */
#include "MarrowbyCore/API/DemoCatalogueData.h"

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <tuple>

namespace marrowby::demo {

namespace {

// Every run draws from these, so an id names the same card in every run.
constexpr std::uint64_t kSeed = 0x7E5A1DA7C0DE2026ULL;

// The SplitMix64 step: unsigned arithmetic that wraps on overflow, with each stage reversible, so
// two different inputs cannot give the same output. The addition comes first because zero would
// otherwise pass through the shifts and multiplications unchanged.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Draws an independent-looking value for purpose b from seed a. Callers give each purpose its own
// small number: 1 to 7 while building, then blocks from 10, 20, 30, 40, 50 and 100 for prices.
// Reusing a number would tie two properties of a card together, and changing one redraws that
// property for the cards that use it.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    return mix(a ^ mix(b));
}

// A whole number in [lo, hi] drawn from a hash.
std::int64_t between(std::uint64_t hash, std::int64_t lo, std::int64_t hi) {
    // Both ends are included, hence the + 1: 930 to 1070 takes the hash modulo 141. The range must
    // not be empty, since hi one below lo would make the divisor zero.
    return lo + static_cast<std::int64_t>(hash % static_cast<std::uint64_t>(hi - lo + 1));
}

// Multiplies by thousandths and rounds halves up, so 5 at 1500 gives 8000 / 1000 = 8. The floor of
// 1 keeps a cheap card from reaching 0, which nearMint reads as having no price.
std::int64_t scaled(std::int64_t value, std::int64_t permille) {
    return std::max<std::int64_t>(1, (value * permille + 500) / 1000);
}

// MARK: Tables

constexpr PrintingKind kNormal{"Normal", "normal", "unlimited", 1000};
constexpr PrintingKind kHolo{"Holo", "holo", "unlimited", 1000};
// The last number is the printing's price in thousandths of the card's base price, so this one
// starts at one and a half times it.
constexpr PrintingKind kReverse{"Reverse Holo", "reverse", "reverse holo", 1500};
constexpr PrintingKind kParallel{"Parallel", "foil", "parallel", 2600};
constexpr PrintingKind kNonfoil{"Nonfoil", "nonfoil", "regular", 1000};
constexpr PrintingKind kFoil{"Foil", "foil", "regular", 1700};
constexpr PrintingKind kBorderless{"Borderless Foil", "foil", "borderless", 3000};
constexpr PrintingKind kColdFoil{"Cold Foil", "foil", "cold foil", 2100};
constexpr PrintingKind kFirstEdition{"1st Edition", "normal", "1st edition", 1000};
// Below 1000, so the unlimited printing is the cheaper one and the first edition carries the
// card's base price.
constexpr PrintingKind kUnlimited{"Unlimited", "normal", "unlimited", 700};

// One game before it is turned into a GameInfo. The views point at string literals, so they
// outlive the temporary rows.
struct GameRow {
    std::string_view slug;
    std::string_view name;
    std::string_view shortName;
    std::string_view language;
    std::string_view source;
    // Index in rarities where the secret ones start. Cards numbered within the printed total draw
    // from the entries before it, and those beyond from the entries at and after it, so both sides
    // need at least one rarity with a positive weight.
    std::size_t secretFrom;
    std::vector<Rarity> rarities;
};

// The order of the rows matters, because SetRow::game is an index into this list. Within a rarity
// the order of printings matters too: the position becomes the last digit of a printing id, and
// the first one is the base for graded prices. The cent range applies to a printing at 1000
// permille, so a rarity whose sole printing is a dearer kind ends up above its range.
std::vector<GameRow> gameRows() {
    const std::vector<Rarity> pocket{
        {"C", "Common", "low", 1, 45, 8, 45, {kNormal, kReverse}, 2},
        {"U", "Uncommon", "low", 2, 30, 12, 90, {kNormal, kReverse}, 2},
        {"R", "Rare", "mid", 3, 15, 60, 900, {kHolo, kReverse}, 2},
        {"RR", "Double Rare", "mid", 4, 10, 250, 2500, {kHolo}, 1},
        {"UR", "Ultra Rare", "chase", 5, 50, 900, 6000, {kHolo}, 1},
        {"SIR", "Special Illustration Rare", "chase", 6, 35, 2500, 32000, {kHolo}, 1},
        {"HR", "Hyper Rare", "chase", 7, 15, 1500, 12000, {kHolo}, 1},
    };
    std::vector<Rarity> pocketJapanese = pocket;
    // The Japanese game keeps the same rarities, weights and price ranges but has one printing per
    // card: normal up to rank 2, holo above. The count has to be changed together with the list.
    for (Rarity& rarity : pocketJapanese) {
        rarity.printings = {rarity.rank <= 2 ? kNormal : kHolo};
        rarity.printingCount = 1;
    }
    return {
        {"pokemon", "Pokémon", "Pokémon", "en", "justtcg", 4, pocket},
        {"pokemon-jp", "Pokémon (Japanese)", "Pokémon JP", "ja", "justtcg", 4, pocketJapanese},
        {"onepiece",
         "One Piece",
         "One Piece",
         "en",
         "justtcg",
         5,
         {
             {"C", "Common", "low", 1, 45, 5, 40, {kNormal}, 1},
             {"UC", "Uncommon", "low", 2, 30, 10, 70, {kNormal}, 1},
             {"R", "Rare", "mid", 3, 15, 40, 400, {kNormal}, 1},
             {"L", "Leader", "mid", 4, 4, 50, 900, {kNormal, kParallel}, 2},
             {"SR", "Super Rare", "mid", 5, 6, 150, 2500, {kNormal, kParallel}, 2},
             {"SEC", "Secret Rare", "chase", 6, 70, 1200, 15000, {kNormal, kParallel}, 2},
             {"SP", "Special Card", "chase", 7, 30, 2000, 20000, {kParallel}, 1},
         }},
        {"mtg",
         "Magic: The Gathering",
         "Magic",
         "en",
         "scryfall",
         4,
         {
             {"C", "Common", "low", 1, 50, 5, 30, {kNonfoil, kFoil}, 2},
             {"U", "Uncommon", "low", 2, 30, 10, 80, {kNonfoil, kFoil}, 2},
             {"R", "Rare", "mid", 3, 15, 50, 1500, {kNonfoil, kFoil}, 2},
             {"M", "Mythic Rare", "chase", 4, 5, 300, 6000, {kNonfoil, kFoil, kBorderless}, 3},
             {"S", "Showcase", "chase", 5, 1, 400, 9000, {kFoil}, 1},
         }},
        {"lorcana",
         "Disney Lorcana",
         "Lorcana",
         "en",
         "lorcast",
         5,
         {
             {"C", "Common", "low", 1, 40, 5, 35, {kNormal, kColdFoil}, 2},
             {"U", "Uncommon", "low", 2, 30, 10, 80, {kNormal, kColdFoil}, 2},
             {"R", "Rare", "mid", 3, 16, 30, 300, {kNormal, kColdFoil}, 2},
             {"SR", "Super Rare", "mid", 4, 10, 80, 900, {kNormal, kColdFoil}, 2},
             {"L", "Legendary", "chase", 5, 4, 300, 4000, {kNormal, kColdFoil}, 2},
             {"E", "Enchanted", "chase", 6, 1, 3000, 25000, {kColdFoil}, 1},
         }},
        {"yugioh",
         "Yu-Gi-Oh!",
         "Yu-Gi-Oh!",
         "en",
         "justtcg",
         4,
         {
             {"C", "Common", "low", 1, 40, 5, 25, {kFirstEdition, kUnlimited}, 2},
             {"R", "Rare", "low", 2, 25, 10, 60, {kFirstEdition, kUnlimited}, 2},
             {"SR", "Super Rare", "mid", 3, 20, 30, 300, {kFirstEdition, kUnlimited}, 2},
             {"UR", "Ultra Rare", "mid", 4, 15, 80, 1200, {kFirstEdition, kUnlimited}, 2},
             {"ScR", "Secret Rare", "chase", 5, 70, 200, 3000, {kFirstEdition}, 1},
             {"QCR", "Quarter Century Secret Rare", "chase", 6, 30, 800, 9000, {kFirstEdition}, 1},
         }},
    };
}

// One set of the table below. Its cards are numbered from 1 to printed + secrets without gaps.
struct SetRow {
    // Index into the rows of gameRows().
    std::size_t game;
    std::string_view code;
    std::string_view name;
    std::string_view series;
    std::string_view release;
    std::int64_t printed;
    // Cards numbered after the printed total; with 180 printed and 18 secrets they are 181 to 198.
    // Zero is allowed and gives a set without secret rarities.
    std::int64_t secrets;
    // When false, the drawn cards of the set get no price in any market.
    bool priced = true;
};

// Newest first within each game, but for the older sets appended at the end; a set's id is its
// place in this table, counted from 1. Only append: ids already handed out must keep naming the
// same sets.
constexpr SetRow kSets[] = {
    {0, "emt", "Ember Tide", "Tideborn", "2026-09-12", 180, 18},
    {0, "frh", "Frost Hollow", "Tideborn", "2026-05-23", 160, 12},
    {0, "thc", "Thunder Crest", "Tideborn", "2026-01-30", 196, 18},
    {0, "mgl", "Mossglen", "Wildroot", "2025-08-08", 110, 10},
    {0, "dsr", "Dusk Reef", "Wildroot", "2025-03-21", 230, 20},
    // The Japanese Ember Tide comes out with the English one: the map draws an interchange.
    {1, "emt-jp", "Ember Tide", "Tideborn", "2026-09-12", 100, 10},
    {1, "spf", "Spark Festival", "Tideborn", "2026-06-27", 72, 8},
    {1, "lnn", "Lantern Night", "Tideborn", "2026-02-13", 90, 6},
    {1, "mgd", "Moon Garden", "Wildroot", "2025-10-03", 64, 6},
    {2, "OP12", "Saltwind Armada", "Booster packs", "2026-08-22", 140, 14},
    {2, "OP11", "Coral Throne", "Booster packs", "2026-05-30", 138, 12},
    {2, "EB03", "Stormglass Extra", "Extra boosters", "2026-02-20", 80, 6},
    {2, "OP10", "Ironbay Siege", "Booster packs", "2025-11-21", 136, 12},
    {2, "ST24", "Red Lantern Deck", "Starter decks", "2025-09-12", 60, 0},
    {2, "PRB02", "Premium Tides", "Extra boosters", "2025-06-13", 96, 8},
    {3, "ASR", "Ashen Reaches", "Reaches", "2026-10-02", 230, 20},
    {3, "GLV", "Gilded Verge", "Reaches", "2026-06-12", 220, 15},
    {3, "HLW", "Hollow Wilds", "Reaches", "2026-02-06", 240, 10},
    {3, "RNK", "Runekeep", "Keep Cycle", "2025-11-14", 180, 12},
    {3, "SLT", "Sunlit Tithe", "Keep Cycle", "2025-07-25", 200, 20},
    {3, "VRP", "Verdant Pact", "Keep Cycle", "2025-04-11", 190, 10},
    // Out two weeks before the demo's year ends and not priced yet: its station is arriving.
    {4, "MLA", "Moonlit Archive", "Chapter Three", "2026-11-28", 180, 12, false},
    {4, "IBH", "Inkbound Harbor", "Chapter Three", "2026-08-29", 192, 12},
    {4, "TSC", "Thistle Crown", "Chapter Two", "2026-05-16", 192, 12},
    {4, "LTW", "Lantern Wake", "Chapter Two", "2026-02-21", 192, 12},
    {4, "WRH", "Wren's Hollow", "Chapter One", "2025-11-15", 192, 12},
    {5, "CRSG", "Crimson Sigil", "Sigil Saga", "2026-10-16", 100, 12},
    {5, "OBGT", "Obsidian Gate", "Sigil Saga", "2026-07-17", 100, 12},
    {5, "PHTD", "Phantom Tide", "Sigil Saga", "2026-04-24", 100, 12},
    {5, "RDFG", "Radiant Forge", "Forge Saga", "2026-01-23", 100, 12},
    {5, "IRBS", "Iron Bastion", "Forge Saga", "2025-10-24", 100, 12},
    {5, "MYRF", "Mystic Rift", "Forge Saga", "2025-07-25", 100, 12},
    // Older than every set above, so that they keep their places in search results: they answer
    // the searches the app suggests, "MEW 25", "199/165", "4/102" and "OP05-119".
    {0, "mew", "Merewood", "Wildroot", "2024-11-08", 165, 42},
    {0, "btw", "Brightwater", "Wildroot", "2024-06-14", 102, 8},
    {2, "OP05", "Gullwing Passage", "Booster packs", "2024-09-06", 120, 12},
};

// Names are two parts: joined ("Ember" + "wing"), spaced ("Captain" + " " + "Rook"), or a name
// and a subtitle ("Lumen" · "Lamp Keeper").
enum class Joint { joined, spaced, subtitle };

// The word lists a game's names are made from. It holds spans over the constant tables, so copying
// it is cheap and nothing is owned.
struct NamePool {
    std::span<const std::string_view> first;
    std::span<const std::string_view> second;
    Joint joint;
    std::span<const std::string_view> subtitles;  // for some rarer cards of joined names

    // The number of distinct combinations, 20 * 16 = 320 for the creature names. It should be at
    // least the card count of the game's largest set, or names start to repeat within that set.
    [[nodiscard]] std::size_t size() const { return first.size() * second.size(); }
};

// Names are drawn by index modulo the pool size, so adding, removing or reordering words in these
// lists renames cards that already exist in that game. The first front and the first back together
// make "Emberwing", which is also the name of a fixed card.
constexpr std::string_view kCreatureFronts[] = {
    "Ember",   "Cinder", "Frost", "Tide",   "Moss",  "Volt", "Pebble", "Gale",  "Dusk",  "Bramble",
    "Glimmer", "Thorn",  "Drift", "Puddle", "Spark", "Ash",  "Fern",   "Coral", "Flint", "Nimbus"};
constexpr std::string_view kCreatureBacks[] = {"wing",  "pup",   "fin",   "moth", "claw", "tail",
                                               "horn",  "kit",   "shell", "fang", "paw",  "crest",
                                               "bloom", "drake", "ling",  "mane"};
constexpr std::string_view kCreatureForms[] = {"Tideborn", "Storm Rider", "Elder",    "Radiant",
                                               "Gilded",   "Nightfall",   "Old Guard"};
constexpr std::string_view kCrewRoles[] = {"Captain", "Navigator", "Swordsman",  "Cook",
                                           "Doctor",  "Sniper",    "Shipwright", "Admiral",
                                           "Lookout", "Helmsman"};
constexpr std::string_view kCrewNames[] = {"Rook",  "Sela", "Bram",  "Tova", "Kaito",  "Mira",
                                           "Dune",  "Oren", "Pike",  "Isla", "Garr",   "Vesna",
                                           "Corin", "Juno", "Hale",  "Ria",  "Tamsin", "Ulric",
                                           "Zeph",  "Nell", "Barro", "Cask", "Edda",   "Fenn"};
constexpr std::string_view kSpellWords[] = {
    "Ashen", "Gilded", "Hollow", "Verdant", "Sunlit", "Grim",  "Runed",     "Stormborn",
    "Feral", "Silent", "Ember",  "Thorned", "Gloom",  "Tidal", "Ironbound", "Wandering"};
constexpr std::string_view kSpellThings[] = {
    "Sentinel",  "Oracle", "Wurm",    "Familiar", "Bastion",  "Revenant",
    "Harbinger", "Drake",  "Acolyte", "Colossus", "Pact",     "Bolt",
    "Ward",      "Tithe",  "Lantern", "Shepherd", "Vanguard", "Chorus"};
constexpr std::string_view kTaleNames[] = {"Lumen",   "Pip",     "Marigold", "Thistle", "Corwin",
                                           "Bellamy", "Juniper", "Ottilie",  "Rowan",   "Wren",
                                           "Tobias",  "Fable",   "Quill",    "Sorrel"};
constexpr std::string_view kTaleRoles[] = {
    "Lamp Keeper",    "Reckless Dreamer", "Ink Weaver",     "Brave Squire",
    "Storm Chaser",   "Curious Scholar",  "Midnight Thief", "Harbor Captain",
    "Gentle Giant",   "Wandering Bard",   "Clever Tinker",  "Royal Guard",
    "Moonlit Dancer", "Ember Herald",     "Tide Caller",    "Thorn Warden"};
constexpr std::string_view kDuelWords[] = {"Abyssal",  "Crimson", "Celestial", "Iron",
                                           "Phantom",  "Radiant", "Shadow",    "Thunder",
                                           "Obsidian", "Mystic",  "Ember",     "Frost"};
constexpr std::string_view kDuelThings[] = {"Dragon",  "Knight", "Sorceress", "Golem",
                                            "Serpent", "Warden", "Phoenix",   "Chimera",
                                            "Paladin", "Wyvern", "Magician",  "Sentinel"};

// Picks the word lists by slug. Both Pokémon games share one pool, and it is the only one with
// extra subtitles. A slug not tested here gets the duel names.
NamePool namePool(std::string_view slug) {
    if (slug == "pokemon" || slug == "pokemon-jp")
        return {kCreatureFronts, kCreatureBacks, Joint::joined, kCreatureForms};
    if (slug == "onepiece") return {kCrewRoles, kCrewNames, Joint::spaced, {}};
    if (slug == "mtg") return {kSpellWords, kSpellThings, Joint::spaced, {}};
    if (slug == "lorcana") return {kTaleNames, kTaleRoles, Joint::subtitle, {}};
    return {kDuelWords, kDuelThings, Joint::spaced, {}};
}

// The cards that keep a fixed face and price: the demo card that every guide opens, and the
// name the home screen suggests.
struct Fixed {
    // Place in kSets counted from 1, which is another reason why rows there must not move.
    std::int64_t setId;
    std::int64_t number;
    std::string_view name;
    std::string_view subtitle;  // none when empty
    std::string_view rarity;
    std::int64_t usCents;
};
// These are cards 124 and 32299 by the id rule in build(). Number 199 lies beyond the 165 printed
// cards of its set, so it takes a rarity from the secret part of the list. The rarity has to be a
// code of the set's game; otherwise the drawn rarity stays.
constexpr Fixed kFixed[] = {{1, 24, "Emberwing", "Tideborn", "R", 1850},
                            {33, 199, "Charizard ex", "", "SIR", 14250}};

// Reads the index as two digits, the second word changing fastest. In the creature pool 17 is 17 /
// 16 = 1 and 17 % 16 = 1, which gives "Cinder" + "pup". The index must be below pool.size(). The
// second part of the result is set only for subtitle names.
std::pair<std::string, std::optional<std::string>> nameAt(const NamePool& pool, std::size_t index) {
    const std::string_view first = pool.first[index / pool.second.size()];
    const std::string_view second = pool.second[index % pool.second.size()];
    switch (pool.joint) {
        case Joint::joined:
            return {std::string(first) + std::string(second), std::nullopt};
        case Joint::spaced:
            return {std::string(first) + " " + std::string(second), std::nullopt};
        case Joint::subtitle:
            return {std::string(first), std::string(second)};
    }
    // Reached by none of the three joints, which all return inside the switch.
    return {};
}

// Picks an index in [from, to) with a chance proportional to its weight, by walking down from a
// number below the total. With weights 45, 30, 15 and 10, a pick of 80 becomes 35, then 5, which
// is under 15, so the third entry wins. An empty range or a zero total would divide by zero.
std::size_t weighted(std::uint64_t hash, const std::vector<Rarity>& rarities, std::size_t from,
                     std::size_t to) {
    int total = 0;
    for (std::size_t i = from; i < to; ++i) total += rarities[i].weight;
    auto pick = static_cast<int>(hash % static_cast<std::uint64_t>(total));
    for (std::size_t i = from; i < to; ++i) {
        if (pick < rarities[i].weight) return i;
        pick -= rarities[i].weight;
    }
    // With positive weights the loop has already returned, since pick starts below their sum.
    return to - 1;
}

// Spreads prices evenly by ratio rather than by amount, so cheap cards outnumber dear ones as in a
// real set. The top 53 bits of the hash make an exact fraction u in [0, 1). For 8 to 45 cents, u =
// 0.5 gives the square root of 360, rounded to 19. The low end must be above zero.
std::int64_t logUniform(std::uint64_t hash, std::int64_t low, std::int64_t high) {
    const double u = static_cast<double>(hash >> 11) * 0x1.0p-53;
    const double value = static_cast<double>(low) *
                         std::pow(static_cast<double>(high) / static_cast<double>(low), u);
    return std::max<std::int64_t>(1, std::llround(value));
}

// Converts a release day from the table to a count of whole days. A day that does not parse
// throws, which stops the whole build instead of leaving a set with a wrong date.
std::int64_t dayNumber(std::string_view day) {
    const auto date = dateFromDay(day);
    if (!date) throw std::logic_error("demo catalogue: bad release day");
    return std::chrono::floor<std::chrono::days>(*date).time_since_epoch().count();
}

std::int64_t pow10(int digits) {
    std::int64_t value = 1;
    for (int i = 0; i < digits; ++i) value *= 10;
    return value;
}

}  // namespace

// MARK: Catalogue

Catalogue Catalogue::build() {
    // Games have to be complete before the sets, which refer to them by index and add to their
    // counts.
    Catalogue catalogue;
    const std::vector<GameRow> rows = gameRows();
    catalogue.m_games.reserve(rows.size());
    for (const GameRow& row : rows) {
        GameInfo info;
        // The set and card counts start at zero and grow as each set is built below.
        info.game = Game{
            std::string(row.slug), std::string(row.name), std::string(row.shortName), 0, 0, false};
        info.rarities = row.rarities;
        info.secretFrom = row.secretFrom;
        info.language = row.language;
        info.source = row.source;
        catalogue.m_games.push_back(std::move(info));
    }

    // Counts the cards first so that the vector gets its full capacity at once and does not move
    // its elements while growing.
    std::size_t cardCount = 0;
    for (const SetRow& row : kSets)
        cardCount += static_cast<std::size_t>(row.printed + row.secrets);
    catalogue.m_sets.reserve(std::size(kSets));
    catalogue.m_cards.reserve(cardCount);

    std::vector<bool> used;
    for (const SetRow& row : kSets) {
        // This reference stays valid through the loop because nothing is added to m_games any
        // more.
        GameInfo& game = catalogue.m_games[row.game];
        const auto setId = static_cast<std::int64_t>(catalogue.m_sets.size()) + 1;
        const std::int64_t count = row.printed + row.secrets;
        SetInfo info;
        info.set.id = setId;
        info.set.game = game.game.slug;
        info.set.code = std::string(row.code);
        info.set.name = std::string(row.name);
        info.set.abbreviation = asciiUpper(row.code);
        info.set.series = std::string(row.series);
        info.set.releaseDate = std::string(row.release);
        info.set.printedTotal = row.printed;
        info.set.total = count;
        info.set.cards = count;
        info.game = row.game;
        // Taken before the set's first card is appended. Cards follow in number order without
        // gaps, and Catalogue::card relies on that to find one by offset.
        info.firstCard = catalogue.m_cards.size();
        info.releaseDay = dayNumber(row.release);
        info.lowerName = Unicode::lower(row.name);
        info.lowerCode = Unicode::lower(row.code);

        const NamePool pool = namePool(game.game.slug);
        // Cleared for each set, so a name may come back in another set but not within one while
        // free names last.
        used.assign(pool.size(), false);
        // Fixed names are taken out of the pool before any card is drawn. Otherwise card 5 of the
        // set could draw "Emberwing" before card 24 claims it. A fixed name that the pool cannot
        // form marks nothing.
        for (const Fixed& fixed : kFixed) {
            if (fixed.setId != setId) continue;
            for (std::size_t i = 0; i < pool.size(); ++i) {
                if (nameAt(pool, i).first == fixed.name) used[i] = true;
            }
        }

        std::vector<std::int64_t> perRarity(game.rarities.size(), 0);
        for (std::int64_t number = 1; number <= count; ++number) {
            CardInfo card;
            // Card 24 of set 1 is 124, and card 199 of set 33 is 100 + 32000 + 199 = 32299. A set
            // has room for 1000 numbers; more would run into the ids of the next set.
            // Catalogue::card undoes this formula, so the two must change together.
            card.id = 100 + (setId - 1) * 1000 + number;
            // The index this set will have once it is appended after its cards.
            card.set = catalogue.m_sets.size();
            card.number = number;
            // Depends on the id alone, so appending a set leaves the cards of earlier sets as they
            // were.
            card.seed = mix(kSeed, static_cast<std::uint64_t>(card.id));
            const bool secret = number > row.printed;
            card.rarity = secret ? weighted(mix(card.seed, 1), game.rarities, game.secretFrom,
                                            game.rarities.size())
                                 : weighted(mix(card.seed, 1), game.rarities, 0, game.secretFrom);

            const Fixed* fixed = nullptr;
            for (const Fixed& f : kFixed) {
                if (f.setId == setId && f.number == number) fixed = &f;
            }
            if (fixed) {
                card.name = std::string(fixed->name);
                if (!fixed->subtitle.empty()) card.subtitle = std::string(fixed->subtitle);
                // Replaces the drawn rarity before it is counted, so the set's totals include the
                // fixed card under its real rarity.
                for (std::size_t i = 0; i < game.rarities.size(); ++i) {
                    if (game.rarities[i].code == fixed->rarity) card.rarity = i;
                }
            } else {
                // The next free name after the drawn one: names do not repeat within a set.
                std::size_t index = mix(card.seed, 2) % pool.size();
                // Steps to the next index and wraps at the end. The tries limit stops it after one
                // full round, so a set larger than its pool would repeat a name instead of looping
                // forever.
                for (std::size_t tries = 0; used[index] && tries < pool.size(); ++tries) {
                    index = (index + 1) % pool.size();
                }
                used[index] = true;
                std::tie(card.name, card.subtitle) = nameAt(pool, index);
                const Rarity& rarity = game.rarities[card.rarity];
                // About three in ten cards of rank 4 and up get a subtitle, and only in pools that
                // have them. It is added after the name was chosen, so it plays no part in keeping
                // names distinct.
                if (!pool.subtitles.empty() && rarity.rank >= 4 && mix(card.seed, 3) % 10 < 3) {
                    card.subtitle =
                        std::string(pool.subtitles[mix(card.seed, 4) % pool.subtitles.size()]);
                }
            }
            // Name and subtitle are joined with a space, so card 124 becomes "emberwing tideborn".
            card.lowerName =
                Unicode::lower(card.subtitle ? card.name + " " + *card.subtitle : card.name);
            const Rarity& rarity = game.rarities[card.rarity];
            // A few cards have no price anywhere, and a few none in the EU market yet.
            const bool unpriced = !row.priced || mix(card.seed, 5) % 70 == 0;
            // The fixed price comes first, so neither an unpriced set nor the one-in-70 draw can
            // take it away.
            if (fixed) {
                card.usCents = fixed->usCents;
            } else if (!unpriced) {
                card.usCents = logUniform(mix(card.seed, 6), rarity.lowCents, rarity.highCents);
            }
            // About one card in 37, drawn apart from the price, so such a card usually still has
            // US and Japanese prices.
            card.noEU = !fixed && mix(card.seed, 7) % 37 == 5;
            ++perRarity[card.rarity];
            catalogue.m_cards.push_back(std::move(card));
        }
        // Lists just the rarities that came up in this set, in the game's order, each with its
        // number of cards.
        for (std::size_t i = 0; i < game.rarities.size(); ++i) {
            if (perRarity[i] == 0) continue;
            const Rarity& rarity = game.rarities[i];
            info.rarities.push_back({std::string(rarity.code), std::string(rarity.name),
                                     rarity.rank, std::string(rarity.tier), perRarity[i]});
        }
        game.game.sets += 1;
        game.game.cards += count;
        catalogue.m_sets.push_back(std::move(info));
    }
    return catalogue;
}

// Ids count from 1, so set 1 is at index 0. Anything outside the table gives null. The pointer
// refers into the catalogue and must not outlive it.
const SetInfo* Catalogue::set(std::int64_t id) const {
    if (id < 1 || id > static_cast<std::int64_t>(m_sets.size())) return nullptr;
    return &m_sets[static_cast<std::size_t>(id - 1)];
}

// Reverses the id formula of build(): 32299 - 101 = 32198, which splits into set 32 + 1 = 33 and
// number 198 + 1 = 199.
const CardInfo* Catalogue::card(std::int64_t id) const {
    // Needed before the division, which rounds towards zero: id 100 would otherwise come out as
    // number 0 of set 1 and index one place before its first card.
    if (id < 101) return nullptr;
    const SetInfo* found = set((id - 101) / 1000 + 1);
    const std::int64_t number = (id - 101) % 1000 + 1;
    // Ids have gaps after each set's last card. Set 1 has 198 cards, so 299 would be number 199
    // and gives null instead of a card of the next set.
    if (!found || number > found->set.cards) return nullptr;
    return &m_cards[found->firstCard + static_cast<std::size_t>(number - 1)];
}

// A printing id is the card id times ten plus the printing's position counted from 1, so 1242 is
// the second printing of card 124. That leaves room for nine printings per card.
std::optional<std::pair<const CardInfo*, std::size_t>> Catalogue::printing(
    std::int64_t printingId) const {
    if (printingId < 1) return std::nullopt;
    const CardInfo* found = card(printingId / 10);
    // A last digit of 0 gives -1 here and is refused below.
    const std::int64_t index = printingId % 10 - 1;
    if (!found || index < 0 || static_cast<std::size_t>(index) >= printingCount(*found))
        return std::nullopt;
    return std::pair(found, static_cast<std::size_t>(index));
}

// MARK: Prices

std::string_view source(const GameInfo& game, Market market) {
    return market == Market::eu ? "cardmarket" : game.source;
}

std::string_view metric(Market market) {
    return market == Market::eu ? "trend" : "market";
}

// The price of one printing in the market's own minor units, or nothing when the card is unpriced
// there. The base price is multiplied by the printing's share and then varied by up to 7 percent,
// so the fixed 1850 cents of card 124 come out between 1721 and 1980 for its holo. The printing
// index is not checked and must be valid for the card's rarity.
std::optional<std::int64_t> nearMint(const Catalogue& catalogue, const CardInfo& card,
                                     std::size_t printing, Market market) {
    if (card.usCents == 0 || (market == Market::eu && card.noEU)) return std::nullopt;
    // Added to a different multiple of ten for each market, so printings and markets vary
    // independently as long as a card has at most ten printings.
    const auto salt = static_cast<std::uint64_t>(printing);
    const PrintingKind& kind = catalogue.rarityOf(card).printings[printing];
    const std::int64_t us =
        scaled(scaled(card.usCents, kind.permille), between(mix(card.seed, 10 + salt), 930, 1070));
    // The other markets start from the US result, variation included, convert it and then apply a
    // spread of their own. They therefore follow the US price without being an exact conversion of
    // it.
    switch (market) {
        case Market::us:
            return us;
        case Market::eu:
            return scaled(convert(us, "USD", "EUR"), between(mix(card.seed, 20 + salt), 820, 1120));
        case Market::jp:
            return scaled(convert(us, "USD", "JPY"), between(mix(card.seed, 30 + salt), 750, 1350));
    }
    return std::nullopt;
}

// Starts from the near mint price and lowers it once per step, using the condition's numeric value
// as the number of steps. From 1000, one step gives 800 to 880 and two give 624 to 748.
std::optional<std::int64_t> conditionPrice(const Catalogue& catalogue, const CardInfo& card,
                                           std::size_t printing, Market market,
                                           Condition condition) {
    std::optional<std::int64_t> price = nearMint(catalogue, card, printing, market);
    if (!price) return std::nullopt;
    // Each step down is a share of the one above, so worse never costs more.
    constexpr std::array<std::pair<std::int64_t, std::int64_t>, 4> steps{
        {{800, 880}, {780, 850}, {700, 800}, {600, 720}}};
    // Must not exceed 4, the number of entries in steps. A value of 0 returns the near mint price
    // unchanged.
    const auto down = static_cast<std::size_t>(condition);
    // The shares depend on the card and the step but not on the printing or market, so a card
    // loses value in the same proportions everywhere.
    for (std::size_t i = 0; i < down; ++i) {
        *price = scaled(*price, between(mix(card.seed, 40 + i), steps[i].first, steps[i].second));
    }
    return price;
}

// Graded prices exist for rank 4 and up outside the EU market, and are multiples of the first
// printing's near mint price. A base of 10000 puts a PSA 10 between 40000 and 60000.
std::vector<GradedPrice> gradedPrices(const Catalogue& catalogue, const CardInfo& card,
                                      Market market) {
    if (market == Market::eu || catalogue.rarityOf(card).rank < 4) return {};
    const std::optional<std::int64_t> base = nearMint(catalogue, card, 0, market);
    if (!base) return {};
    struct Row {
        Grader grader;
        double grade;
        std::int64_t low;
        std::int64_t high;
    };
    constexpr Row rows[] = {{Grader::psa, 10, 4000, 6000},
                            {Grader::psa, 9, 1800, 2400},
                            {Grader::bgs, 9.5, 2500, 3500},
                            {Grader::cgc, 10, 3000, 4200}};
    std::vector<GradedPrice> prices;
    // Goes up by one per row, so the order of the rows decides which draw each gets. A row added
    // at the end leaves the others' prices alone; one added in the middle changes those after it.
    std::uint64_t salt = 50;
    for (const Row& row : rows) {
        prices.push_back({row.grader, row.grade,
                          scaled(*base, between(mix(card.seed, salt++), row.low, row.high))});
    }
    return prices;
}

// The multiplier for a graded copy in thousandths, the same for all cards, unlike the drawn
// multiples in gradedPrices. The tests run from high to low, so 8.5 falls through to the 8 line
// and gives 1300. No grade means 1000, while a grade below 7 counts for less than an ungraded
// copy.
std::int64_t gradePermille(std::optional<double> grade) {
    if (!grade) return 1000;
    if (*grade >= 10) return 4000;
    if (*grade >= 9.5) return 2600;
    if (*grade >= 9) return 1800;
    if (*grade >= 8) return 1300;
    if (*grade >= 7) return 1050;
    return 900;
}

// A price history as factors in millionths of today's price, newest first: element 0 is today and
// element i is i days back. Each day depends only on the seed and the days nearer to today, so a
// longer series begins with the same values as a shorter one. Different salts give separate series
// for the same printing and market; zero days give an empty list.
std::vector<std::int64_t> levels(const CardInfo& card, std::size_t printing, Market market,
                                 std::size_t days, std::uint64_t salt) {
    constexpr std::int64_t one = 1'000'000;
    // Printing times 8 plus market gives each pair its own number as long as market values stay
    // below 8.
    const std::uint64_t seed =
        mix(mix(card.seed, 100 + printing * 8 + static_cast<std::size_t>(market)), salt);
    // A slow drift of its own and a daily wobble, walked back from today.
    const std::int64_t drift = between(mix(seed, 1), -450, 450);
    std::vector<std::int64_t> out;
    out.reserve(days);
    std::int64_t level = one;
    for (std::size_t day = 0; day < days; ++day) {
        // Day 0 is left at exactly one million, so the series meets the current price.
        if (day > 0) {
            const std::int64_t wobble = between(mix(seed, day + 2), -9000, 9000);
            // A day moves by at most 0.945 percent: 450 millionths of drift plus 9000 of wobble.
            // Because the walk goes backwards, a positive drift means the price has been falling
            // towards today. The clamp keeps long series between a seventh and six times the
            // current price.
            level = std::clamp(level * (one + drift + wobble) / one, one / 7, one * 6);
        }
        out.push_back(level);
    }
    return out;
}

// Applies one value from levels() to a current price, rounding halves up and staying at 1 or more.
// A price of 1850 at level 1'020'000 gives 1887.
std::int64_t atLevel(std::int64_t today, std::int64_t level) {
    return std::max<std::int64_t>(1, (today * level + 500'000) / 1'000'000);
}

// MARK: Money

std::optional<std::int64_t> microUnitsPerDollar(std::string_view currency) {
    // Invented and fixed: the demo never fetches a rate.
    static constexpr std::pair<std::string_view, std::int64_t> rates[] = {
        {"AUD", 1'520'000},     {"BRL", 5'050'000},  {"CAD", 1'360'000},   {"CHF", 880'000},
        {"CNY", 7'200'000},     {"CZK", 23'100'000}, {"DKK", 6'860'000},   {"EUR", 920'000},
        {"GBP", 790'000},       {"HKD", 7'800'000},  {"HUF", 360'000'000}, {"IDR", 15'800'000'000},
        {"ILS", 3'700'000},     {"INR", 83'200'000}, {"ISK", 138'000'000}, {"JPY", 150'000'000},
        {"KRW", 1'330'000'000}, {"MXN", 17'100'000}, {"MYR", 4'700'000},   {"NOK", 10'600'000},
        {"NZD", 1'650'000},     {"PHP", 56'000'000}, {"PLN", 4'000'000},   {"RON", 4'580'000},
        {"SEK", 10'500'000},    {"SGD", 1'350'000},  {"THB", 35'800'000},  {"TRY", 32'000'000},
        {"USD", 1'000'000},     {"ZAR", 18'600'000},
    };
    // Rates are millionths of the currency's main unit per dollar, so JPY stands for 150 yen. The
    // code has to match exactly, including upper case; an unlisted one gives nothing.
    for (const auto& [code, rate] : rates) {
        if (code == currency) return rate;
    }
    return std::nullopt;
}

// Prepares the ratio between two currencies' minor units as a fraction of whole numbers, so no
// floating point is involved. A currency without a rate throws.
Conversion::Conversion(std::string_view from, std::string_view to) {
    // Equal codes need no rate, so a currency missing from the table does not throw here.
    if (from == to) return;
    const auto fromRate = microUnitsPerDollar(from);
    const auto toRate = microUnitsPerDollar(to);
    if (!fromRate || !toRate) throw std::invalid_argument("demo catalogue: no rate");
    // Each rate is scaled by its currency's minor digits. From US cents to yen the ratio is
    // 150'000'000 * 1 over 1'000'000 * 100, or 1.5, so 1850 cents become 2775 yen.
    m_numerator = static_cast<__int128>(*toRate) * pow10(minorDigits(to));
    m_denominator = static_cast<__int128>(*fromRate) * pow10(minorDigits(from));
}

std::int64_t Conversion::operator()(__int128 minor) const {
    constexpr __int128 limit = std::numeric_limits<std::int64_t>::max();
    // The product stays far inside 128 bits for any amount that could come out in range.
    const __int128 magnitude = minor < 0 ? -minor : minor;
    if (magnitude > limit * 1000) throw std::overflow_error("demo catalogue: amount out of range");
    // Doubling both sides adds half a unit before the division without losing it to rounding.
    // Working on the magnitude rounds halves away from zero for both signs: at a ratio of 1.5, 1
    // becomes 2 and -1 becomes -2.
    const __int128 rounded = (magnitude * m_numerator * 2 + m_denominator) / (m_denominator * 2);
    // A second check is needed because an amount that passed the first can still grow beyond 64
    // bits through the rate.
    if (rounded > limit) throw std::overflow_error("demo catalogue: amount out of range");
    return static_cast<std::int64_t>(minor < 0 ? -rounded : rounded);
}

// For a single amount. It looks up both rates on each call, so code converting many amounts
// between the same two currencies can keep one Conversion and reuse it.
std::int64_t convert(std::int64_t minor, std::string_view from, std::string_view to) {
    return Conversion(from, to)(minor);
}

}  // namespace marrowby::demo
