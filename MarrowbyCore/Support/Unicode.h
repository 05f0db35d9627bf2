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

}  // namespace marrowby::Unicode
