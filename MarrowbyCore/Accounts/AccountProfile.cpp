#include "MarrowbyCore/Accounts/AccountProfile.h"

#include "MarrowbyCore/JSON/Coding.h"
#include "MarrowbyCore/Support/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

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
    const auto isSpace = [](std::int32_t c) { return c >= 0 && u_isUWhiteSpace(c); };
    for (std::size_t at = 0; at < text.size();) {
        const Unicode::CodePoint c = Unicode::codePointAt(text, at);
        const std::string_view first = text.substr(at, c.next - at);
        if (isSpace(c.value)) {
            out.append(first);
            at = c.next;
            continue;
        }
        // A word: its first code point, then everything up to the next white space.
        std::size_t end = c.next;
        while (end < text.size()) {
            const Unicode::CodePoint d = Unicode::codePointAt(text, end);
            if (isSpace(d.value)) break;
            end = d.next;
        }
        out += c.value >= 0 ? titleCase(first) : std::string(first);
        out += Unicode::lower(text.substr(c.next, end - c.next));
        at = end;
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
