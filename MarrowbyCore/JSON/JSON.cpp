/*
 * Moves values between JSON text and C++ types by two routes. The document route parses into a
 * nlohmann value, and the decode and encode functions convert single values, reporting failures
 * with the path to the value. The direct route appends JSON text to a string or reads it in place
 * through Reader, which throws Unreadable both for broken input and for forms it leaves to the
 * document parser. Both routes share the key conversion, the date rules and the UTF-8 check.
 */
#include "MarrowbyCore/JSON/Coding.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace marrowby {
namespace {

std::string_view kindText(DecodeError::Kind kind) {
    switch (kind) {
        case DecodeError::Kind::keyNotFound:
            return "key not found";
        case DecodeError::Kind::valueNotFound:
            return "value not found";
        case DecodeError::Kind::typeMismatch:
            return "type mismatch";
        case DecodeError::Kind::dataCorrupted:
            return "data corrupted";
    }
    return "decoding error";
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Upper-cases the first character of a piece when it is a letter; the rest stays as it is.
void appendCapitalised(std::string_view piece, std::string& out) {
    const auto first = static_cast<unsigned char>(piece.front());
    if (first < 0x80) {
        // Lower-case ASCII letters lie 32 above their capitals, so 'a' (97) becomes 'A' (65).
        // Digits, signs and capitals pass unchanged.
        out += isAsciiLetter(piece.front()) && first >= 'a' ? static_cast<char>(first - 32)
                                                            : piece.front();
        out.append(piece.substr(1));
        return;
    }
    std::int32_t offset = 0;
    UChar32 cp = 0;
    // Moves offset past the whole first character, and gives a negative cp when the bytes are
    // malformed; such a piece is copied as it is.
    U8_NEXT(piece.data(), offset, static_cast<std::int32_t>(piece.size()), cp);
    if (cp < 0 || !u_isalpha(cp)) {
        out.append(piece);
        return;
    }
    // Full case mapping works on a string because one character can become several: "ß" turns into
    // "SS". The root locale keeps the result independent of the machine's language.
    icu::UnicodeString upper(cp);
    upper.toUpper(icu::Locale::getRoot());
    upper.toUTF8String(out);
    out.append(piece.substr(static_cast<std::size_t>(offset)));
}

// Splits at underscores, keeps the first non-empty piece as written and capitalises the later
// ones: "market_value" gives "marketValue" and "_id_" gives "id". Different keys can meet in one
// result, as "a_b" and "a__b" both give "aB". The key must not point into out, which is cleared
// first.
void camelCaseInto(std::string_view key, std::string& out) {
    out.clear();
    bool first = true;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('_', start);
        if (end == std::string_view::npos) end = key.size();
        const std::string_view piece = key.substr(start, end - start);
        if (!piece.empty()) {
            if (first) {
                out.append(piece);
                first = false;
            } else {
                appendCapitalised(piece, out);
            }
        }
        start = end + 1;
    }
    if (first) out.assign(key);  // no pieces: empty or underscores only
}

std::string_view typeName(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "a Boolean";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return "a number";
        default:
            return "an unsupported value";
    }
}

// Keys with an integer value go in brackets and the others are joined by dots, as in
// "items[3].price". An empty path gives empty text.
std::string pathToText(const std::vector<AnyKey>& path) {
    std::string text;
    for (const auto& key : path) {
        if (key.intValue) {
            text += '[' + key.stringValue + ']';
        } else {
            if (!text.empty()) text += '.';
            text += key.stringValue;
        }
    }
    return text;
}

// The path is linked from the innermost step to the outermost, so the keys are collected backwards
// and then reversed. An index of zero or more marks an array step; a negative one means the step
// has a name. A null path gives an empty list.
std::vector<AnyKey> materialise(const JSON::detail::Path* path) {
    std::vector<AnyKey> keys;
    for (const auto* p = path; p != nullptr; p = p->parent) {
        keys.push_back(p->index >= 0 ? AnyKey::index(p->index)
                                     : AnyKey::named(std::string(p->key)));
    }
    return {keys.rbegin(), keys.rend()};
}

}  // namespace

DecodeError::DecodeError(Kind kind, std::vector<AnyKey> codingPath, std::string debugDescription)
    : m_kind(kind),
      m_codingPath(std::move(codingPath)),
      m_debugDescription(std::move(debugDescription)) {
    // Built from the members, since the parameters have been moved from by now. A full text reads
    // "type mismatch at items[3].price: expected a number but found a string"; the path and the
    // detail drop out when empty.
    m_description = std::string(kindText(m_kind));
    const std::string path = pathText();
    if (!path.empty()) m_description += " at " + path;
    if (!m_debugDescription.empty()) m_description += ": " + m_debugDescription;
}

std::string DecodeError::pathText() const {
    return pathToText(m_codingPath);
}

namespace JSON {

std::string camelCaseKey(std::string_view key) {
    std::string out;
    camelCaseInto(key, out);
    return out;
}

// Puts an underscore before a capital that starts a run, or that ends a run and begins a new word:
// "baseURLPath" becomes "base_url_path". It is not an exact inverse of camelCaseKey, which turns
// that result into "baseUrlPath".
std::string snakeCaseKey(std::string_view name) {
    const auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    std::string out;
    out.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The test on i keeps a leading capital free of an underscore and keeps name[i - 1] in
        // range.
        if (i > 0 && isUpper(c)) {
            const bool startsRun = !isUpper(name[i - 1]);
            const bool endsRunBeforeLower = i + 1 < name.size() && isLower(name[i + 1]);
            if (startsRun || endsRunBeforeLower) out += '_';
        }
        out += isUpper(c) ? static_cast<char>(c + 32) : c;
    }
    return out;
}

// Brings a fraction of seconds to three digits so that parseISOFractional can accept it; the zone
// text after the digits is kept.
std::string normalizeFraction(std::string_view text) {
    const std::size_t dot = text.find('.');
    // The date and time up to the seconds take 19 characters, so an earlier dot cannot start a
    // fraction and the text is left alone.
    if (dot == std::string_view::npos || dot < 19) return std::string(text);
    std::size_t end = dot + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::string digits(text.substr(dot + 1, end - dot - 1));
    // Pads or cuts: "5" becomes "500" and "123456" becomes "123". Cutting instead of rounding
    // means .9996 stays at .999 and never carries into the seconds.
    digits.resize(3, '0');
    std::string out(text.substr(0, dot + 1));
    out += digits;
    out += text.substr(end);
    return out;
}

std::optional<Date> parseDate(std::string_view text) {
    const std::string normalised = normalizeFraction(text);
    // The three forms exclude each other: the first needs a dot at position 19, the second a zone
    // there, and the third exactly ten characters. The order therefore does not change the result.
    if (auto date = parseISOFractional(normalised)) return date;
    if (auto date = parseISOPlain(normalised)) return date;
    return dateFromDay(normalised);
}

// Counts open brackets in one pass without recursion, and returns false at the first one beyond
// maxDepth: with a limit of 2, "[[[" fails at the third. It does not check that the brackets match
// or that the JSON is valid.
bool nestsWithin(std::string_view bytes, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            // An escape covers just the next character. In a string that ends with two backslashes
            // and a quote, the second backslash is the escaped one and the quote still closes the
            // string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) return false;
                break;
            case ']':
            case '}':
                // Stops at zero, otherwise stray closing brackets would earn room for deeper
                // nesting later on.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

nlohmann::json parseDocument(std::string_view bytes) {
    using nlohmann::json;
    // Too deep a document gives the same discarded value as a syntax error, so callers need one
    // is_discarded() check for both.
    if (!nestsWithin(bytes)) return json(json::value_t::discarded);
    return json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

namespace detail {

// Always throws, and the code after its calls relies on that. The linked path is copied into a
// list of keys only at this point, so values that decode well do not pay for it.
void fail(DecodeError::Kind kind, const Path* path, std::string description) {
    throw DecodeError(kind, materialise(path), std::move(description));
}

void typeMismatch(const Path* path, std::string_view expected, const json& found) {
    fail(DecodeError::Kind::typeMismatch, path,
         "expected " + std::string(expected) + " but found " + std::string(typeName(found)));
}

// Gives messages such as "cannot encode text that is not UTF-8 at items[2].name"; at the root the
// " at " part is left out.
void encodeFailure(const Path* path, std::string_view what) {
    const std::string at = pathToText(materialise(path));
    throw EncodeError("cannot encode " + std::string(what) + (at.empty() ? "" : " at " + at));
}

// The returned view points into scratch and holds only until scratch is changed again.
std::string_view convertKey(std::string_view key, std::string& scratch) {
    camelCaseInto(key, scratch);
    return scratch;
}

bool isValidUTF8(std::string_view text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        if (static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) < 0x80) {
            ++i;
            continue;
        }
        UChar32 cp = 0;
        // Steps over a whole multi-byte sequence at a time. A cut-off, overlong or surrogate
        // sequence gives a negative cp.
        U8_NEXT(text.data(), i, length, cp);
        if (cp < 0) return false;
    }
    return true;
}

// Accepts each of the three ways the library stores a number, as long as the value is whole and
// fits. A number that does not fit is reported as corrupted data, a value of another kind as a
// type mismatch.
std::int64_t decodeInt(const json& value, const Path* path) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return value.get_ref<const json::number_integer_t&>();
        case json::value_t::number_unsigned: {
            const auto u = value.get_ref<const json::number_unsigned_t&>();
            // 9223372036854775807 still passes; one more is refused, since the cast would turn it
            // negative.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return static_cast<std::int64_t>(u);
            }
            fail(DecodeError::Kind::dataCorrupted, path,
                 "number " + std::to_string(u) + " does not fit in a 64-bit integer");
        }
        case json::value_t::number_float: {
            // 12.0 and 1e3 are whole numbers written another way; 12.5 is not.
            const double d = value.get_ref<const json::number_float_t&>();
            // The upper bound is exclusive because 2^63 is an exact double but one too large for
            // the integer, while -2^63 fits. The range must be checked before the cast, which is
            // undefined for values outside it.
            if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
                d < 9223372036854775808.0) {
                return static_cast<std::int64_t>(d);
            }
            fail(DecodeError::Kind::dataCorrupted, path,
                 "number " + value.dump() + " does not fit in a 64-bit integer");
        }
        default:
            typeMismatch(path, "an integer", value);
    }
}

// Whole numbers are accepted too, but beyond 2^53 they may be rounded: 9007199254740993 becomes
// 9007199254740992.
double decodeDouble(const json& value, const Path* path) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return static_cast<double>(value.get_ref<const json::number_integer_t&>());
        case json::value_t::number_unsigned:
            return static_cast<double>(value.get_ref<const json::number_unsigned_t&>());
        case json::value_t::number_float:
            return value.get_ref<const json::number_float_t&>();
        default:
            typeMismatch(path, "a number", value);
    }
}

Date decodeDate(const json& value, const Path* path) {
    if (!value.is_string()) typeMismatch(path, "a date string", value);
    const auto& text = value.get_ref<const std::string&>();
    if (auto date = parseDate(text)) return *date;
    // The message shows the text after normalising, so a fraction sent as ".5" appears as ".500".
    fail(DecodeError::Kind::dataCorrupted, path, "bad date " + normalizeFraction(text));
}

json encodeDouble(double value, const Path* path) {
    // JSON has no form for NaN or infinity, and the library would write null in their place.
    if (!std::isfinite(value)) encodeFailure(path, "a number that is not finite");
    return json(value);
}

json encodeString(const std::string& value, const Path* path) {
    // Checked here, where the path is known; dump would also refuse the text but could not say
    // where it sits.
    if (!isValidUTF8(value)) encodeFailure(path, "text that is not UTF-8");
    return json(value);
}

json encodeDate(Date value, const Path* path) {
    auto text = formatISOFractional(value);
    if (!text) encodeFailure(path, "a date outside the years 0000 to 9999");
    return json(std::move(*text));
}

// ---- Direct writer ---------------------------------------------------------------------------

bool appendString(std::string& out, std::string_view text) {
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii && !isValidUTF8(text)) return false;
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Ordinary bytes are only passed over and later copied as one block. For a"b the block "a"
        // is copied, then the escaped quote, and the final append adds "b".
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            default: {
                constexpr char kHex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
    return true;
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Returns false and appends nothing for NaN or infinity. A whole value keeps its fraction, so 12
// is written as 12.0.
bool appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    // The document's own shortest form, so the bytes stay the same.
    char buffer[64];
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    return true;
}

bool appendDate(std::string& out, Date value) {
    char buffer[isoFractionalLength];
    // Formatting goes to a local buffer first, so a year out of range leaves out unchanged.
    if (!formatISOFractional(value, buffer)) return false;
    out += '"';
    out.append(buffer, sizeof buffer);
    out += '"';
    return true;
}

// ---- Direct reader ---------------------------------------------------------------------------

namespace {

// Deeper nesting in a value nobody reads is left to the document parser.
constexpr int kMaxSkipDepth = 256;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Skips whitespace and shows the next byte without taking it. '\0' means the end of input, but a
// real zero byte looks the same, so callers that care also compare m_at with m_end.
char Reader::peek() {
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
    return m_at < m_end ? *m_at : '\0';
}

void Reader::expect(char c) {
    if (peek() != c || m_at == m_end) throw Unreadable{};
    ++m_at;
}

bool Reader::consume(char c) {
    if (peek() != c || m_at == m_end) return false;
    ++m_at;
    return true;
}

// Returns false and takes nothing when the next value does not start with 'n', so the caller can
// go on to read it. Any other word with that first letter throws.
bool Reader::null() {
    if (peek() != 'n') return false;
    if (m_end - m_at < 4 || std::memcmp(m_at, "null", 4) != 0) throw Unreadable{};
    m_at += 4;
    return true;
}

// The result is the value that was read; a failure is always an exception, never false.
bool Reader::boolean() {
    const char c = peek();
    if (c == 't' && m_end - m_at >= 4 && std::memcmp(m_at, "true", 4) == 0) {
        m_at += 4;
        return true;
    }
    if (c == 'f' && m_end - m_at >= 5 && std::memcmp(m_at, "false", 5) == 0) {
        m_at += 5;
        return false;
    }
    throw Unreadable{};
}

// Without escapes the result is a view straight into the input. With an escape the text is rebuilt
// in scratch, and the view holds only until scratch changes, so a caller that needs two strings at
// once must copy the first.
std::string_view Reader::string(std::string& scratch) {
    if (peek() != '"') throw Unreadable{};
    const char* start = ++m_at;
    bool ascii = true;
    while (m_at < m_end) {
        const auto c = static_cast<unsigned char>(*m_at);
        if (c == '"') {
            const std::string_view text(start, static_cast<std::size_t>(m_at - start));
            ++m_at;
            if (!ascii && !isValidUTF8(text)) throw Unreadable{};
            return text;
        }
        if (c == '\\') break;
        if (c < 0x20) throw Unreadable{};
        if (c >= 0x80) ascii = false;
        ++m_at;
    }
    // Reached at the first backslash or at the end of input. The part already scanned is copied
    // and the second loop goes on from there, keeping the ascii flag; at the end of input that
    // loop does not run and the last throw applies.
    scratch.assign(start, m_at);
    while (m_at < m_end) {
        const auto c = static_cast<unsigned char>(*m_at++);
        if (c == '"') {
            if (!ascii && !isValidUTF8(scratch)) throw Unreadable{};
            return scratch;
        }
        // m_at is already past c, so being at the end means the closing quote is missing. The
        // check also guarantees that the byte after a backslash exists.
        if (c < 0x20 || m_at == m_end) throw Unreadable{};
        if (c >= 0x80) ascii = false;
        if (c != '\\') {
            scratch += static_cast<char>(c);
            continue;
        }
        switch (*m_at++) {
            case '"':
                scratch += '"';
                break;
            case '\\':
                scratch += '\\';
                break;
            case '/':
                scratch += '/';
                break;
            case 'b':
                scratch += '\b';
                break;
            case 'f':
                scratch += '\f';
                break;
            case 'n':
                scratch += '\n';
                break;
            case 'r':
                scratch += '\r';
                break;
            case 't':
                scratch += '\t';
                break;
            default:
                // \u escapes (and their surrogate rules) are left to the document parser.
                throw Unreadable{};
        }
    }
    throw Unreadable{};
}

// Checks the JSON number grammar before any conversion, since from_chars alone would also take
// "inf" or leading zeros. The token is a view into the input.
std::string_view Reader::numberToken() {
    peek();
    const char* start = m_at;
    if (m_at < m_end && *m_at == '-') ++m_at;
    if (m_at == m_end || !isDigit(*m_at)) throw Unreadable{};
    // A leading zero stands alone: "012" gives the token "0" and leaves "12" for the next call to
    // refuse.
    if (*m_at++ != '0') {
        while (m_at < m_end && isDigit(*m_at)) ++m_at;
    }
    if (m_at < m_end && *m_at == '.') {
        ++m_at;
        if (m_at == m_end || !isDigit(*m_at)) throw Unreadable{};
        while (m_at < m_end && isDigit(*m_at)) ++m_at;
    }
    if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
        ++m_at;
        if (m_at < m_end && (*m_at == '+' || *m_at == '-')) ++m_at;
        if (m_at == m_end || !isDigit(*m_at)) throw Unreadable{};
        while (m_at < m_end && isDigit(*m_at)) ++m_at;
    }
    return {start, static_cast<std::size_t>(m_at - start)};
}

std::int64_t Reader::integer() {
    const std::string_view token = numberToken();
    std::int64_t value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    // A fraction, an exponent or a number past 64 bits: the document decoder's rules apply.
    if (result.ec != std::errc() || result.ptr != token.data() + token.size()) throw Unreadable{};
    return value;
}

double Reader::number() {
    const std::string_view token = numberToken();
    const char* end = token.data() + token.size();
    // Whole numbers go through a 64-bit integer first, as in decodeDouble, so both routes round
    // large values alike.
    if (token.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t whole = 0;
        const auto result = std::from_chars(token.data(), end, whole);
        if (result.ec != std::errc() || result.ptr != end) throw Unreadable{};
        return static_cast<double>(whole);
    }
    double value = 0;
    const auto result = std::from_chars(token.data(), end, value);
    // A value outside the range of a double, such as 1e999, is refused here.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        throw Unreadable{};
    }
    return value;
}

// Moves past one value of any kind while still checking its syntax, and calls itself for nested
// values. All levels share one scratch string, which works because no level keeps the text it
// read.
void Reader::skipValue() {
    thread_local std::string scratch;
    switch (peek()) {
        case '"':
            string(scratch);
            return;
        case 't':
        case 'f':
            boolean();
            return;
        case 'n':
            null();
            return;
        case '{':
        case '[': {
            // 256 open levels pass and the 257th throws, which bounds the recursion.
            if (++m_depth > kMaxSkipDepth) throw Unreadable{};
            const bool object = *m_at++ == '{';
            const char close = object ? '}' : ']';
            // An empty container is handled first because the loop expects at least one element.
            // For the same reason "[1,]" throws: after the comma a value must follow.
            if (!consume(close)) {
                do {
                    if (object) {
                        string(scratch);
                        expect(':');
                    }
                    skipValue();
                } while (consume(','));
                expect(close);
            }
            --m_depth;
            return;
        }
        default: {
            // Whatever is left must be a number; a stray character or the end of input makes
            // numberToken throw.
            const std::string_view token = numberToken();
            // The parser refuses numbers that overflow a double; those need a fraction, an
            // exponent or many digits.
            if (token.size() > 18 || token.find_first_of(".eE") != std::string_view::npos) {
                // This reader is already past the token, so a second one runs over the token's
                // bytes just for the range check in number().
                Reader again(token.data(), token.data() + token.size());
                again.number();
            }
        }
    }
}

// Only whitespace may follow the value. The second test tells a zero byte in the input from the
// real end.
void Reader::finish() {
    if (peek() != '\0' || m_at != m_end) throw Unreadable{};
}

// Follows the same date rules as decodeDate, but the failure carries neither path nor text.
Date readDate(std::string_view text) {
    if (auto date = parseDate(text)) return *date;
    throw Unreadable{};
}

json parse(std::string_view bytes) {
    // The parser runs with exceptions off and marks a failure as a discarded value, which becomes
    // a DecodeError with an empty path.
    json value = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) {
        throw DecodeError(DecodeError::Kind::dataCorrupted, {},
                          "the given data was not valid JSON");
    }
    return value;
}

std::string dump(const json& value) {
    try {
        // Compact output with UTF-8 left unescaped; the strict handler throws on malformed text
        // instead of replacing it.
        return value.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& e) {
        // Every string was checked while encoding; this only guards against a missed path.
        throw EncodeError(std::string("cannot encode: ") + e.what());
    }
}

}  // namespace detail
}  // namespace JSON
}  // namespace marrowby
