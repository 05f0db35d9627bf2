// Text helpers that need Unicode rules: repair, canonical forms, case mapping, user-perceived
// characters. All take and give UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marrowby::Unicode {

// ICU counts in 32-bit ints: longer texts are mapped in pieces, or refused where pieces would
// change the answer.
inline constexpr std::size_t maxICULength = 0x7FFFFFFF;

// Bytes read as UTF-8, every maximal invalid sequence replaced by U+FFFD. Any length.
std::string repair(std::string_view bytes);

// Canonical composition (NFC); ASCII text comes back unchanged without a copy through ICU.
std::string nfc(std::string_view text);

// Whether two texts are canonically equivalent ("é" precomposed or as "e" + U+0301).
bool canonicallyEqual(std::string_view a, std::string_view b);

// Case mapping with the root locale, whatever the process locale says.
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// The number of user-perceived characters (grapheme clusters). Throws std::length_error past
// maxICULength.
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters, read from at most the first maxICULength bytes.
std::string firstCharacters(std::string_view text, std::size_t count);

// A quote of `text` that stays short: its first `count` user-perceived characters, with "…"
// after them when that cut anything off.
std::string excerpt(std::string_view text, std::size_t count);

// One step through UTF-8: the code point that starts at `pos` (before the end), or -1 for an
// ill-formed sequence, and where the next one starts (past the maximal invalid part).
struct CodePoint {
    std::int32_t value;
    std::size_t next;
};
CodePoint codePointAt(std::string_view text, std::size_t pos);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// `text` without its leading and trailing blanks: Unicode space separators (U+0020, U+00A0,
// U+3000, ...) and TAB. Line breaks and broken sequences are not blanks. A view into `text`.
std::string_view trimBlanks(std::string_view text);

// `text` without leading and trailing white space in Unicode's sense (the White_Space property:
// blanks and line breaks alike). Broken sequences are not white space. A view into `text`.
std::string_view trimWhitespace(std::string_view text);

}  // namespace marrowby::Unicode
