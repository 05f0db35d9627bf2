/*
 * Turns usage events into a name and a map of string or integer parameters, and hands them to one
 * process-wide sink. log() copies the sink pointer out of the locked slot, asks the event for its
 * name and parameters, passes the parameters through TelemetryScrub::clean() and calls send(). The
 * slot is the one piece of shared state here; events are plain values. A new event needs a payload
 * type, a factory and a lambda in both name() and parameters(). TelemetryPolicy stands apart from
 * this path: log() does not consult it.
 */
#include "MarrowbyCore/Telemetry/Telemetry.h"

#include "MarrowbyCore/Support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace marrowby {
namespace {

// Inherits the call operator of each lambda, so std::visit picks one by the payload's active type.
// A payload type that no lambda accepts fails to compile, which keeps name() and parameters()
// complete.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The slot and its lock, made once on first use (thread-safe static initialisation).
struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<TelemetrySink> sink;
};

// A function-local static, so install() or log() called from another file's static initialiser
// still finds a constructed slot.
SinkSlot& slot() {
    static SinkSlot instance;
    return instance;
}

// Upper bounds are exclusive: 59 gives "under_1m", 60 gives "under_10m", 600 gives "long".
// Negative waits fall into the first bucket.
std::string_view waitBucket(std::int64_t seconds) {
    if (seconds < 60) return "under_1m";
    if (seconds < 600) return "under_10m";
    return "long";
}

// The code point that starts at `at`, read from at most four bytes; negative when broken.
UChar32 codePointAt(std::string_view text, std::size_t at, std::size_t& length) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
    // `at` must be below text.size(): the subtraction is unsigned, and U8_NEXT reads the first
    // byte without checking the limit. Four bytes hold the longest UTF-8 sequence.
    const std::size_t window = std::min<std::size_t>(text.size() - at, 4);
    std::int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(data, offset, static_cast<std::int32_t>(window), c);
    length = static_cast<std::size_t>(offset);
    return c;
}

// Without white space and line breaks (the Unicode White_Space property) at either end.
std::string_view trimWhiteSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        const UChar32 c = codePointAt(text, begin, length);
        // A broken sequence counts as content, so trimming stops there instead of skipping bytes
        // it can't decode.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The last sequence starts at most three trail bytes back.
        std::size_t start = end - 1;
        // Steps back over trail bytes (10xxxxxx) to the lead byte. For U+3000, stored as E3 80 80,
        // start moves back twice and the sequence spans three bytes.
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t length = 0;
        const UChar32 c = codePointAt(text.substr(0, end), start, length);
        // The decoded sequence must reach exactly to `end`. With the bytes 20 80, the step back
        // lands on the space, which decodes to one byte of the two, so the stray 80 stops the
        // trim.
        if (c < 0 || start + length != end || !u_isUWhiteSpace(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool isAsciiAlphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isBase64URL(char c) {
    return isAsciiAlphanumeric(c) || c == '_' || c == '-';
}

bool isKeyCharacter(char c) {
    return isAsciiAlphanumeric(c) || c == '_' || c == '+' || c == '/' || c == '=' || c == '-';
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]+ anywhere. "eyJ" lies inside a maximal Base64URL run, and
// the dot can only follow the end of that run, so one pass over the runs decides.
bool containsJWT(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
        if (!isBase64URL(t[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < t.size() && isBase64URL(t[i])) ++i;
        const std::size_t end = i;
        // Seven is "eyJ" plus the four characters that must follow it. Cutting the last four off
        // the run before the search ensures that any "eyJ" found has them: in "eyJabcd.x" the run
        // has 7 characters and "eyJ" is searched, while "eyJabc.x" has 6 and fails.
        if (end + 1 < t.size() && t[end] == '.' && isBase64URL(t[end + 1]) && end - begin >= 7) {
            const std::string_view run = t.substr(begin, end - begin - 4);
            if (run.find("eyJ") != std::string_view::npos) return true;
        }
    }
    return false;
}

// [A-Za-z0-9_+/=-]{24,} anywhere.
bool containsLongKeyRun(std::string_view t) {
    std::size_t run = 0;
    for (const char c : t) {
        // Any character outside the set, such as a space or a dot, starts the count again. Hyphens
        // and slashes belong to the set, so a long hyphenated word or path counts like a key.
        run = isKeyCharacter(c) ? run + 1 : 0;
        if (run >= 24) return true;
    }
    return false;
}

// [0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12} anywhere.
bool containsUUID(std::string_view t) {
    constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (t.size() < shape.size()) return false;
    // Each offset is tried, so a UUID inside longer hex text is found too; the bound keeps t[at +
    // k] within the text.
    for (std::size_t at = 0; at + shape.size() <= t.size(); ++at) {
        bool match = true;
        for (std::size_t k = 0; k < shape.size() && match; ++k) {
            match = shape[k] == '-' ? t[at + k] == '-' : isHex(t[at + k]);
        }
        if (match) return true;
    }
    return false;
}

}  // namespace

// Splits the query into grapheme clusters and tests the first code point of each for a Unicode
// numeric type. The property is wider than the ASCII digits: the Han numeral for one also makes a
// query `code`.
TelemetryEvent::SearchKind TelemetryEvent::searchKindOf(std::string_view query) {
    if (query.empty()) return SearchKind::name;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(query.data(), static_cast<std::int32_t>(query.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without cluster rules every code point counts as its own character.
        for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            if (u_getIntPropertyValue(text.char32At(i), UCHAR_NUMERIC_TYPE) != U_NT_NONE)
                return SearchKind::code;
        }
        return SearchKind::name;
    }
    // The iterator works on `text`, which must stay alive and unchanged until the loop ends.
    clusters->setText(text);
    // Boundaries are UTF-16 offsets, and the last one equals text.length(), where no character
    // starts; the second condition keeps it from being read.
    for (std::int32_t start = clusters->first();
         start != icu::BreakIterator::DONE && start < text.length(); start = clusters->next()) {
        if (u_getIntPropertyValue(text.char32At(start), UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            return SearchKind::code;
    }
    return SearchKind::name;
}

// The payload types and the constructor from them are private, so other code creates events
// through these factories. They check nothing; scrubbing waits until log().
TelemetryEvent TelemetryEvent::search(SearchKind kind, std::int64_t results) {
    return TelemetryEvent(Search{kind, results});
}

TelemetryEvent TelemetryEvent::cardView(std::int64_t cardId, std::string game, std::string market) {
    return TelemetryEvent(CardView{cardId, std::move(game), std::move(market)});
}

TelemetryEvent TelemetryEvent::addToCollection(std::int64_t cardId, std::string game, bool graded,
                                               std::string market) {
    return TelemetryEvent(AddToCollection{cardId, std::move(game), graded, std::move(market)});
}

TelemetryEvent TelemetryEvent::signInWallShown(std::string reason,
                                               std::optional<std::string> kind) {
    return TelemetryEvent(SignInWallShown{std::move(reason), std::move(kind)});
}

TelemetryEvent TelemetryEvent::cooldownShown(std::string screen, std::int64_t seconds) {
    return TelemetryEvent(CooldownShown{std::move(screen), seconds});
}

// Each lambda returns a const char*, the single common type std::visit requires; the conversion to
// std::string happens on return.
std::string TelemetryEvent::name() const {
    return std::visit(Overloaded{
                          [](const Search&) { return "search"; },
                          [](const CardView&) { return "card_view"; },
                          [](const AddToCollection&) { return "add_to_collection"; },
                          [](const SignInWallShown&) { return "sign_in_wall_shown"; },
                          [](const CooldownShown&) { return "cooldown_shown"; },
                      },
                      m_payload);
}

TelemetryParameters TelemetryEvent::parameters() const {
    using V = TelemetryValue;
    // The return types are spelled out because a lambda can't deduce one from a braced list.
    return std::visit(Overloaded{
                          [](const Search& e) -> TelemetryParameters {
                              return {{"query_kind", V::string(std::string(rawValue(e.kind)))},
                                      {"results", V::integer(e.results)}};
                          },
                          [](const CardView& e) -> TelemetryParameters {
                              return {{"card_id", V::integer(e.cardId)},
                                      {"game", V::string(e.game)},
                                      {"market", V::string(e.market)}};
                          },
                          [](const AddToCollection& e) -> TelemetryParameters {
                              // `graded` travels as 1 or 0, since a value holds either a string or
                              // an integer.
                              return {{"card_id", V::integer(e.cardId)},
                                      {"game", V::string(e.game)},
                                      {"graded", V::integer(e.graded ? 1 : 0)},
                                      {"market", V::string(e.market)}};
                          },
                          [](const SignInWallShown& e) -> TelemetryParameters {
                              // A missing kind is sent as "none", so the key is present in each
                              // event of this type.
                              return {{"reason", V::string(e.reason)},
                                      {"kind", V::string(e.kind.value_or("none"))}};
                          },
                          [](const CooldownShown& e) -> TelemetryParameters {
                              // The exact wait is replaced by its bucket: 75 seconds leaves as
                              // "under_10m".
                              return {{"screen", V::string(e.screen)},
                                      {"wait", V::string(std::string(waitBucket(e.seconds)))}};
                          },
                      },
                      m_payload);
}

namespace Telemetry {

// If the slot held the last reference to the previous sink, that sink is destroyed here with the
// lock held, so its destructor must not call install() or log().
void install(std::shared_ptr<TelemetrySink> sink) {
    SinkSlot& s = slot();
    const std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void log(const TelemetryEvent& event) {
    std::shared_ptr<TelemetrySink> sink;
    {
        // The lock covers just the pointer copy. send() then runs unlocked, so a slow sink doesn't
        // hold up other threads and a sink that logs doesn't deadlock, while the copy keeps the
        // sink alive if install() replaces it meanwhile.
        SinkSlot& s = slot();
        const std::lock_guard lock(s.mutex);
        sink = s.sink;
    }
    if (!sink) return;
    sink->send(event.name(), TelemetryScrub::clean(event.parameters()));
}

}  // namespace Telemetry

namespace TelemetryScrub {

bool isSensitive(std::string_view text) {
    const std::string_view t = trimWhiteSpace(text);
    if (t.empty()) return false;
    if (t.find('@') != std::string_view::npos) return true;
    // Lowering the text first lets "Bearer" and "BEARER" match too.
    if (Unicode::lower(t).find("bearer") != std::string::npos) return true;
    if (t.find("://") != std::string_view::npos) return true;
    if (t.find('?') != std::string_view::npos) return true;
    return containsJWT(t) || containsLongKeyRun(t) || containsUUID(t);
}

TelemetryParameters clean(const TelemetryParameters& parameters) {
    TelemetryParameters out;
    for (const auto& [key, value] : parameters) {
        // A key that fails takes its value with it, integers included; the rest of the event is
        // still sent.
        if (Unicode::characterCount(key) > 40 || isSensitive(key)) continue;
        if (value.isInteger()) {
            out.emplace(key, value);
        } else if (!isSensitive(value.text())) {
            // The whole text was tested before this cut. Cutting first could shorten a token that
            // straddles the 100th character until it no longer matched any pattern, and its
            // beginning would be sent.
            out.emplace(key, TelemetryValue::string(Unicode::firstCharacters(value.text(), 100)));
        }
    }
    return out;
}

}  // namespace TelemetryScrub

namespace TelemetryPolicy {

bool collectionAllowed(bool isDebug, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) {
    if (isDebug) return false;
    // Set by a test host; kept although nothing sets them on this platform.
    for (const char* key :
         {"XCTestConfigurationFilePath", "XCTestSessionIdentifier", "XCTestBundlePath"}) {
        // Presence alone counts: a variable set to an empty value also turns collection off.
        if (environment.contains(key)) return false;
    }
    // The first argument is the program's own path.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A prefix test, so "-mb" itself and anything longer that begins with it match, while
        // "--mb" does not.
        if (arguments[i].starts_with("-mb")) return false;
    }
    return true;
}

}  // namespace TelemetryPolicy

}  // namespace marrowby
