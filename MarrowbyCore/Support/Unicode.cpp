#include "MarrowbyCore/Support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace marrowby::Unicode {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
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
    if (bytes.empty()) return {};
    // Every byte becomes at most one UTF-16 unit (U+FFFD counts one).
    std::u16string units(bytes.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<std::int32_t>(units.size()), &length,
                         bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) return std::string(bytes.size(), '?');
    return toUTF8(icu::UnicodeString(false, units.data(), length));
}

std::string nfc(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString normal = normalizer->normalize(fromUTF8(text), status);
    return U_FAILURE(status) ? std::string(text) : toUTF8(normal);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

std::string upper(std::string_view text) {
    return toUTF8(fromUTF8(text).toUpper(icu::Locale::getRoot()));
}

std::string lower(std::string_view text) {
    return toUTF8(fromUTF8(text).toLower(icu::Locale::getRoot()));
}

std::size_t characterCount(std::string_view text) {
    const icu::UnicodeString unicode = fromUTF8(text);
    auto it = characterIterator(unicode);
    if (!it) return static_cast<std::size_t>(unicode.countChar32());
    std::size_t count = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    const icu::UnicodeString unicode = fromUTF8(text);
    auto it = characterIterator(unicode);
    if (!it) return std::string(text);
    std::int32_t end = it->first();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) return std::string(text);
        end = next;
    }
    return toUTF8(unicode.tempSubString(0, end));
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

std::string_view trimBlanks(std::string_view text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto isBlank = [](UChar32 c) {
        return c == 0x09 || c == 0x20 || (c >= 0x80 && u_charType(c) == U_SPACE_SEPARATOR);
    };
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

}  // namespace marrowby::Unicode
