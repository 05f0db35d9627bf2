// Text helpers that need Unicode rules: repair, canonical forms, case mapping, user-perceived
// characters. All take and give UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marrowby::Unicode {

// Bytes read as UTF-8, every maximal invalid sequence replaced by U+FFFD.
std::string repair(std::string_view bytes);

// Canonical composition (NFC); ASCII text comes back unchanged without a copy through ICU.
std::string nfc(std::string_view text);

// Whether two texts are canonically equivalent ("é" precomposed or as "e" + U+0301).
bool canonicallyEqual(std::string_view a, std::string_view b);

// Case mapping with the root locale, whatever the process locale says.
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// The number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters.
std::string firstCharacters(std::string_view text, std::size_t count);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// `text` without its leading and trailing blanks: Unicode space separators (U+0020, U+00A0,
// U+3000, ...) and TAB. Line breaks and broken sequences are not blanks. A view into `text`.
std::string_view trimBlanks(std::string_view text);

// `text` without leading and trailing white space in Unicode's sense (the White_Space property:
// blanks and line breaks alike). Broken sequences are not white space. A view into `text`.
std::string_view trimWhitespace(std::string_view text);

}  // namespace marrowby::Unicode
