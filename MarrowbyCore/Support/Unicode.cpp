#include "MarrowbyCore/Support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace marrowby::Unicode {
namespace {

// The most that reaches ICU in one call: far below its limit, and the UTF-16 copies stay small.
constexpr std::size_t kPieceBytes = std::size_t{1} << 24;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isTrail(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a text longer than `limit` may be cut: before the start of a sequence at most three
// bytes back, so no sequence (valid or not) falls in two. Four trail bytes in a row belong to
// no sequence, and the cut stays at the limit.
std::size_t cutBefore(std::string_view text, std::size_t limit) {
    for (std::size_t back = 0; back <= 3 && back < limit; ++back) {
        if (!isTrail(text[limit - back])) return limit - back;
    }
    return limit;
}

// Calls `map` with consecutive pieces of at most kPieceBytes. A cut goes before a code point for
// which `freshStart` holds (up to 1024 code points back), so that mapping the pieces gives what
// mapping the whole would; without one nearby, before the start of any sequence.
template <class Map, class FreshStart>
void forEachPiece(std::string_view text, Map&& map, FreshStart&& freshStart) {
    while (text.size() > kPieceBytes) {
        std::size_t cut = cutBefore(text, kPieceBytes);
        for (std::size_t at = cut, steps = 0; at > 0 && steps < 1024; ++steps) {
            if (freshStart(codePointAt(text, at).value)) {
                cut = at;
                break;
            }
            at = cutBefore(text, at - 1);
        }
        map(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    map(text);
}

// Case mapping looks around a letter only across cased and case-ignorable characters.
bool endsCaseContext(std::int32_t c) {
    return c >= 0 && !u_hasBinaryProperty(c, UCHAR_CASED) &&
           !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
}

std::int32_t icuLength(std::string_view text) {
    if (text.size() > maxICULength) throw std::length_error("text too long for ICU");
    return static_cast<std::int32_t>(text.size());
}

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), icuLength(text)));
}

std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    it->setText(text);
    return it;
}

}  // namespace

CodePoint codePointAt(std::string_view text, std::size_t pos) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
    if (data[0] < 0x80) return {data[0], pos + 1};
    // ICU's offsets are 32-bit; decode each sequence from a window that starts at it.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - pos, 4));
    std::int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(data, at, window, c);
    return {c < 0 ? -1 : c, pos + static_cast<std::size_t>(at)};
}

std::string repair(std::string_view bytes) {
    std::string out;
    // Any sequence start will do: repair looks at one sequence at a time.
    const auto anyStart = [](std::int32_t) { return true; };
    forEachPiece(
        bytes,
        [&out](std::string_view piece) {
            if (piece.empty()) return;
            // Every byte becomes at most one UTF-16 unit (U+FFFD counts one).
            std::u16string units(piece.size(), u'\0');
            std::int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8WithSub(units.data(), icuLength(piece), &length, piece.data(),
                                 icuLength(piece), 0xFFFD, nullptr, &status);
            if (U_FAILURE(status)) {
                out.append(piece.size(), '?');
            } else {
                icu::UnicodeString(false, units.data(), length).toUTF8String(out);
            }
        },
        anyStart);
    return out;
}

std::string nfc(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    forEachPiece(
        text,
        [&](std::string_view piece) {
            normalizer->normalizeUTF8(0, icu::StringPiece(piece.data(), icuLength(piece)), sink,
                                      nullptr, status);
        },
        // Composition never reaches back across a character with a boundary before it.
        [normalizer](std::int32_t c) { return c >= 0 && normalizer->hasBoundaryBefore(c); });
    return U_FAILURE(status) ? std::string(text) : out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

std::string upper(std::string_view text) {
    std::string out;
    forEachPiece(
        text,
        [&out](std::string_view piece) {
            fromUTF8(piece).toUpper(icu::Locale::getRoot()).toUTF8String(out);
        },
        endsCaseContext);
    return out;
}

std::string lower(std::string_view text) {
    std::string out;
    forEachPiece(
        text,
        [&out](std::string_view piece) {
            fromUTF8(piece).toLower(icu::Locale::getRoot()).toUTF8String(out);
        },
        endsCaseContext);
    return out;
}

namespace {

// In ASCII every byte is a character of its own, except CR LF, which is one; a byte past 0x7F
// may extend the character before it.
bool isASCII(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// The end of the first `count` characters when they and the byte after them are ASCII.
std::optional<std::size_t> asciiPrefixEnd(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at < text.size(); ++i) {
        if (!isASCII(text[at])) return std::nullopt;
        at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    }
    if (at < text.size() && !isASCII(text[at])) return std::nullopt;
    return at;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
    if (text.size() <= maxICULength && std::all_of(text.begin(), text.end(), isASCII)) {
        std::size_t pairs = 0;
        for (std::size_t i = 1; i < text.size(); ++i)
            pairs += text[i - 1] == '\r' && text[i] == '\n';
        return text.size() - pairs;
    }
    // Pieces could split a character and count it twice: longer texts are refused.
    const icu::UnicodeString unicode = fromUTF8(text);
    auto it = characterIterator(unicode);
    if (!it) return static_cast<std::size_t>(unicode.countChar32());
    std::size_t count = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    if (const auto end = asciiPrefixEnd(text, count)) return std::string(text.substr(0, *end));
    if (text.size() > maxICULength) text = text.substr(0, cutBefore(text, maxICULength));
    // Read in place: no UTF-16 copy of a long text for a few characters.
    UErrorCode status = U_ZERO_ERROR;
    UText* utext =
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    const std::unique_ptr<UText, decltype(&utext_close)> owner(utext, &utext_close);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::string(text);
    it->setText(utext, status);
    if (U_FAILURE(status)) return std::string(text);
    std::int32_t end = it->first();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) return std::string(text);
        end = next;
    }
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

std::string excerpt(std::string_view text, std::size_t count) {
    std::string shown = firstCharacters(text, count);
    if (shown.size() < text.size()) shown += "\u2026";
    return shown;
}

bool isValidUTF8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // Most text is ASCII: step over it eight bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t chunk;
            std::memcpy(&chunk, data + i, sizeof chunk);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const CodePoint c = codePointAt(bytes, i);
        if (c.value < 0) return false;
        i = c.next;
    }
    return true;
}

template <class Predicate>
std::string_view trimWhere(std::string_view text, Predicate isBlank) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint c = codePointAt(text, begin);
        if (!isBlank(c.value)) break;
        begin = c.next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence (at most three trail bytes).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (data[start] & 0xC0) == 0x80) --start;
        std::int32_t at = 0;
        UChar32 c = 0;
        U8_NEXT(data + start, at, static_cast<std::int32_t>(end - start), c);
        if (start + static_cast<std::size_t>(at) != end || !isBlank(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view trimBlanks(std::string_view text) {
    return trimWhere(text, [](UChar32 c) {
        return c == 0x09 || c == 0x20 || (c >= 0x80 && u_charType(c) == U_SPACE_SEPARATOR);
    });
}

std::string_view trimWhitespace(std::string_view text) {
    return trimWhere(text, [](UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); });
}

}  // namespace marrowby::Unicode
