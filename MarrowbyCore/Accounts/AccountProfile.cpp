#include "MarrowbyCore/Accounts/AccountProfile.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>

MARROWBY_JSON_CODING(marrowby::AccountProfile)

namespace marrowby {

namespace {

// Title case of one code point (given as its UTF-8 bytes), root locale.
std::string titleCase(std::string_view codePoint) {
    UChar source[4];
    int32_t sourceLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(source, 4, &sourceLength, codePoint.data(),
                  static_cast<int32_t>(codePoint.size()), &status);
    if (U_FAILURE(status)) return std::string(codePoint);
    UChar mapped[16];
    status = U_ZERO_ERROR;
    // A title-case mapping can expand ("ŉ" becomes two code points); 16 units is plenty.
    const int32_t mappedLength =
        u_strToTitle(mapped, 16, source, sourceLength, nullptr, "", &status);
    if (U_FAILURE(status)) return std::string(codePoint);
    char out[64];
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out, 64, &outLength, mapped, mappedLength, &status);
    if (U_FAILURE(status)) return std::string(codePoint);
    return std::string(out, static_cast<std::size_t>(outLength));
}

// Each word (split at white space, which stays as it is) with its first character in title case
// and the rest in lower case.
std::string capitalized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            out.append(text.substr(start, i - start));
            continue;
        }
        // A word: its first code point, then everything up to the next white space.
        int32_t end = i;
        while (end < length) {
            int32_t next = end;
            UChar32 d = 0;
            U8_NEXT(bytes, next, length, d);
            if (d >= 0 && u_isUWhiteSpace(d)) break;
            end = next;
        }
        const std::string_view first = text.substr(start, i - start);
        out += c >= 0 ? titleCase(first) : std::string(first);
        out += Unicode::lower(text.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace

std::string AccountProfile::displayName() const {
    if (name && !name->empty()) return *name;
    if (email) return *email;
    return "Your Tesmira account";
}

std::vector<std::string> AccountProfile::providerNames() const {
    std::vector<std::string> names;
    if (!identities) return names;
    names.reserve(identities->size());
    for (const Identity& identity : *identities) {
        if (identity.provider == "apple") {
            names.emplace_back("Apple");
        } else if (identity.provider == "google") {
            names.emplace_back("Google");
        } else if (identity.provider == "email") {
            names.emplace_back("Email");
        } else {
            names.push_back(capitalized(identity.provider));
        }
    }
    return names;
}

bool AccountProfile::usesPrivateRelay() const {
    if (!identities) return false;
    for (const Identity& identity : *identities) {
        if (identity.privateRelay.value_or(false)) return true;
    }
    return false;
}

}  // namespace marrowby
