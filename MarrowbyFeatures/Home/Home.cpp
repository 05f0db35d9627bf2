/*
 * Turns games, sets and shelves into the lines and stops of a map. floor() selects a game's newest
 * sets, lines() drops empty floors, sorts the rest and has line() pick the stops, and
 * isInterchange() compares the last stops of two neighbouring lines by date and nameKey().
 * shelfOfTheDay() is independent of these and picks one shelf by date. The results depend only on
 * the arguments; the thread-local objects behind nameKey() just save repeated allocation.
 */
#include "MarrowbyFeatures/Home/Home.h"

#include "MarrowbyUI/Games/ShelfOrder.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace marrowby::Home {

Floor floor(const Game& game, std::vector<CardSet> sets, std::string_view today) {
    auto ordered = ShelfOrder::order(
        game.slug, std::move(sets),
        [](const CardSet& set) -> const std::string& { return set.code; },
        [](const CardSet& set) -> const std::optional<std::string>& { return set.series; },
        [](const CardSet& set) -> const std::optional<std::string>& { return set.releaseDate; });
    Floor result{game, {}};
    // The sets are already in shelf order, so stopping at floorSize keeps the first ones that
    // qualify. Sets skipped by the two tests below do not use up a place.
    for (CardSet& set : ordered.sets) {
        if (result.newest.size() == floorSize) break;
        if (set.cards < minimumSetCards) continue;
        // A set without a date is kept, and so is one dated today.
        if (set.releaseDate && std::string_view(*set.releaseDate) > today) continue;
        result.newest.push_back(std::move(set));
    }
    return result;
}

int gameIndex(std::string_view slug) {
    const auto& order = ShelfOrder::gameOrder;
    // For an unknown slug find() returns the end, so the result is the size of the order and
    // unknown games tie.
    return static_cast<int>(std::find(order.begin(), order.end(), slug) - order.begin());
}

std::vector<Line> lines(const std::vector<Floor>& floors, const std::vector<Shelf>& shelves) {
    // Pointers into `floors` let the sort move addresses rather than whole floors; they are not
    // used after this call.
    std::vector<const Floor*> kept;
    kept.reserve(floors.size());
    for (const Floor& f : floors) {
        if (!f.newest.empty()) kept.push_back(&f);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Floor* a, const Floor* b) {
        return gameIndex(a->game.slug) < gameIndex(b->game.slug);
    });
    std::vector<Line> result;
    result.reserve(kept.size());
    for (const Floor* f : kept) result.push_back(line(*f, shelves));
    return result;
}

Line line(const Floor& floor, const std::vector<Shelf>& shelves) {
    const auto shelf = std::find_if(shelves.begin(), shelves.end(),
                                    [&](const Shelf& s) { return s.game == floor.game.slug; });
    std::vector<std::int64_t> arriving;
    // One-based place of the shelf's set on the floor; 0 means there is no shelf or its set is not
    // on the floor.
    std::size_t position = 0;
    if (shelf != shelves.end()) {
        // A priced shelf names its arriving sets itself; on a fallback shelf every set of the
        // floor counts as arriving.
        if (shelf->priced) {
            arriving = shelf->arriving;
        } else {
            for (const CardSet& set : floor.newest) arriving.push_back(set.id);
        }
        const auto at = std::find_if(floor.newest.begin(), floor.newest.end(),
                                     [&](const CardSet& set) { return set.id == shelf->set.id; });
        if (at != floor.newest.end())
            position = static_cast<std::size_t>(at - floor.newest.begin()) + 1;
    }
    // Three stops are normal, and a fourth appears only when the shelf's set would otherwise be
    // left out. With four sets, position 2 gives 3 stops and position 4 gives 4; a floor of two
    // sets gives 2.
    const std::size_t n = std::min(position >= 4 ? position : std::size_t{3}, floor.newest.size());
    Line result{floor.game.slug, floor, {}};
    result.stops.reserve(n);
    // Walks backwards to turn newest first into oldest first: n = 3 visits 2, 1, 0. Testing before
    // the decrement keeps the unsigned index from wrapping.
    for (std::size_t i = n; i-- > 0;) {
        const CardSet& set = floor.newest[i];
        const bool isArriving =
            std::find(arriving.begin(), arriving.end(), set.id) != arriving.end();
        result.stops.push_back(Stop{set, isArriving});
    }
    return result;
}

std::size_t dayIndex(Date now, std::size_t count) {
    // The day truncates toward zero; the index is a floored modulo so that days before 1970
    // still pick a candidate.
    const std::int64_t day = now.time_since_epoch().count() / 86'400'000;
    const auto n = static_cast<std::int64_t>(count);
    // With 3 candidates, day 7 gives 1. Day -1 gives -1 % 3 = -1, and (-1 + 3) % 3 = 2.
    return static_cast<std::size_t>(((day % n) + n) % n);
}

// Unpriced shelves are considered only when none is priced. The pick stays the same all day as
// long as the candidates and their order do; an empty list gives no shelf.
std::optional<Shelf> shelfOfTheDay(const std::vector<Shelf>& shelves, Date now) {
    std::vector<const Shelf*> candidates;
    for (const Shelf& s : shelves) {
        if (s.priced) candidates.push_back(&s);
    }
    if (candidates.empty()) {
        for (const Shelf& s : shelves) candidates.push_back(&s);
    }
    if (candidates.empty()) return std::nullopt;
    return *candidates[dayIndex(now, candidates.size())];
}

namespace {

bool isKeyChar(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// An iterator holds the text it works on, so threads cannot share one. If creation fails, the null
// is kept and returned for the rest of the thread's life.
icu::BreakIterator* characterBreaks() {
    // Making an iterator costs more than a key: one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return it.get();
}

}  // namespace

// Plain ASCII takes a short path without ICU. Other names are folded for width and case,
// decomposed and stripped of accents, and then only single ASCII letters and digits are kept:
// "Café-2" becomes "cafe2". The key is empty if nothing remains or if an ICU step fails.
std::string nameKey(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string key;
    if (ascii) {
        // The CR LF pair is one cluster of two code points, but neither is kept anyway.
        key.reserve(name.size());
        for (const char c : name) {
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (isKeyChar(static_cast<unsigned char>(lower))) key.push_back(lower);
        }
        return key;
    }

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) return key;

    // Buffers kept per thread: a key is made on every interchange test.
    thread_local icu::UnicodeString folded;
    thread_local icu::UnicodeString decomposed;
    thread_local icu::UnicodeString stripped;
    thread_local icu::UnicodeString mapping;

    // Width only: whole-text compatibility folding would also fold ligatures and circled digits.
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    // The buffer still holds the previous name of this thread and has to be emptied; the same goes
    // for `stripped` below.
    folded.remove();
    for (std::int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        // A full-width "Ａ" becomes "A", while "①" stays as it is and is dropped by the letter and
        // digit test at the end.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getDecomposition(c, mapping))
            folded.append(mapping);
        else
            folded.append(c);
    }
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString* text = &folded;
    // Text that is already decomposed is used in place, without a copy.
    if (!nfd->isNormalized(folded, status)) {
        nfd->normalize(folded, decomposed, status);
        text = &decomposed;
    }
    if (U_FAILURE(status)) return key;
    stripped.remove();
    for (std::int32_t i = 0; i < text->length();) {
        const UChar32 c = text->char32At(i);
        i += U16_LENGTH(c);
        // Works only after decomposition: before it, "é" can be a single code point with no
        // separate mark to remove.
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
    }

    icu::BreakIterator* it = characterBreaks();
    if (!it) return key;
    it->setText(stripped);
    for (std::int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
         start = end, end = it->next()) {
        UChar32 c = stripped.char32At(start);
        // Skips a cluster of several code points as a whole. A digit inside an enclosing keycap
        // mark, for example, does not count as that digit, because such a mark is not a
        // non-spacing one and is still there.
        if (end - start != U16_LENGTH(c)) continue;
        // Lower case in the root locale: folding leaves no upper-case ASCII but this keeps the
        // rule whatever the folding gave.
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (isKeyChar(static_cast<char32_t>(c))) key.push_back(static_cast<char>(c));
    }
    return key;
}

bool isInterchange(const std::vector<Line>& lines, std::ptrdiff_t i) {
    // The index is signed so that -1 can be asked about and answered with false. With four lines,
    // 0 to 2 are valid, since the last line has no successor.
    if (i < 0 || i + 1 >= static_cast<std::ptrdiff_t>(lines.size())) return false;
    const Line& a = lines[static_cast<std::size_t>(i)];
    const Line& b = lines[static_cast<std::size_t>(i) + 1];
    if (a.stops.empty() || b.stops.empty()) return false;
    const CardSet& x = a.stops.back().set;
    const CardSet& y = b.stops.back().set;
    // Two undated sets do not match. The dates are compared first, which spares making two keys
    // for most pairs that differ.
    if (!x.releaseDate || !y.releaseDate || *x.releaseDate != *y.releaseDate) return false;
    return nameKey(x.name) == nameKey(y.name);
}

}  // namespace marrowby::Home
