// Usage events for the analytics back end: the events and their wire form, the one process-wide
// sink, the scrub every event passes before it leaves, and whether telemetry runs at all.
#pragma once

#include "MarrowbyCore/JSON/RawEnum.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marrowby {

// One parameter value on the wire.
struct TelemetryValue {
    std::variant<std::string, std::int64_t> value;

    static TelemetryValue string(std::string text) { return {std::move(text)}; }
    static TelemetryValue integer(std::int64_t number) { return {number}; }

    [[nodiscard]] bool isInteger() const { return value.index() == 1; }
    // Throw std::bad_variant_access when the value holds the other case.
    [[nodiscard]] const std::string& text() const { return std::get<std::string>(value); }
    [[nodiscard]] std::int64_t integer() const { return std::get<std::int64_t>(value); }

    bool operator==(const TelemetryValue&) const = default;
};

using TelemetryParameters = std::map<std::string, TelemetryValue>;

// The analytics back end. send() may be called from any thread, also concurrently, and must
// neither throw nor block for long: it runs on the logging thread.
class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;
    virtual void send(const std::string& name, const TelemetryParameters& parameters) = 0;
};

struct TelemetryEvent {
    enum class SearchKind { code, name };

    // `code` when some user-perceived character of the query is numeric (digits, fractions,
    // Roman numerals, superscripts), else `name`. The query is taken as it is.
    static SearchKind searchKindOf(std::string_view query);

    static TelemetryEvent search(SearchKind kind, std::int64_t results);
    static TelemetryEvent cardView(std::int64_t cardId, std::string game, std::string market);
    static TelemetryEvent addToCollection(std::int64_t cardId, std::string game, bool graded,
                                          std::string market);
    static TelemetryEvent signInWallShown(std::string reason, std::optional<std::string> kind);
    static TelemetryEvent cooldownShown(std::string screen, std::int64_t seconds);

    // The event name and its parameters on the wire, unscrubbed.
    [[nodiscard]] std::string name() const;
    [[nodiscard]] TelemetryParameters parameters() const;

    bool operator==(const TelemetryEvent&) const = default;

private:
    struct Search {
        SearchKind kind;
        std::int64_t results;
        bool operator==(const Search&) const = default;
    };
    struct CardView {
        std::int64_t cardId;
        std::string game;
        std::string market;
        bool operator==(const CardView&) const = default;
    };
    struct AddToCollection {
        std::int64_t cardId;
        std::string game;
        bool graded;
        std::string market;
        bool operator==(const AddToCollection&) const = default;
    };
    struct SignInWallShown {
        std::string reason;
        std::optional<std::string> kind;
        bool operator==(const SignInWallShown&) const = default;
    };
    struct CooldownShown {
        std::string screen;
        std::int64_t seconds;  // only its bucket leaves the process
        bool operator==(const CooldownShown&) const = default;
    };
    using Payload = std::variant<Search, CardView, AddToCollection, SignInWallShown, CooldownShown>;

    explicit TelemetryEvent(Payload payload) : m_payload(std::move(payload)) {}

    Payload m_payload;
};

template <>
struct EnumTraits<TelemetryEvent::SearchKind> {
    static constexpr std::string_view name = "SearchKind";
    static constexpr std::array<std::pair<TelemetryEvent::SearchKind, std::string_view>, 2> cases{{
        {TelemetryEvent::SearchKind::code, "code"},
        {TelemetryEvent::SearchKind::name, "name"},
    }};
};

// The process-wide sink. Empty until the shell installs one; there is no uninstall.
namespace Telemetry {

// Replaces whatever sink was installed. Any thread.
void install(std::shared_ptr<TelemetrySink> sink);

// Sends the event's name and scrubbed parameters to the installed sink, synchronously on the
// calling thread; without a sink it computes nothing. Any thread.
void log(const TelemetryEvent& event);

}  // namespace Telemetry

// What may leave: no e-mail addresses, web addresses or queries, secrets, tokens or identifiers.
namespace TelemetryScrub {

// Drops keys longer than 40 characters, sensitive keys and sensitive string values; cuts the
// other string values to 100 characters. Integers are kept whatever their value.
TelemetryParameters clean(const TelemetryParameters& parameters);

// Whether the text, trimmed of white space and line breaks, holds "@", "bearer" in any case,
// "://", "?", a JSON Web Token, a run of 24 Base64-like characters, or a hyphenated UUID.
bool isSensitive(std::string_view text);

}  // namespace TelemetryScrub

namespace TelemetryPolicy {

// False in debug builds, under a test host, and when a launch argument after the program's path
// begins with "-mb"; true otherwise.
bool collectionAllowed(bool isDebug, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment);

}  // namespace TelemetryPolicy

}  // namespace marrowby
